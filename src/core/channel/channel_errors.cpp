/*
 * Formats each channel exception's what() text once at construction as UTF-8, so what() returns a
 * pointer into a member without allocating.
 */
#include "channel/channel_errors.h"

namespace hl {

PlatformException::PlatformException(QString code, std::optional<QString> message, ChannelValue details)
    : m_code(std::move(code)), m_message(std::move(message)), m_details(std::move(details))
{
    // An absent message shows as "null", e.g. "PlatformException(busy, null)".
    m_what = (QStringLiteral("PlatformException(") + m_code + QStringLiteral(", ")
              + m_message.value_or(QStringLiteral("null")) + QLatin1Char(')')).toUtf8();
}

MissingPluginException::MissingPluginException(QString channel, QString method)
    : m_channel(std::move(channel)), m_method(std::move(method))
{
    m_what = (QStringLiteral("No implementation found for method ") + m_method
              + QStringLiteral(" on channel ") + m_channel).toUtf8();
}

} // namespace hl
