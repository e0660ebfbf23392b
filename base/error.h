#pragma once

#include <QString>

#include <stdexcept>

namespace cadre {

// A failure with a finished Chinese sentence for the user; what() holds it as UTF-8.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message);
    QString message() const;
};

// A failure while converting a legacy .doc file. It is an Error, so per-file handlers that
// catch Error also see it; whole-job handlers catch it first to offer the office guidance.
class DocConversionError : public Error
{
public:
    using Error::Error;
};

} // namespace cadre
