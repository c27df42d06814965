// The add choices and the minimized wish travel with a later launch's arguments.
#include "runner/instance_message.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace hl;

namespace {

using Status = instance_message::Reader::Status;

// Builds a whole wire message by hand: the "HLv2" header, the payload length as a 32-bit
// big-endian number, then the payload. A 20-byte payload gives 4 + 4 + 20 = 28 bytes. It lets the
// test check encode against an exact layout and feed the Reader payloads that encode would never
// produce.
QByteArray message(const QByteArray& payload)
{
    QByteArray bytes("HLv2");
    char length[4];
    qToBigEndian(static_cast<quint32>(payload.size()), length);
    bytes.append(length, 4);
    return bytes + payload;
}

// One payload entry is a single kind byte, then its text, then a terminating NUL. entry('p') is
// just 'p' and NUL, so a flag without text costs two bytes.
QByteArray entry(char kind, const QByteArray& text = {})
{
    return kind + text + QByteArray(1, '\0');
}

} // namespace

// Each case encodes the same two arguments and one refusal with different choices. It reads them
// back in a single append and expects the Handover to match field for field, so the choices must
// not disturb the arguments or the refusal.
TEST(InstanceMessageChoices, RoundTripWithTheArguments)
{
    const QStringList arguments{QStringLiteral("/tmp/a.torrent"), QStringLiteral("magnet:?xt=1")};
    const QList<RefusedArgument> refused{{RefusalReason::noSuchFile, QStringLiteral("gone.torrent")}};
    struct Case {
        const char* name;
        OpenChoices choices;
        bool minimized;
    };
    // Each choice appears alone and then all of them together. The save folder with non-ASCII
    // characters checks that a path comes back unchanged through the message's encoding.
    const QList<Case> cases{
        {"none", {}, false},
        {"a save folder with any characters", OpenChoices{AddPreset{QStringLiteral("/srv/Dåta ü/日本"), std::nullopt}, false}, false},
        {"paused", OpenChoices{AddPreset{std::nullopt, true}, false}, false},
        {"skip dialog", OpenChoices{{}, true}, false},
        {"minimized alone", {}, true},
        {"everything", OpenChoices{AddPreset{QStringLiteral("/data"), true}, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = instance_message::encode(arguments, refused, c.choices, c.minimized);
        instance_message::Reader reader;
        // The whole message is given in one call, so any status other than complete means encode
        // and Reader disagree about the layout.
        ASSERT_EQ(reader.append(bytes), Status::complete);
        // The third Handover field is expected to be 1 in every case, since each message carries
        // the same single refusal.
        instance_message::Handover expected{arguments, refused, 1};
        expected.choices = c.choices;
        expected.minimized = c.minimized;
        EXPECT_EQ(reader.handover(), expected);
    }
    // A launch without choices sends the same bytes as before them.
    EXPECT_EQ(instance_message::encode(arguments), message(entry('o', "/tmp/a.torrent") + entry('o', "magnet:?xt=1")));
}

// Each payload breaks one rule of the choice entries. Each choice may appear once, flags must
// carry no text, and the save folder must be a non-empty, absolute, UTF-8 path within the length
// limit. The last two cases show the opposite side: choices may follow the arguments, and a folder
// exactly at the limit is read.
TEST(InstanceMessageChoices, MalformedChoicesAreRefused)
{
    const QByteArray open = entry('o', "magnet:?x");
    // Fills the refusal list up to kMaxListedRefusals entries so that a '+' entry can follow it. A
    // choice placed after that '+' entry must be refused.
    QByteArray eightRefused;
    for (int i = 0; i < instance_message::kMaxListedRefusals; ++i)
        eightRefused += entry('r', "nx");
    struct Case {
        const char* name;
        QByteArray payload;
        Status expected;
    };
    // The length boundary is traced in pairs. "/" plus kMaxOpenArgumentLength letters is one
    // character over the limit and is refused. "/" plus kMaxOpenArgumentLength - 1 letters is
    // exactly the limit and reads complete.
    const QList<Case> cases{
        {"a relative save folder", entry('s', "downloads") + open, Status::invalid},
        {"an empty save folder", entry('s') + open, Status::invalid},
        {"two save folders", entry('s', "/a") + entry('s', "/b") + open, Status::invalid},
        {"a save folder that is not UTF-8", entry('s', "/a\xff") + open, Status::invalid},
        {"a save folder beyond the length limit",
         entry('s', "/" + QByteArray(kMaxOpenArgumentLength, 'a')) + open, Status::invalid},
        {"paused with text", entry('p', "1") + open, Status::invalid},
        {"paused twice", entry('p') + entry('p') + open, Status::invalid},
        {"skip dialog with text", entry('k', "yes") + open, Status::invalid},
        {"skip dialog twice", entry('k') + entry('k'), Status::invalid},
        {"minimized with text", entry('m', "x"), Status::invalid},
        {"minimized twice", entry('m') + entry('m'), Status::invalid},
        {"a choice after the count", eightRefused + entry('+', "2") + entry('p'), Status::invalid},
        {"choices after the arguments", open + entry('p') + entry('k') + entry('s', "/a"), Status::complete},
        {"the longest save folder", entry('s', "/" + QByteArray(kMaxOpenArgumentLength - 1, 'a')) + open,
         Status::complete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instance_message::Reader reader;
        // Every payload is wrapped by message with a correct header and length, so only the
        // payload's entries decide the status.
        EXPECT_EQ(reader.append(message(c.payload)), c.expected);
    }
}

// The folder is "/" followed by kMaxOpenArgumentLength - 1 copies of U+65E5, which take three
// bytes each in UTF-8. That makes it the longest allowed folder in its widest encoding. It is sent
// beside kMaxArguments arguments of the longest allowed length, trimmed by fitToMessage, and both
// must decode unchanged.
TEST(InstanceMessageChoices, TheLongestSaveFolderFitsBesideAFullMessage)
{
    const QString folder = QStringLiteral("/") + QString(kMaxOpenArgumentLength - 1, QChar(0x65e5));
    QStringList arguments;
    for (int i = 0; i < instance_message::kMaxArguments; ++i)
        arguments.append(QStringLiteral("/") + QString(kMaxOpenArgumentLength - 1, QLatin1Char('a')));
    QList<RefusedArgument> refused;
    // fitToMessage may shorten the argument list in place so that the message fits. The assertion
    // below requires at least one argument to remain, so the check is not passed trivially.
    instance_message::fitToMessage(arguments, refused);
    ASSERT_FALSE(arguments.isEmpty());
    const QByteArray bytes = instance_message::encode(arguments, refused, OpenChoices{AddPreset{folder, true}, true});
    instance_message::Reader reader;
    ASSERT_EQ(reader.append(bytes), Status::complete);
    EXPECT_EQ(reader.handover().choices.preset.savePath, folder);
    EXPECT_EQ(reader.handover().arguments, arguments);
}
