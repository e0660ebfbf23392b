#pragma once

#include "wps-helper/wpsbinding.h"

#include <QString>

#include <stdexcept>

namespace cadre {

// A failure of the helper with the finished Chinese sentence that becomes the "error" of its
// result line.
class HelperError : public std::runtime_error
{
public:
    explicit HelperError(const QString &message);
    QString message() const;
};

// The failure of one automation call: "WPS Linux 接口 Documents.Open 不可用（0x80020005）".
HelperError interfaceUnavailable(const QString &operation, wps::Hresult status);

// Throws interfaceUnavailable when status is negative; zero and other success codes pass.
void checkStatus(wps::Hresult status, const QString &operation);

} // namespace cadre
