/*
 * Exercises ProviderClient::resolve, which turns a link into either a magnet link or a .torrent
 * file saved in a folder. It runs against a LocalHttpServer whose routes script each answer and
 * which records each request and the bytes it streamed. The fixture owns a temporary directory,
 * the server and the client. Its resolve() awaits a success, and failure() awaits a ResolveError
 * and answers its message. Tests that need other limits call setResolveLimits before resolving.
 */
#include "services/provider_client.h"
#include "support/coro.h"
#include "support/local_http_server.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;
using namespace std::chrono_literals;

namespace {

// Allowance for bytes the server counts as streamed past a cap before the client's abort takes
// effect; every byte-count bound below adds it.
constexpr qint64 kTransitSlack = kLoopbackTransitSlack;

class ProviderClientResolve : public ::testing::Test {
protected:
    // Any ResolveError thrown here escapes and fails the calling test.
    ResolvedDownload resolve(const QString& path)
    {
        return test::await(client.resolve(server.url(path), folder()));
    }

    // The error text of a failing resolve.
    QString failure(const QString& path)
    {
        // Only ResolveError is caught; any other exception still fails the test.
        try {
            test::await(client.resolve(server.url(path), folder()));
        } catch (const ResolveError& e) {
            return e.message();
        }
        // A resolve that succeeds answers this marker, which no expected message equals.
        return QStringLiteral("(no failure)");
    }

    // Two levels below the temporary directory and not created by the fixture, so tests can check
    // whether resolve created it to save a file.
    QString folder() const { return dir.path() + QStringLiteral("/tmp/nested"); }

    // Declared first, so it is destroyed after the client and server that may still touch it.
    QTemporaryDir dir;
    LocalHttpServer server;
    ProviderClient client;
};

} // namespace

TEST_F(ProviderClientResolve, TheUserAgentNamesThisPlatform)
{
#if defined(Q_OS_LINUX)
    EXPECT_EQ(ProviderClient::userAgent(), QStringLiteral("Harborline/1.0 (+Linux)"));
#elif defined(Q_OS_MACOS)
    EXPECT_EQ(ProviderClient::userAgent(), QStringLiteral("Harborline/1.0 (+macOS)"));
#endif
    // The request must carry exactly the user-agent string checked above.
    server.route("/t", HttpRoute::ok("d4:infoe"));
    resolve(QStringLiteral("/t"));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().headers.value("user-agent"), ProviderClient::userAgent().toUtf8());
}

TEST_F(ProviderClientResolve, AMagnetLinkIsAnsweredWithoutARequest)
{
    // A magnet link is answered as it is, with no HTTP traffic.
    const ResolvedDownload r = test::await(client.resolve(QStringLiteral("magnet:?xt=urn:btih:x"), folder()));
    EXPECT_EQ(r, ResolvedDownload(MagnetDownload{QStringLiteral("magnet:?xt=urn:btih:x")}));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ProviderClientResolve, ATorrentBodyIsSavedInTheFolder)
{
    // Stored byte for byte, whatever the body holds.
    const QByteArray body = "d8:announce14:http://t/annoe";
    server.route("/file.torrent", HttpRoute::ok(body));
    const ResolvedDownload r = resolve(QStringLiteral("/file.torrent"));
    ASSERT_TRUE(std::holds_alternative<FileDownload>(r));
    const QString path = std::get<FileDownload>(r).path;
    EXPECT_EQ(QFileInfo(path).absolutePath(), folder());
    // Saved files are named dl_<digits>.torrent.
    EXPECT_TRUE(QFileInfo(path).fileName().contains(QRegularExpression(QStringLiteral("^dl_\\d+\\.torrent$"))));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), body);

    // A second download never overwrites the first.
    const ResolvedDownload again = resolve(QStringLiteral("/file.torrent"));
    // Both resolves use the same URL, yet each must get its own file.
    EXPECT_NE(std::get<FileDownload>(again).path, path);
}

TEST_F(ProviderClientResolve, RedirectsAreFollowedByHand)
{
    // The three hops use an absolute path, a path relative to /b and a full URL, with statuses
    // 301, 302 and 307. Each Location must be resolved against the URL that gave it.
    server.route("/a", HttpRoute::redirect("/b", 301));
    server.route("/b", HttpRoute::redirect("c", 302)); // relative to /b
    server.route("/c", HttpRoute::redirect(server.url(QStringLiteral("/d")).toUtf8(), 307));
    server.route("/d", HttpRoute::ok("d4:infoe"));
    const ResolvedDownload r = resolve(QStringLiteral("/a"));
    EXPECT_TRUE(std::holds_alternative<FileDownload>(r));
    QList<QByteArray> paths;
    for (const HttpRequestRecord& request : server.requests())
        paths.append(request.path);
    EXPECT_EQ(paths, (QList<QByteArray>{"/a", "/b", "/c", "/d"}));
}

