/*
 * Carries helper failures as std::runtime_error text in UTF-8 and decodes it back for the result
 * line.
 */
#include "wps-helper/helpererror.h"

namespace cadre {

HelperError::HelperError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString HelperError::message() const
{
    return QString::fromStdString(what());
}

HelperError interfaceUnavailable(const QString &operation, wps::Hresult status)
{
    // The status becomes eight uppercase, zero-padded hex digits through quint32, so a negative
    // status prints as its bit pattern.
    const QString hex =
        QStringLiteral("%1").arg(quint32(status), 8, 16, QLatin1Char('0')).toUpper();
    return HelperError(QStringLiteral("WPS Linux 接口 %1 不可用（0x%2）").arg(operation, hex));
}

void checkStatus(wps::Hresult status, const QString &operation)
{
    if (wps::failed(status))
        throw interfaceUnavailable(operation, status);
}

} // namespace cadre
