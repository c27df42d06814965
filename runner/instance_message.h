#pragma once

#include "open_arguments.h"
#include "open_choices.h"

#include <QByteArray>
#include <QStringList>

namespace hl {

// The one message a later launch sends to the running instance: "HLv2", the
// payload's length (4 bytes, big-endian), then entries, each a kind byte,
// UTF-8 text and a NUL:
//   'o' an argument to open (the running instance checks it again),
//   'r' one the launch refused: a reason byte, then the argument as shown,
//   '+' how many more it refused (decimal), after kMaxListedRefusals 'r's,
// and, before the count, the launch's choices, each at most once:
//   's' the folder to save in (an absolute path; checked again on arrival),
//   'p' add paused, 'k' add without the dialog (no text),
//   'm' leave the window as it is (no text).
// The running instance answers kAcknowledgement once it has taken the message.
namespace instance_message {

inline constexpr qsizetype kMaxPayloadBytes = 1024 * 1024;
inline constexpr qsizetype kMaxArguments = 256;
// Refusals named in the message; the rest are only counted.
inline constexpr qsizetype kMaxListedRefusals = 8;
inline constexpr char kAcknowledgement = '\x01';

struct Handover {
    QStringList arguments;
    // The first refusals, at most kMaxListedRefusals.
    QList<RefusedArgument> refused;
    // Every refusal, listed or not.
    qsizetype refusedCount = 0;
    OpenChoices choices = {};
    // The launch asked to start minimized: it does not bring the window forward.
    bool minimized = false;

    bool operator==(const Handover&) const = default;
};

// Keeps the arguments, from the first, that one message carries and refuses
// the rest as too many.
void fitToMessage(QStringList& arguments, QList<RefusedArgument>& refused);

// Arguments that do not fit are sent as refusals (see fitToMessage).
QByteArray encode(QStringList arguments, QList<RefusedArgument> refused = {}, const OpenChoices& choices = {},
                  bool minimized = false);

// Reads a message as its bytes arrive.
class Reader {
public:
    enum class Status { incomplete, complete, invalid };

    Status append(const QByteArray& bytes);
    Status status() const { return m_status; }
    // Set once the status is complete.
    const Handover& handover() const { return m_handover; }

private:
    Status parse();

    QByteArray m_buffer;
    Status m_status = Status::incomplete;
    Handover m_handover;
};

} // namespace instance_message

} // namespace hl