TEST_F(ProviderClientResolve, AtMostSixRequests)
{
    // Builds the chain /r0 → /r1 → … → /r7, where only /r7 answers with a body.
    for (int i = 0; i < 7; ++i)
        server.route("/r" + QByteArray::number(i), HttpRoute::redirect("/r" + QByteArray::number(i + 1)));
    server.route("/r7", HttpRoute::ok("d4:infoe"));
    server.route("/r5ok", HttpRoute::ok("d4:infoe"));
    EXPECT_EQ(failure(QStringLiteral("/r0")), QStringLiteral("Too many redirects"));
    // From /r0 only /r0 to /r5 were asked; a seventh request was never made.
    EXPECT_EQ(server.requests().size(), 6);
    // Five redirects and the answer are six requests: allowed.
    EXPECT_TRUE(std::holds_alternative<FileDownload>(resolve(QStringLiteral("/r2"))));
}

TEST_F(ProviderClientResolve, MagnetLinksInRedirectsAndBodies)
{
    // The magnet scheme is matched in any case, both in a Location header and as a plain-text
    // body, and trailing CR/LF is dropped.
    server.route("/go", HttpRoute::redirect("magnet:?xt=urn:btih:fromlocation"));
    server.route("/GO", HttpRoute::redirect("MAGNET:?xt=urn:btih:upper", 303));
    server.route("/text", HttpRoute::ok("magnet:?xt=urn:btih:frombody\r\n", "text/plain"));
    server.route("/Text", HttpRoute::ok("Magnet:?xt=urn:btih:mixed\n", "text/plain"));
    const std::pair<const char*, const char*> cases[] = {
        {"/go", "magnet:?xt=urn:btih:fromlocation"},
        {"/GO", "MAGNET:?xt=urn:btih:upper"},
        {"/text", "magnet:?xt=urn:btih:frombody"},
        {"/Text", "Magnet:?xt=urn:btih:mixed"},
    };
    for (const auto& [path, magnet] : cases)
        EXPECT_EQ(resolve(QString::fromLatin1(path)), ResolvedDownload(MagnetDownload{QString::fromLatin1(magnet)})) << path;
    EXPECT_EQ(test::await(client.resolve(QStringLiteral("Magnet:?xt=urn:btih:x"), folder())),
              ResolvedDownload(MagnetDownload{QStringLiteral("Magnet:?xt=urn:btih:x")}));
    // No case saved a file, so the folder was never created.
    EXPECT_FALSE(QDir(folder()).exists()); // nothing downloaded to disk
}

TEST_F(ProviderClientResolve, BadAnswersFailWithClearMessages)
{
    // An HTML page and an empty body both fail as not being a torrent.
    server.route("/html", HttpRoute::ok("<!doctype html><html></html>", "text/html"));
    server.route("/empty", HttpRoute::ok(""));
    server.route("/nolocation", HttpRoute::redirect(QByteArray()));
    server.route("/ftp", HttpRoute::redirect("ftp://example.invalid/x.torrent"));
    server.route("/local", HttpRoute::redirect("file:///etc/passwd"));
    // A 500 fails even though its body would be valid.
    HttpRoute broken = HttpRoute::ok("d4:infoe");
    broken.status = 500;
    server.route("/broken", broken);
    const std::pair<const char*, QString> cases[] = {
        {"/html", QStringLiteral("Server did not return a .torrent file")},
        {"/empty", QStringLiteral("Server did not return a .torrent file")},
        {"/missing", QStringLiteral("HTTP 404 while downloading torrent")},
        {"/broken", QStringLiteral("HTTP 500 while downloading torrent")},
        {"/nolocation", QStringLiteral("Redirect without location")},
        {"/ftp", QStringLiteral("Redirect to an unsupported address: ftp://example.invalid/x.torrent")},
        {"/local", QStringLiteral("Redirect to an unsupported address: file:///etc/passwd")},
    };
    for (const auto& [path, message] : cases)
        EXPECT_EQ(failure(QString::fromLatin1(path)), message) << path;
}

