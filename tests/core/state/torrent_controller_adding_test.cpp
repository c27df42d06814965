/*
 * Tests how TorrentController adds torrents from free text through addFromUri, from a torrent file
 * and from a magnet link. The ControllerFixture's scripted engine records each call and can be
 * told to fail or to answer with set values. Text is trimmed first and then routed by kind. Magnet
 * links go to addMagnet, web addresses are fetched from a local HTTP server first, and other text
 * is treated as a local file path only when the origin is typed or system. Most failures return
 * nullopt and post an error notice, which the fixture collects, and creating a torrent can also
 * add it for seeding.
 */
#include "services/provider_client.h"
#include "support/controller_fixture.h"
#include "support/local_http_server.h"

#include <QDir>

using namespace hl;
using namespace hl::test;

namespace {

class TorrentControllerAdding : public ControllerFixture {};

} // namespace

TEST_F(TorrentControllerAdding, AMagnetSurroundedBySpacesIsAddedTrimmed)
{
    TorrentController& c = started();
    const std::optional<QString> hash =
        test::await(c.addFromUri(QStringLiteral("  magnet:?xt=urn:btih:abc&dn=x \n"), {}, UriOrigin::outside));
    // The returned hash is the add answer the scripted engine is set up to give.
    EXPECT_EQ(hash, engine.addAnswer);
    // The link reaches the engine trimmed of the spaces and newline around it and otherwise
    // unchanged.
    EXPECT_EQ(engine.callsTo(QStringLiteral("addMagnet")), QStringList{"addMagnet magnet:?xt=urn:btih:abc&dn=x"});
    EXPECT_NE(c.byHash(engine.addAnswer), nullptr); // listed before the add answers
}

TEST_F(TorrentControllerAdding, TheMagnetSchemeIsMatchedInAnyCase)
{
    TorrentController& c = started();
    // The scheme is matched without regard to case, and the link is passed on with its case
    // untouched.
    for (const QString link : {QStringLiteral("MAGNET:?xt=urn:btih:abc"), QStringLiteral("Magnet:?xt=urn:btih:abc")}) {
        // Records are reset each round, so counts and notices refer to this link only.
        engine.clearCalls();
        notices.clear();
        // Outside text may not name a file: only a magnet link gets through.
        EXPECT_EQ(test::await(c.addFromUri(link, {}, UriOrigin::outside)), engine.addAnswer);
        EXPECT_EQ(engine.callsTo(QStringLiteral("addMagnet")), QStringList{"addMagnet " + link});
        EXPECT_TRUE(notices.isEmpty());
    }
}

TEST_F(TorrentControllerAdding, AMagnetOverTheLimitIsRefusedWithANotice)
{
    TorrentController& c = started();
    const QString prefix = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    // Worked numbers: the total is 64 * 1024 = 65536 characters, and the 'a' padding fills
    // whatever the prefix and the 4 characters of "&tr=" leave.
    QString fits = prefix + QStringLiteral("&tr=") + QString(64 * 1024 - prefix.size() - 4, QLatin1Char('a'));
    ASSERT_EQ(fits.size(), 64 * 1024);
    // A link exactly at the limit is accepted.
    EXPECT_TRUE(test::await(c.addFromUri(fits, {}, UriOrigin::outside)));
    EXPECT_EQ(engine.countOf(QStringLiteral("addMagnet")), 1);

    engine.clearCalls();
    notices.clear();
    const QString tooLong = fits + QLatin1Char('a');
    // One character over is refused before any engine call.
    EXPECT_FALSE(test::await(c.addFromUri(tooLong, {}, UriOrigin::outside)));
    EXPECT_EQ(engine.countOf(QStringLiteral("addMagnet")), 0);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].error);
    EXPECT_TRUE(notices[0].message.contains(QStringLiteral("too long"))) << notices[0].message.toStdString();
    EXPECT_LT(notices[0].message.size(), 200); // the link itself is not echoed
}

