/*
 * Tests how launch arguments become torrent files or magnet links, why the rest are refused, and
 * the texts that report refusals. parseOpenArgument resolves one argument against a base folder
 * and gives either an OpenArgument or a RefusalReason. parseOpenArguments does this for a list and
 * keeps the accepted and refused ones apart, in order. shownArgument shortens and cleans an
 * argument for display, and refusalNotice, refusalLine and refusalReasonText build messages from
 * the refusals. The fixture creates real files in a temporary folder for the parser to find.
 */
#include "runner/argument_refusals.h"
#include "runner/open_arguments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace hl;

namespace {

using Parsed = std::variant<OpenArgument, RefusalReason>;

class OpenArgumentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The files cover a lower-case and an upper-case extension, a non-torrent name and a
        // nested path. The folder named "folder.torrent" passes the name test but is not a file.
        for (const char* name : {"a.torrent", "UPPER.TORRENT", "notes.txt", "sub/b.torrent"})
            touch(QString::fromLatin1(name));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.torrent")));
    }

    void touch(const QString& name) const
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("d4:infod4:name1:xee");
    }

    QString at(const QString& name) const { return QDir::cleanPath(dir.filePath(name)); }

    QTemporaryDir dir;
};

} // namespace

// A relative name resolves against the base folder, and with an empty base it is refused as
// relativePath. "sub/../sub/b.torrent" comes back cleaned. File URLs with no host or with
// localhost are accepted; another host is notLocal. longest has 8 + (limit − 8) characters,
// exactly the limit, and is accepted; one more character is tooLong. An over-long missing file
// gives tooLong rather than noSuchFile. An embedded NUL, or a magnet without "?", is
// notTorrentOrMagnet.
TEST_F(OpenArgumentsTest, TakesTorrentFilesAndMagnetLinksAndSaysWhyNotForTheRest)
{
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=x y");
    const QString tail = QStringLiteral("xt=urn:btih:0123");
    const auto file = [](const QString& path) { return Parsed(OpenArgument{OpenArgument::Kind::torrentFile, path}); };
    const auto link = [](const QString& text) { return Parsed(OpenArgument{OpenArgument::Kind::magnet, text}); };
    const QString longest = QStringLiteral("magnet:?") + QString(kMaxOpenArgumentLength - 8, QLatin1Char('x'));
    struct Case {
        QString argument;
        QString baseDir;
        Parsed expected;
    };
    const QList<Case> cases{
        {at(QStringLiteral("a.torrent")), QString(), file(at(QStringLiteral("a.torrent")))},
        {QStringLiteral("a.torrent"), dir.path(), file(at(QStringLiteral("a.torrent")))},
        {QStringLiteral("sub/../sub/b.torrent"), dir.path(), file(at(QStringLiteral("sub/b.torrent")))},
        {QStringLiteral("UPPER.TORRENT"), dir.path(), file(at(QStringLiteral("UPPER.TORRENT")))},
        {QUrl::fromLocalFile(at(QStringLiteral("a.torrent"))).toString(), QString(),
         file(at(QStringLiteral("a.torrent")))},
        {QStringLiteral("file://localhost") + at(QStringLiteral("a.torrent")), QString(),
         file(at(QStringLiteral("a.torrent")))},
        {magnet, QString(), link(magnet)},
        // The scheme in any case, handed on in lower case.
        {QStringLiteral("MAGNET:?") + tail, QString(), link(QStringLiteral("magnet:?") + tail)},
        {QStringLiteral("Magnet:?") + tail, QString(), link(QStringLiteral("magnet:?") + tail)},
        {longest, QString(), link(longest)},
        // refused, with the reason
        {longest + QLatin1Char('x'), QString(), RefusalReason::tooLong},
        {QString(kMaxOpenArgumentLength + 1, QLatin1Char('a')) + QStringLiteral(".torrent"), dir.path(),
         RefusalReason::tooLong},
        {QStringLiteral("a.torrent"), QString(), RefusalReason::relativePath},
        {QStringLiteral("missing.torrent"), dir.path(), RefusalReason::noSuchFile},
        {QUrl::fromLocalFile(at(QStringLiteral("missing.torrent"))).toString(), QString(), RefusalReason::noSuchFile},
        {QStringLiteral("folder.torrent"), dir.path(), RefusalReason::notAFile},
        {QStringLiteral("file://otherhost/a.torrent"), QString(), RefusalReason::notLocal},
        {QStringLiteral("notes.txt"), dir.path(), RefusalReason::notTorrentOrMagnet},
        {QStringLiteral("magnet:xt=urn:btih:0123"), QString(), RefusalReason::notTorrentOrMagnet},
        {QStringLiteral("https://example.org/a.torrent"), QString(), RefusalReason::notTorrentOrMagnet},
        {QStringLiteral("--verbose"), dir.path(), RefusalReason::notTorrentOrMagnet},
        {QString(), dir.path(), RefusalReason::notTorrentOrMagnet},
        {QStringLiteral("a.torrent") + QChar(u'\0'), dir.path(), RefusalReason::notTorrentOrMagnet},
        {QStringLiteral("magnet:?x") + QChar(u'\0'), dir.path(), RefusalReason::notTorrentOrMagnet},
    };
    for (const Case& c : cases) {
        // The trace is cut to 80 characters because some arguments exceed 65536.
        SCOPED_TRACE(c.argument.left(80).toStdString());
        EXPECT_EQ(parseOpenArgument(c.argument, c.baseDir), c.expected);
    }
}