TEST_F(ProviderClientResolve, OnlyWebAddressesAreFetched)
{
    // The empty string and plain text fail the same way as file and ftp links.
    for (const char* link : {"file:///etc/passwd", "ftp://x/y", "not a link", ""}) {
        try {
            test::await(client.resolve(QString::fromLatin1(link), folder()));
            ADD_FAILURE() << link;
        } catch (const ResolveError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Not a web address"))) << link;
        }
    }
}

TEST_F(ProviderClientResolve, ASilentServerTimesOut)
{
    HttpRoute slow = HttpRoute::ok("d4:infoe");
    // The answer is delayed far beyond the 200 ms response timeout.
    slow.delayMs = 5000;
    server.route("/slow", slow);
    ResolveLimits limits;
    limits.responseTimeout = 200ms;
    client.setResolveLimits(limits);
    EXPECT_EQ(failure(QStringLiteral("/slow")), QStringLiteral("Timed out"));
}

TEST_F(ProviderClientResolve, AnEndlessBodyIsCutNearTheCap)
{
    // The route streams a body without end, with headers claiming a torrent.
    HttpRoute endless;
    endless.endless = true;
    endless.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-bittorrent")));
    server.route("/endless", endless);
    ResolveLimits limits;
    limits.maxBodyBytes = 1024 * 1024;
    client.setResolveLimits(limits);
    // With a 1 MiB cap the message reads "1.0 MB".
    EXPECT_EQ(failure(QStringLiteral("/endless")), QStringLiteral("Download is larger than 1.0 MB"));
    EXPECT_FALSE(QDir(folder()).exists());
    // Streaming stopped within the slack of the cap, so the client stopped reading at the cap
    // rather than after the whole transfer.
    EXPECT_LT(server.streamedBytes(), limits.maxBodyBytes + kTransitSlack);
}

TEST_F(ProviderClientResolve, TheDefaultCapBoundsTheTraffic)
{
    // Defaults are 64 MiB for a download and 64 KiB for a magnet link.
    EXPECT_EQ(client.resolveLimits().maxBodyBytes, 64LL * 1024 * 1024);
    EXPECT_EQ(client.resolveLimits().maxMagnetBytes, 64 * 1024);
    HttpRoute endless;
    endless.endless = true;
    endless.body = "d8:announce";
    server.route("/endless", endless);
    EXPECT_EQ(failure(QStringLiteral("/endless")), QStringLiteral("Download is larger than 64.0 MB"));
    const qint64 sent = server.streamedBytes();
    // More than the cap was sent, which shows the cap itself ended the transfer.
    EXPECT_GT(sent, 64LL * 1024 * 1024);
    EXPECT_LT(sent, 64LL * 1024 * 1024 + kTransitSlack);
    // The transfer was aborted, not merely left unread: nothing more goes out.
    QTest::qWait(300);
    const qint64 later = server.streamedBytes();
    QTest::qWait(300);
    EXPECT_EQ(server.streamedBytes(), later);
    EXPECT_FALSE(QDir(folder()).exists());
}

TEST_F(ProviderClientResolve, AHugeDeclaredLengthIsRefusedAtTheHeaders)
{
    HttpRoute huge;
    huge.endless = true;
    // The declared length of 1 TiB is over the 64 MiB default cap.
    huge.dripIntervalMs = 2000; // the body would start only after two seconds
    huge.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("1099511627776"))); // 1 TB
    server.route("/huge", huge);
    ResolveLimits limits;
    // The deadline is raised so a timeout cannot stand in for the refusal.
    limits.overallDeadline = 30s; // a refusal comes long before this
    client.setResolveLimits(limits);
    EXPECT_EQ(failure(QStringLiteral("/huge")), QStringLiteral("Download is larger than 64.0 MB"));
    // No body byte was streamed, so the refusal came from the Content-Length header alone, before
    // the two-second drip started.
    EXPECT_EQ(server.streamedBytes(), 0);
    EXPECT_FALSE(QDir(folder()).exists());
}

TEST_F(ProviderClientResolve, AnswersThatAreNotDownloadsEndAtTheirHeaders)
{
    // Redirects and errors with endless bodies: their bodies are never read.
    HttpRoute redirect = HttpRoute::redirect("/t");
    // Both routes stream endless bodies behind a redirect and a 500 status.
    redirect.endless = true;
    HttpRoute error;
    error.status = 500;
    error.endless = true;
    server.route("/redirect", redirect);
    server.route("/error", error);
    server.route("/t", HttpRoute::ok("d4:infoe"));
    ResolveLimits limits;
    limits.overallDeadline = 30s;
    client.setResolveLimits(limits);
    EXPECT_TRUE(std::holds_alternative<FileDownload>(resolve(QStringLiteral("/redirect"))));
    EXPECT_EQ(failure(QStringLiteral("/error")), QStringLiteral("HTTP 500 while downloading torrent"));
    // Only the small /t body and the headers crossed, well below one slack.
    EXPECT_LT(server.streamedBytes(), kTransitSlack);
}