TEST_F(TorrentControllerAdding, OptionsComeFromTheRequestOrTheSettings)
{
    struct Case {
        const char* name;
        std::optional<QString> savePath;
        std::optional<bool> startPaused;
        bool startOnAdd;
        QString expectedPath;
        bool expectedPaused;
    };
    // An absent or empty save folder falls back to the settings default "/downloads". An absent
    // startPaused follows the inverse of startOnAdd: in the second case startOnAdd is false, so
    // the add starts paused.
    const Case cases[] = {
        {"defaults", std::nullopt, std::nullopt, true, QStringLiteral("/downloads"), false},
        {"empty folder uses the default", QString(), std::nullopt, false, QStringLiteral("/downloads"), true},
        {"own folder and choice", QStringLiteral("/media"), false, false, QStringLiteral("/media"), false},
        {"paused on request", std::nullopt, true, true, QStringLiteral("/downloads"), true},
    };
    for (const Case& k : cases) {
        AppSettings s = baseSettings();
        s.startOnAdd = k.startOnAdd;
        TorrentController& c = started(s);
        AddRequest request;
        request.savePath = k.savePath;
        request.startPaused = k.startPaused;
        // Sequential mode and file priorities are set on the request used by both adds below.
        request.sequential = true;
        request.priorities = QList<FilePriority>{FilePriority::skip, FilePriority::high};
        test::await(c.addTorrentFile(QStringLiteral("/tmp/a.torrent"), request));
        ASSERT_TRUE(engine.lastAddOptions) << k.name;
        EXPECT_EQ(engine.lastAddOptions->savePath, k.expectedPath) << k.name;
        EXPECT_EQ(engine.lastAddOptions->startPaused, k.expectedPaused) << k.name;
        EXPECT_TRUE(engine.lastAddOptions->sequential) << k.name;
        EXPECT_EQ(engine.lastAddOptions->filePriorities.size(), 2) << k.name;

        test::await(c.addMagnet(QStringLiteral("magnet:?xt=urn:btih:1"), request));
        // For a magnet, sequential mode and priorities are dropped although the request asks for
        // them. The folder and paused choice are resolved the same way as for a file.
        EXPECT_FALSE(engine.lastAddOptions->sequential) << k.name;
        EXPECT_TRUE(engine.lastAddOptions->filePriorities.isEmpty()) << k.name;
        EXPECT_EQ(engine.lastAddOptions->startPaused, k.expectedPaused) << k.name;
    }
}

TEST_F(TorrentControllerAdding, ALabelIsStoredOnlyWhenTheAddSucceeded)
{
    TorrentController& c = started();
    AddRequest request;
    request.label = QStringLiteral("linux");
    // Makes addTorrentFile fail with this message.
    engine.failOn(QStringLiteral("addTorrentFile"), QStringLiteral("not a torrent file"));
    const std::optional<QString> failed = test::await(c.addTorrentFile(QStringLiteral("/tmp/x.torrent"), request));
    EXPECT_FALSE(failed);
    // A failed add stores no label.
    EXPECT_TRUE(c.labels().isEmpty());
    // The engine's error message becomes the notice text unchanged.
    EXPECT_EQ(notices.last(), (AppNotice{QStringLiteral("not a torrent file"), true}));

    const std::optional<QString> added = test::await(c.addMagnet(QStringLiteral("magnet:?xt=urn:btih:1"), request));
    ASSERT_TRUE(added);
    EXPECT_EQ(c.labelOf(*added), QStringLiteral("linux"));
    // labels.json maps each hash to its label.
    EXPECT_EQ(readJson(QStringLiteral("labels.json"))[added->toStdString()], "linux");
}

TEST_F(TorrentControllerAdding, LocalPathsOnlyFromTheUserOrTheSystem)
{
    TorrentController& c = started();
    // A local path is allowed for typed and system origins and refused for the outside origin.
    const std::pair<UriOrigin, bool> cases[] = {
        {UriOrigin::typed, true}, {UriOrigin::system, true}, {UriOrigin::outside, false}};
    for (const auto& [origin, allowed] : cases) {
        engine.clearCalls();
        notices.clear();
        const std::optional<QString> hash =
            test::await(c.addFromUri(QStringLiteral("/home/me/file.torrent"), {}, origin));
        EXPECT_EQ(engine.countOf(QStringLiteral("addTorrentFile")), allowed ? 1 : 0);
        EXPECT_EQ(hash.has_value(), allowed);
        if (!allowed)
            EXPECT_EQ(notices, (QList<AppNotice>{{QStringLiteral("Not a magnet link or web address: /home/me/file.torrent"), true}}));
    }
}

