#include "runner/open_arguments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace hl;

namespace {

class OpenArgumentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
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

TEST_F(OpenArgumentsTest, TakesTorrentFilesAndMagnetLinksOnly)
{
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=x y");
    const auto file = [](const QString& path) { return OpenArgument{OpenArgument::Kind::torrentFile, path}; };
    struct Case {
        QString argument;
        QString baseDir;
        std::optional<OpenArgument> expected;
    };
    const QList<Case> cases{
        {at(QStringLiteral("a.torrent")), QString(), file(at(QStringLiteral("a.torrent")))},
        {QStringLiteral("a.torrent"), dir.path(), file(at(QStringLiteral("a.torrent")))},
        {QStringLiteral("sub/../sub/b.torrent"), dir.path(), file(at(QStringLiteral("sub/b.torrent")))},
        {QStringLiteral("UPPER.TORRENT"), dir.path(), file(at(QStringLiteral("UPPER.TORRENT")))},
        {QUrl::fromLocalFile(at(QStringLiteral("a.torrent"))).toString(), QString(), file(at(QStringLiteral("a.torrent")))},
        {magnet, QString(), OpenArgument{OpenArgument::Kind::magnet, magnet}},
        // not for us
        {QStringLiteral("a.torrent"), QString(), std::nullopt}, // relative without a folder to resolve it
        {QStringLiteral("missing.torrent"), dir.path(), std::nullopt},
        {QStringLiteral("notes.txt"), dir.path(), std::nullopt},
        {QStringLiteral("folder.torrent"), dir.path(), std::nullopt},
        {QUrl::fromLocalFile(at(QStringLiteral("missing.torrent"))).toString(), QString(), std::nullopt},
        {QStringLiteral("file://otherhost/a.torrent"), QString(), std::nullopt},
        {QStringLiteral("magnet:xt=urn:btih:0123"), QString(), std::nullopt},
        {QStringLiteral("MAGNET:?xt=urn:btih:0123"), QString(), std::nullopt},
        {QStringLiteral("https://example.org/a.torrent"), QString(), std::nullopt},
        {QStringLiteral("--verbose"), dir.path(), std::nullopt},
        {QString(), dir.path(), std::nullopt},
        {QStringLiteral("magnet:?") + QString(kMaxOpenArgumentLength, QLatin1Char('x')), QString(), std::nullopt},
        {QStringLiteral("a.torrent") + QChar(u'\0'), dir.path(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.left(80).toStdString());
        EXPECT_EQ(parseOpenArgument(c.argument, c.baseDir), c.expected);
    }
}

TEST_F(OpenArgumentsTest, ListsKeepTheirOrderAndDropTheRest)
{
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:abc");
    const QList<OpenArgument> parsed = parseOpenArguments(
        {QStringLiteral("junk"), QStringLiteral("a.torrent"), magnet, QStringLiteral("notes.txt")}, dir.path());
    EXPECT_EQ(openArgumentTexts(parsed), QStringList({at(QStringLiteral("a.torrent")), magnet}));
}