TEST_F(ProviderClientResolve, AMagnetAnswerIsCappedAtTheLengthOfALink)
{
    // 200,000 trackers: several megabytes, far below the download cap.
    QByteArray magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
    // Each tracker parameter adds dozens of bytes, so 200,000 of them pass 5 MiB while staying
    // under the 64 MiB download cap.
    for (int i = 0; i < 200000; ++i)
        magnet += "&tr=http%3A%2F%2Ftracker" + QByteArray::number(i) + ".example%3A6969%2Fannounce";
    ASSERT_GT(magnet.size(), 5 * 1024 * 1024);
    server.route("/long", HttpRoute::ok(magnet + "\r\n", "text/plain"));
    HttpRoute endless;
    endless.endless = true;
    endless.body = "Magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=";
    server.route("/endless", endless);
    // Exactly 64 × 1024 bytes, the magnet cap, must pass after the trailing blank lines are
    // stripped.
    const QByteArray fits = magnet.left(64 * 1024);
    server.route("/fits", HttpRoute::ok(fits + "\r\n\r\n", "text/plain"));
    // One byte more than the cap must fail.
    const QByteArray over = magnet.left(64 * 1024 + 1);
    server.route("/over", HttpRoute::ok(over + "\n", "text/plain"));

    const QString tooLong = QStringLiteral("Magnet link from the server is longer than 64.0 kB");
    EXPECT_EQ(failure(QStringLiteral("/long")), tooLong);
    EXPECT_EQ(failure(QStringLiteral("/over")), tooLong);
    // The endless answer starts with a mixed-case magnet scheme, so it falls under the magnet cap.
    EXPECT_EQ(failure(QStringLiteral("/endless")), tooLong);
    // The endless answer was cut at the magnet cap, not the download cap.
    EXPECT_LT(server.streamedBytes(), 64 * 1024 + kTransitSlack);
    EXPECT_EQ(resolve(QStringLiteral("/fits")), ResolvedDownload(MagnetDownload{QString::fromLatin1(fits)}));
    EXPECT_FALSE(QDir(folder()).exists());
}

TEST_F(ProviderClientResolve, AMagnetInALocationIsCappedToo)
{
    // A Location of more than 70 KiB breaks the same 64 KiB magnet cap.
    const QByteArray magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=" + QByteArray(70 * 1024, 'a');
    server.route("/go", HttpRoute::redirect(magnet));
    EXPECT_EQ(failure(QStringLiteral("/go")), QStringLiteral("Magnet link from the server is longer than 64.0 kB"));
}

TEST_F(ProviderClientResolve, ADrippingServerMeetsTheOverallDeadline)
{
    HttpRoute drip = HttpRoute::ok(QByteArray(10000, 'd'));
    // The 10,000 bytes at 20 ms each would take 200 s in all, so only the overall deadline can end
    // the download.
    drip.dripIntervalMs = 20; // headers at once, then a byte every 20 ms: 200 s in all
    server.route("/drip", drip);
    ResolveLimits limits;
    limits.overallDeadline = 500ms;
    client.setResolveLimits(limits);
    // For the 500 ms deadline the message is expected to read "1 second".
    EXPECT_EQ(failure(QStringLiteral("/drip")), QStringLiteral("Download did not finish within 1 second"));
}

TEST_F(ProviderClientResolve, TheHookSuppliesTheHttpClient)
{
    server.route("/t", HttpRoute::ok("d4:infoe"));
    QNetworkAccessManager routed;
    int asked = 0;
    // The hook is asked once for each resolve and supplies the manager to use.
    client.setClientHook([&]() -> QNetworkAccessManager* {
        ++asked;
        return &routed;
    });
    EXPECT_TRUE(std::holds_alternative<FileDownload>(resolve(QStringLiteral("/t"))));
    EXPECT_EQ(asked, 1);
    client.setClientHook([&]() -> QNetworkAccessManager* {
        ++asked;
        // A null answer makes the client fall back to its own manager, and the resolve still
        // succeeds.
        return nullptr; // no routed client: the own one
    });
    EXPECT_TRUE(std::holds_alternative<FileDownload>(resolve(QStringLiteral("/t"))));
    // Each resolve asked the hook once, so two resolves make two calls.
    EXPECT_EQ(asked, 2);
}
