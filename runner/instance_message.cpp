#include "instance_message.h"

#include <QtEndian>

namespace hl::instance_message {

namespace {

constexpr char kMagic[] = "HLv1";
constexpr qsizetype kMagicLength = 4;
constexpr qsizetype kHeaderLength = kMagicLength + 4;

} // namespace

QByteArray encode(const QStringList& arguments)
{
    QByteArray payload;
    qsizetype count = 0;
    for (const QString& argument : arguments) {
        if (count == kMaxArguments)
            break;
        const QByteArray bytes = argument.toUtf8();
        // NUL ends an argument, so an argument cannot hold one.
        if (bytes.contains('\0') || payload.size() + bytes.size() + 1 > kMaxPayloadBytes)
            continue;
        payload += bytes;
        payload += '\0';
        ++count;
    }
    QByteArray message(kMagic, kMagicLength);
    char length[4];
    qToBigEndian(static_cast<quint32>(payload.size()), length);
    message.append(length, 4);
    message += payload;
    return message;
}

Reader::Status Reader::append(const QByteArray& bytes)
{
    if (m_status != Status::incomplete)
        return m_status;
    // Never hold more than one message's worth.
    const qsizetype room = kHeaderLength + kMaxPayloadBytes - m_buffer.size();
    if (bytes.size() > room) {
        m_status = Status::invalid;
        return m_status;
    }
    m_buffer += bytes;
    m_status = parse();
    return m_status;
}

Reader::Status Reader::parse()
{
    const qsizetype magicSeen = std::min(m_buffer.size(), kMagicLength);
    if (m_buffer.left(magicSeen) != QByteArray(kMagic, magicSeen))
        return Status::invalid;
    if (m_buffer.size() < kHeaderLength)
        return Status::incomplete;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + kMagicLength);
    if (length > static_cast<quint32>(kMaxPayloadBytes))
        return Status::invalid;
    const qsizetype total = kHeaderLength + static_cast<qsizetype>(length);
    if (m_buffer.size() < total)
        return Status::incomplete;
    if (m_buffer.size() > total)
        return Status::invalid;
    const QByteArray payload = m_buffer.mid(kHeaderLength);
    if (!payload.isEmpty() && !payload.endsWith('\0'))
        return Status::invalid;
    QStringList arguments;
    qsizetype start = 0;
    while (start < payload.size()) {
        const qsizetype end = payload.indexOf('\0', start);
        if (arguments.size() == kMaxArguments)
            return Status::invalid;
        arguments.append(QString::fromUtf8(payload.constData() + start, end - start));
        start = end + 1;
    }
    m_arguments = std::move(arguments);
    m_buffer.clear();
    return Status::complete;
}

} // namespace hl::instance_message
