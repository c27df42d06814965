/*
 * Builds and reads the single hand-over message between launches. encode trims the arguments with
 * fitToMessage, then writes the magic, a big-endian payload length and NUL-ended entries: choices,
 * arguments, up to kMaxListedRefusals refusals and a trailing count of the rest. Reader collects
 * incoming bytes in m_buffer and parses the whole buffer again on each append until it reports
 * complete or invalid, after which the status sticks. parse rejects anything the encoder would not
 * produce: a wrong magic, an oversize length, trailing bytes, repeated choices, unknown kinds or
 * entries after the count.
 */
#include "instance_message.h"

#include <QDir>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <utility>

namespace hl::instance_message {

namespace {

constexpr char kMagic[] = "HLv2";
constexpr qsizetype kMagicLength = 4;
// Magic plus the 4-byte length: 8 bytes come before the payload.
constexpr qsizetype kHeaderLength = kMagicLength + 4;

constexpr char kOpenEntry = 'o';
constexpr char kRefusedEntry = 'r';
constexpr char kMoreRefusedEntry = '+';
constexpr char kSavePathEntry = 's';
constexpr char kPausedEntry = 'p';
constexpr char kSkipDialogEntry = 'k';
constexpr char kMinimizedEntry = 'm';

// Room kept for the listed refusals (at most 4 UTF-8 bytes a character) and
// the count of the others, so that they always fit beside the arguments.
constexpr qsizetype kRefusalRoom = kMaxListedRefusals * (3 + 4 * kMaxShownLength) + 24;
// Room kept for the choices: a save path of the longest argument length
// (at most 3 UTF-8 bytes per UTF-16 unit) and the three flags.
constexpr qsizetype kChoicesRoom = 2 + 3 * kMaxOpenArgumentLength + 3 * 2;
// What is left of the payload for 'o' entries once refusals and choices have their room reserved;
// fitToMessage measures arguments against this.
constexpr qsizetype kArgumentBytes = kMaxPayloadBytes - kRefusalRoom - kChoicesRoom;
// No launch refuses more than it was given; this only bounds a bad message.
constexpr qsizetype kMaxRefusedCount = 1'000'000'000;

// Each reason travels as one byte; reasonByte and reasonFromByte both search this table, so a pair
// added here works in both directions.
constexpr std::array<std::pair<RefusalReason, char>, 7> kReasonBytes{{
    {RefusalReason::notTorrentOrMagnet, 'u'},
    {RefusalReason::tooLong, 'l'},
    {RefusalReason::noSuchFile, 'n'},
    {RefusalReason::notAFile, 'f'},
    {RefusalReason::relativePath, 'r'},
    {RefusalReason::notLocal, 'h'},
    {RefusalReason::tooMany, 'm'},
}};

char reasonByte(RefusalReason reason)
{
    for (const auto& [known, byte] : kReasonBytes)
        if (known == reason)
            return byte;
    // A reason missing from the table is sent as 'u', the byte of notTorrentOrMagnet.
    return 'u';
}

std::optional<RefusalReason> reasonFromByte(char byte)
{
    for (const auto& [reason, known] : kReasonBytes)
        if (known == byte)
            return reason;
    // An unknown byte makes parse reject the whole message.
    return std::nullopt;
}

// What the message may carry as a save path: absolute and of a bounded
// length (whether the folder exists is checked where it is used).
bool saveFolderTextProblem(const QString& path)
{
    return path.isEmpty() || path.size() > kMaxOpenArgumentLength || !QDir::isAbsolutePath(path);
}

// Every entry is kind byte, text, NUL, so it takes the text's size plus 2; the text must hold no
// NUL of its own.
void appendEntry(QByteArray& payload, char kind, const QByteArray& text)
{
    payload += kind;
    payload += text;
    payload += '\0';
}

} // namespace

void fitToMessage(QStringList& arguments, QList<RefusedArgument>& refused)
{
    qsizetype bytes = 0;
    qsizetype fitting = 0;
    for (const QString& argument : std::as_const(arguments)) {
        const QByteArray encoded = argument.toUtf8();
        // NUL ends an entry, so an argument holding one cannot travel (the
        // parser never accepts such an argument).
        if (fitting == kMaxArguments || encoded.contains('\0') || bytes + encoded.size() + 2 > kArgumentBytes)
            break;
        // Each argument costs its UTF-8 size plus the kind byte and the NUL: a 9-byte "a.torrent"
        // uses 11.
        bytes += encoded.size() + 2;
        ++fitting;
    }
    // Once one argument fails, it and every later one are refused, even shorter ones that would
    // fit, so the kept arguments stay a prefix in their order; the refusals go after any already
    // in the list.
    for (qsizetype i = fitting; i < arguments.size(); ++i)
        refused.append(RefusedArgument{RefusalReason::tooMany, shownArgument(arguments[i])});
    arguments.resize(fitting);
}

QByteArray encode(QStringList arguments, QList<RefusedArgument> refused, const OpenChoices& choices, bool minimized)
{
    // Running fitToMessage on already trimmed lists changes nothing, since the same prefix passes
    // the same checks; untrimmed lists get their overflow moved to the refusals here.
    fitToMessage(arguments, refused);
    QByteArray payload;
    if (choices.preset.savePath)
        appendEntry(payload, kSavePathEntry, choices.preset.savePath->toUtf8());
    // Only a true startPaused is sent; false and unset both send nothing, so the receiver cannot
    // tell them apart.
    if (choices.preset.startPaused.value_or(false))
        appendEntry(payload, kPausedEntry, {});
    if (choices.skipDialog)
        appendEntry(payload, kSkipDialogEntry, {});
    if (minimized)
        appendEntry(payload, kMinimizedEntry, {});
    for (const QString& argument : std::as_const(arguments))
        appendEntry(payload, kOpenEntry, argument.toUtf8());
    // Only the first kMaxListedRefusals go by name; with 11 refusals and 8 listed, a '+' entry
    // carries "3".
    const qsizetype listed = std::min(refused.size(), kMaxListedRefusals);
    for (qsizetype i = 0; i < listed; ++i)
        appendEntry(payload, kRefusedEntry,
                    reasonByte(refused[i].reason) + shownArgument(refused[i].shown).toUtf8());
    if (refused.size() > listed)
        appendEntry(payload, kMoreRefusedEntry, QByteArray::number(refused.size() - listed));

    QByteArray message(kMagic, kMagicLength);
    char length[4];
    qToBigEndian(static_cast<quint32>(payload.size()), length);
    message.append(length, 4);
    message += payload;
    return message;
}

Reader::Status Reader::append(const QByteArray& bytes)
{
    // A finished reader, complete or invalid, ignores further bytes and keeps its status; nothing
    // resets it.
    if (m_status != Status::incomplete)
        return m_status;
    // Never hold more than one message's worth.
    const qsizetype room = kHeaderLength + kMaxPayloadBytes - m_buffer.size();
    // Checked before appending so the buffer never grows past a header plus the largest payload; a
    // chunk that would is invalid even if only part of it overflows.
    if (bytes.size() > room) {
        m_status = Status::invalid;
        return m_status;
    }
    m_buffer += bytes;
    // The whole buffer is parsed again from the magic on each append.
    m_status = parse();
    return m_status;
}

Reader::Status Reader::parse()
{
    // The magic is compared on as many bytes as have arrived, so a wrong first byte fails at once
    // instead of waiting for all eight.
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
    // Bytes past the announced length mean more than one message, which is refused.
    if (m_buffer.size() > total)
        return Status::invalid;
    const QByteArray payload = m_buffer.mid(kHeaderLength);
    // A trailing NUL guarantees that indexOf below always finds an end; an empty payload is a
    // valid message carrying nothing.
    if (!payload.isEmpty() && !payload.endsWith('\0'))
        return Status::invalid;

    Handover handover;
    qsizetype more = 0;
    qsizetype start = 0;
    while (start < payload.size()) {
        // end == start below means an entry with no kind byte.
        const qsizetype end = payload.indexOf('\0', start);
        // The count of further refusals comes last.
        if (more > 0 || end == start)
            return Status::invalid;
        const char kind = payload[start];
        const QByteArray text = payload.mid(start + 1, end - start - 1);
        start = end + 1;
        if (kind == kOpenEntry) {
            if (handover.arguments.size() == kMaxArguments)
                return Status::invalid;
            handover.arguments.append(QString::fromUtf8(text));
        } else if (kind == kRefusedEntry) {
            // The first text byte is the reason; the rest is the shown argument, passed again
            // through shownArgument so that it is replaced and shortened as on the sending side.
            const std::optional<RefusalReason> reason =
                text.isEmpty() ? std::nullopt : reasonFromByte(text.front());
            if (!reason || handover.refused.size() == kMaxListedRefusals)
                return Status::invalid;
            handover.refused.append(RefusedArgument{*reason, shownArgument(QString::fromUtf8(text.mid(1)))});
        } else if (kind == kSavePathEntry) {
            const QString path = QString::fromUtf8(text);
            // Bytes that are not UTF-8 would name another folder once decoded.
            if (handover.choices.preset.savePath || saveFolderTextProblem(path) || path.toUtf8() != text)
                return Status::invalid;
            handover.choices.preset.savePath = path;
        } else if (kind == kPausedEntry) {
            // startPaused is optional, so its presence, not its value, catches a second 'p'.
            if (!text.isEmpty() || handover.choices.preset.startPaused)
                return Status::invalid;
            handover.choices.preset.startPaused = true;
        } else if (kind == kSkipDialogEntry) {
            // std::exchange sets the flag and returns the old value, so a second 'k' finds true
            // and fails.
            if (!text.isEmpty() || std::exchange(handover.choices.skipDialog, true))
                return Status::invalid;
        } else if (kind == kMinimizedEntry) {
            if (!text.isEmpty() || std::exchange(handover.minimized, true))
                return Status::invalid;
        } else if (kind == kMoreRefusedEntry) {
            bool ok = false;
            more = text.toLongLong(&ok);
            // The count is taken only after exactly kMaxListedRefusals 'r' entries and must lie
            // from 1 to kMaxRefusedCount; once more is positive the loop rejects every further
            // entry.
            if (!ok || more <= 0 || more > kMaxRefusedCount || handover.refused.size() != kMaxListedRefusals)
                return Status::invalid;
        } else {
            return Status::invalid;
        }
    }
    // Eight listed refusals plus a count of 3 give 11.
    handover.refusedCount = handover.refused.size() + more;
    m_handover = std::move(handover);
    // The buffer is emptied; with the status complete, append ignores later bytes.
    m_buffer.clear();
    return Status::complete;
}

} // namespace hl::instance_message
