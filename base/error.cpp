/*
 * Carries a finished user message as a runtime_error; message() decodes the UTF-8 what() back.
 */
#include "base/error.h"

namespace cadre {

Error::Error(const QString &message) : std::runtime_error(message.toStdString()) {}

QString Error::message() const
{
    return QString::fromUtf8(what());
}

} // namespace cadre