// Accepted and refused arguments keep their order. An accepted file comes back as a cleaned
// absolute path, while a refused argument keeps the text it was given.
TEST_F(OpenArgumentsTest, ListsKeepTheirOrderAndNameEveryRefusal)
{
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:abc");
    const ParsedOpenArguments parsed = parseOpenArguments(
        {QStringLiteral("junk"), QStringLiteral("a.torrent"), magnet, QStringLiteral("gone.torrent")}, dir.path());
    EXPECT_EQ(openArgumentTexts(parsed.accepted), QStringList({at(QStringLiteral("a.torrent")), magnet}));
    EXPECT_EQ(parsed.refused, QList<RefusedArgument>({{RefusalReason::notTorrentOrMagnet, QStringLiteral("junk")},
                                                      {RefusalReason::noSuchFile, QStringLiteral("gone.torrent")}}));
}

// huge has 20 + 70000 + 3 characters. Its shown form is kMaxShownLength code points long, keeps
// both the start and the end, and puts an ellipsis (U+2026) between them.
TEST(ShownArgument, IsShortAndSafeToShow)
{
    const QString huge =
        QStringLiteral("magnet:?xt=urn:btih:") + QString(70000, QLatin1Char('a')) + QStringLiteral("END");
    const QString shown = shownArgument(huge);
    EXPECT_EQ(shown.toUcs4().size(), kMaxShownLength);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("magnet:?xt=urn:btih:")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("END")));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));

    struct Case {
        QString argument;
        QString expected;
    };
    // Escape, newline, tab and U+202E are each replaced by one U+FFFD, so lengths stay the same.
    // Printable non-ASCII characters are kept.
    const QString replaced(QChar::ReplacementCharacter);
    const QList<Case> cases{
        {QStringLiteral("plain.torrent"), QStringLiteral("plain.torrent")},
        // Escape sequences, line breaks and direction overrides would
        // disturb a terminal or the notice.
        {QStringLiteral("\x1b[31mred"), replaced + QStringLiteral("[31mred")},
        {QStringLiteral("a\nb\tc"),
         QStringLiteral("a") + replaced + QStringLiteral("b") + replaced + QStringLiteral("c")},
        {QStringLiteral("x") + QChar(0x202E) + QStringLiteral("y"),
         QStringLiteral("x") + replaced + QStringLiteral("y")},
        {QStringLiteral("ünïcode ✓"), QStringLiteral("ünïcode ✓")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(shownArgument(c.argument), c.expected);
    }

    // Characters beyond the basic plane are never cut in half.
    QString emoji;
    // Each emoji is two UTF-16 units but one code point. Lengths are counted with toUcs4, and no
    // replacement character may appear, so no pair is ever split.
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUcs4(U"😀", 1);
    const QString shownEmoji = shownArgument(emoji);
    EXPECT_EQ(shownEmoji.toUcs4().size(), kMaxShownLength);
    EXPECT_FALSE(shownEmoji.contains(QChar::ReplacementCharacter));
}

// A single refusal names its argument and reason. For several, the count comes from the second
// parameter (12 here) rather than the list size, and only the first listed refusal is named.
// refusalLine adds the "Harborline: " prefix and a lower-case "cannot".
TEST(RefusalNotice, NamesTheFirstAndCountsAll)
{
    const RefusedArgument junk{RefusalReason::notTorrentOrMagnet, QStringLiteral("junk")};
    const RefusedArgument gone{RefusalReason::noSuchFile, QStringLiteral("gone.torrent")};

    const AppNotice one = refusalNotice({gone}, 1);
    EXPECT_TRUE(one.error);
    EXPECT_EQ(one.message, QStringLiteral("Could not open “gone.torrent”: no such file."));

    const AppNotice several = refusalNotice({junk, gone}, 12);
    EXPECT_TRUE(several.error);
    EXPECT_EQ(several.message,
              QStringLiteral("Could not open 12 items, among them “junk”: not a .torrent file or magnet link."));

    EXPECT_EQ(refusalLine(gone), QStringLiteral("Harborline: cannot open “gone.torrent”: no such file"));
    EXPECT_EQ(refusalReasonText(RefusalReason::tooLong), QStringLiteral("longer than 65536 characters"));
}