TEST_F(TorrentControllerAdding, TextThatIsNeitherALinkNorAFileFailsInTheEngine)
{
    TorrentController& c = started();
    engine.failOn(QStringLiteral("addTorrentFile"), QStringLiteral("file not found"));
    // Typed text that is not a link goes to addTorrentFile as a path, and the engine's failure
    // becomes the notice.
    EXPECT_FALSE(test::await(c.addFromUri(QStringLiteral("hello"), {}, UriOrigin::typed)));
    EXPECT_EQ(notices.last(), (AppNotice{QStringLiteral("file not found"), true}));
    notices.clear();
    // Text made only of spaces trims to nothing and fails without posting a notice.
    EXPECT_FALSE(test::await(c.addFromUri(QStringLiteral("   "), {}, UriOrigin::typed)));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(TorrentControllerAdding, WebAddressesAreResolvedFirst)
{
    LocalHttpServer server;
    // Three routes: a redirect to a magnet link, a body in bencoded form, and an HTML page.
    server.route("/to-magnet", HttpRoute::redirect("magnet:?xt=urn:btih:feed"));
    server.route("/file", HttpRoute::ok("d8:announce3:urle"));
    server.route("/html", HttpRoute::ok("<html></html>", "text/html"));
    TorrentController& c = started();
    AddRequest request;
    request.label = QStringLiteral("feed");

    const std::optional<QString> viaMagnet =
        test::await(c.addFromUri(server.url(QStringLiteral("/to-magnet")), request, UriOrigin::outside));
    EXPECT_TRUE(viaMagnet);
    // A redirect to a magnet link is added as a magnet, and no file is downloaded.
    EXPECT_EQ(engine.callsTo(QStringLiteral("addMagnet")), QStringList{"addMagnet magnet:?xt=urn:btih:feed"});
    EXPECT_EQ(engine.countOf(QStringLiteral("addTorrentFile")), 0);

    const std::optional<QString> viaFile =
        test::await(c.addFromUri(server.url(QStringLiteral("/file")), request, UriOrigin::outside));
    EXPECT_TRUE(viaFile);
    ASSERT_EQ(engine.countOf(QStringLiteral("addTorrentFile")), 1);
    const QString path = engine.callsTo(QStringLiteral("addTorrentFile")).first().section(QLatin1Char(' '), 1);
    // The download is written to the store's temporary folder with a "dl_" prefix.
    EXPECT_TRUE(path.startsWith(store->tempDir() + QStringLiteral("/dl_")));
    EXPECT_EQ(c.labelOf(*viaFile), QStringLiteral("feed"));
    // The temporary file is deleted after the add, possibly on a later turn of the event loop,
    // hence eventually.
    EXPECT_TRUE(eventually([&] { return !QFile::exists(path); })); // deleted after the add

    notices.clear();
    EXPECT_FALSE(test::await(c.addFromUri(server.url(QStringLiteral("/html")), request, UriOrigin::outside)));
    // An HTML response is refused with this notice, and no add is made.
    EXPECT_EQ(notices, (QList<AppNotice>{{QStringLiteral("Server did not return a .torrent file"), true}}));
}

TEST_F(TorrentControllerAdding, CreatingAnnouncesTheFileAndCanSeedIt)
{
    TorrentController& c = started();
    engine.createAnswer = QStringLiteral("/out/My Film.torrent");
    CreateTorrentOptions options;
    options.sourcePath = QStringLiteral("/media/films/My Film/");
    options.outputPath = QStringLiteral("/out/My Film.torrent");

    EXPECT_EQ(test::await(c.createTorrent(options, false)), QStringLiteral("/out/My Film.torrent"));
    // The message names only the file, not its folder.
    EXPECT_EQ(messages().last(), QStringLiteral("Created My Film.torrent"));
    // With the seed flag false, the created file is not added.
    EXPECT_EQ(engine.countOf(QStringLiteral("addTorrentFile")), 0);

    // startOnAdd is turned off here, yet the seeding add below still starts unpaused.
    AppSettings paused = settings->settings();
    paused.startOnAdd = false;
    test::await(settings->update(paused));
    EXPECT_TRUE(test::await(c.createTorrent(options, true)));
    EXPECT_EQ(engine.callsTo(QStringLiteral("addTorrentFile")), QStringList{"addTorrentFile /out/My Film.torrent"});
    // The save folder is the source's parent, with the trailing slash ignored: "/media/films/My
    // Film/" gives "/media/films".
    EXPECT_EQ(engine.lastAddOptions->savePath, QStringLiteral("/media/films"));
    // Seeding a freshly created torrent starts it regardless of startOnAdd.
    EXPECT_FALSE(engine.lastAddOptions->startPaused);

    engine.failOn(QStringLiteral("createTorrent"), QStringLiteral("no such folder"));
    EXPECT_FALSE(test::await(c.createTorrent(options, true)));
    // A failed creation returns nullopt and passes the engine's message on as an error notice.
    EXPECT_EQ(notices.last(), (AppNotice{QStringLiteral("no such folder"), true}));
}
