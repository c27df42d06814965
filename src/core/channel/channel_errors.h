#pragma once

#include "channel/channel_value.h"

#include <QString>

#include <exception>
#include <optional>

namespace hl {

// An error answered by the other side of a channel: a code, an optional
// message and optional details.
class PlatformException : public std::exception {
public:
    PlatformException(QString code, std::optional<QString> message = std::nullopt, ChannelValue details = {});

    const QString& code() const { return m_code; }
    const std::optional<QString>& message() const { return m_message; }
    const ChannelValue& details() const { return m_details; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    std::optional<QString> m_message;
    ChannelValue m_details;
    QByteArray m_what;
};

// Nothing on the other side answers this channel or method.
class MissingPluginException : public std::exception {
public:
    MissingPluginException(QString channel, QString method);

    const QString& channel() const { return m_channel; }
    const QString& method() const { return m_method; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_channel;
    QString m_method;
    QByteArray m_what;
};

} // namespace hl
