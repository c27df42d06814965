#pragma once

#include <QByteArray>
#include <QStringList>

namespace hl {

// The one message a second launch sends to the running instance: "HLv1",
// the payload's length (4 bytes, big-endian), then the arguments as UTF-8,
// each ended by a NUL. The running instance answers one byte when it has
// taken the message.
namespace instance_message {

inline constexpr qsizetype kMaxPayloadBytes = 1024 * 1024;
inline constexpr qsizetype kMaxArguments = 256;
inline constexpr char kAcknowledgement = '\x01';

// Arguments beyond the limits are left out.
QByteArray encode(const QStringList& arguments);

// Reads a message as its bytes arrive.
class Reader {
public:
    enum class Status { incomplete, complete, invalid };

    Status append(const QByteArray& bytes);
    Status status() const { return m_status; }
    // Set once the status is complete.
    const QStringList& arguments() const { return m_arguments; }

private:
    Status parse();

    QByteArray m_buffer;
    Status m_status = Status::incomplete;
    QStringList m_arguments;
};

} // namespace instance_message

} // namespace hl
