/*
 * Serves made-up torrent listings over HTTP on the loopback interface: a Torznab feed of Linux
 * images, two RSS feeds in the nyaa namespace and an HTML download page. Three static tables of
 * Entry rows supply every item; helpers turn a row into an info-hash, magnet link, byte size and
 * RFC 822 date counted back from the fixed time given to the constructor. answer() handles one
 * request per connection, picks sitePage() or document() by path, and replies 404 on an empty
 * body. writeState() writes provider, rule and health files pointing at this server's URLs.
 */
#include "feed_server.h"

#include "models/provider_models.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocale>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <cmath>

namespace hl {

namespace {

// One listed torrent: size in GiB, swarm counts, age relative to the server's time, and the
// category shown in the RSS feeds.
struct Entry {
    const char* title;
    double gib;
    int seeders;
    int leechers;
    double hoursAgo;
    const char* category;
    const char* hashKey = nullptr; // entries with the same key share a torrent
};

// Rows for the Torznab feed and the HTML page; none sets hashKey, so each hash comes from the
// title.
const Entry kLinux[] = {
    {"ubuntu-24.04.1-desktop-amd64.iso", 5.7, 1520, 212, 3.2, "PC/ISO"},
    {"linuxmint-22-cinnamon-64bit.iso", 2.8, 1104, 96, 9.5, "PC/ISO"},
    {"debian-12.8.0-amd64-netinst.iso", 0.62, 981, 40, 26, "PC/ISO"},
    {"ubuntu-22.04.5-desktop-amd64.iso", 4.4, 862, 75, 30, "PC/ISO"},
    {"archlinux-2024.12.01-x86_64.iso", 1.16, 780, 64, 14, "PC/ISO"},
    {"ubuntu-24.04.1-live-server-amd64.iso", 2.6, 640, 52, 3.4, "PC/ISO"},
    {"kali-linux-2024.4-installer-amd64.iso", 4.1, 531, 88, 48, "PC/ISO"},
    {"Fedora-Workstation-Live-x86_64-41-1.4.iso", 2.2, 452, 37, 70, "PC/ISO"},
    {"pop-os_22.04_amd64_nvidia_44.iso", 3.0, 301, 20, 96, "PC/ISO"},
    {"debian-live-12.8.0-amd64-kde.iso", 3.2, 210, 18, 27, "PC/ISO"},
    {"alpine-standard-3.21.0-x86_64.iso", 0.22, 150, 6, 110, "PC/ISO"},
    {"tails-amd64-6.10.img", 1.4, 121, 9, 8, "PC/ISO"},
    {"openSUSE-Tumbleweed-DVD-x86_64-Snapshot20241211.iso", 4.4, 95, 12, 20, "PC/ISO"},
    {"Rocky-9.5-x86_64-dvd.iso", 10.2, 88, 15, 160, "PC/ISO"},
};

const Entry kFilms[] = {
    {"Charge (2022) Blender Studio 4K", 3.1, 240, 31, 5, "Movies", nullptr},
    {"Sprite Fright (2021) 2160p", 2.4, 388, 40, 30, "Movies", nullptr},
    {"Coffee Run (2020) 1080p", 0.35, 97, 5, 52, "Movies", nullptr},
    {"Spring (2019) 4K HDR", 1.9, 412, 33, 75, "Movies", nullptr},
    {"Agent 327: Operation Barbershop (2017) 1080p", 0.9, 160, 11, 100, "Movies", nullptr},
    {"Cosmos Laundromat (2015) 2K", 1.6, 143, 8, 130, "Movies", nullptr},
    {"Tears of Steel (2012) 4K", 6.3, 520, 47, 150, "Movies", nullptr},
    {"Sintel (2010) 4K", 4.8, 690, 52, 170, "Movies", nullptr},
    {"Big Buck Bunny (2008) 4K 60fps", 7.9, 455, 29, 190, "Movies", "bbb"},
    {"Elephants Dream (2006) 1080p", 0.85, 120, 4, 210, "Movies", nullptr},
};

// The Big Buck Bunny row shares hashKey "bbb" with the film feed, so both feeds list one info-hash
// with different swarm counts.
const Entry kAudio[] = {
    {"Beethoven - Symphony No. 9 (Musopen) FLAC", 0.7, 84, 6, 12, "Audio", nullptr},
    {"LibriVox - Pride and Prejudice (MP3 64kbps)", 0.4, 60, 3, 40, "Audiobooks", nullptr},
    {"Big Buck Bunny (2008) 4K 60fps", 7.9, 502, 35, 60, "Movies", "bbb"},
    {"Night of the Living Dead (1968) restored", 1.3, 140, 9, 90, "Movies", nullptr},
    {"Nosferatu (1922) 1080p", 1.1, 77, 4, 140, "Movies", nullptr},
    {"Metropolis (1927) restored 1080p", 2.2, 65, 7, 200, "Movies", nullptr},
    {"Bach - The Well-Tempered Clavier (Kimiko Ishizaka) FLAC", 1.2, 52, 2, 260, "Audio", nullptr},
};

QString hashOf(const Entry& e)
{
    // SHA-1 of the key gives 40 hex characters; callers use the first 8 as short ids in details
    // and download URLs.
    const QByteArray key = e.hashKey ? QByteArray(e.hashKey) : QByteArray(e.title);
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QString rfc822(const QDateTime& time)
{
    // The C locale keeps day and month names in English whatever the system locale, and converting
    // to UTC makes the fixed +0000 suffix true.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000");
}

QString magnetOf(const Entry& e)
{
    // The title is percent-encoded into dn so spaces and punctuation survive in the URI.
    return QStringLiteral("magnet:?xt=urn:btih:%1&dn=%2")
        .arg(hashOf(e), QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(e.title))));
}

qint64 bytesOf(const Entry& e)
{
    // Truncates: 0.62 GiB is 0.62 × 1073741824 = 665719930.88, stored as 665719930 bytes.
    return static_cast<qint64>(e.gib * 1024 * 1024 * 1024);
}

bool matchesQuery(const Entry& e, const QString& query)
{
    const QString title = QString::fromUtf8(e.title).toLower();
    // Each space-separated word must appear somewhere in the lowercased title, e.g. "Ubuntu amd64"
    // matches ubuntu-24.04.1-desktop-amd64.iso; a query with no words matches every row.
    for (const QString& word : query.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (!title.contains(word))
            return false;
    return true;
}

} // namespace

ScreenshotFeedServer::ScreenshotFeedServer(QDateTime now, QObject* parent) : QObject(parent), m_now(std::move(now))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // The loop drains every pending connection, since one newConnection signal can stand for
        // several.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // readyRead may fire several times per request; answer() waits until the headers are
            // complete. Each socket deletes itself once the peer disconnects.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool ScreenshotFeedServer::listen()
{
    // No port is given, so the system picks a free one on the loopback address.
    return m_server.listen(QHostAddress::LocalHost);
}

QString ScreenshotFeedServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void ScreenshotFeedServer::answer(QTcpSocket* socket)
{
    // peek leaves the data buffered, so a partial request stays for the next readyRead until the
    // blank line ending the headers arrives; then readAll discards it.
    const QByteArray head = socket->peek(8192);
    if (!head.contains("\r\n\r\n"))
        return;
    socket->readAll();
    // In a request line such as "GET /torznab/api?q=ubuntu HTTP/1.1" the second word is the
    // target; a missing word yields an empty target.
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    const QUrl target(QString::fromLatin1(words.value(1)));
    const QString query = QUrlQuery(target).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    const bool page = target.path() == QLatin1String("/site");
    // Only /site gives HTML; every other path goes to document(), which returns nothing for
    // unknown paths, and an empty body becomes a 404 with no content.
    const QByteArray body = page ? sitePage() : document(target.path().toLatin1(), query);
    const QByteArray type = page ? "text/html; charset=utf-8" : "application/rss+xml";
    QByteArray reply = body.isEmpty() ? QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n")
                                      : QByteArray("HTTP/1.1 200 OK\r\nContent-Type: ") + type
                                            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Connection: close and disconnectFromHost end each exchange after one request;
    // disconnectFromHost still sends the queued reply first.
    reply += "Connection: close\r\n\r\n" + body;
    socket->write(reply);
    socket->disconnectFromHost();
}

QByteArray ScreenshotFeedServer::sitePage() const
{
    QString rows;
    for (const Entry& e : kLinux) {
        const QString title = escaped(QString::fromUtf8(e.title));
        // Download links are named by the first 8 hash characters.
        const QString file = url(QStringLiteral("/download/") + hashOf(e).left(8) + QStringLiteral(".torrent"));
        // Size is shown in whole MiB: 665719930 bytes / 1048576 = 634.88, printed as 634 MiB.
        rows += QStringLiteral("<tr><td class=\"name\">%1</td><td>%2</td><td class=\"n\">%3</td>"
                               "<td><a href=\"%4\">magnet</a> · <a href=\"%5\">.torrent</a></td></tr>\n")
                    .arg(title, QString::number(bytesOf(e) / (1024 * 1024)) + QStringLiteral(" MiB"),
                         QString::number(e.seeders), escaped(magnetOf(e)), file);
    }
    return QStringLiteral(
               "<!doctype html><html><head><title>LinuxTracker</title><style>"
               "body{font:14px sans-serif;margin:0;color:#1d2733;background:#f6f8fa}"
               "header{background:#24476b;color:#fff;padding:14px 24px;font-size:20px;font-weight:600}"
               "main{padding:16px 24px}table{border-collapse:collapse;width:100%;background:#fff}"
               "td,th{padding:8px 10px;border-bottom:1px solid #e3e8ee;text-align:left}"
               "th{font-size:12px;color:#5b6776;text-transform:uppercase}.n{color:#2e7d32}"
               "a{color:#1565c0;text-decoration:none}</style></head><body>"
               "<header>LinuxTracker — free operating systems</header><main><h3>Latest releases</h3>"
               "<table><tr><th>Name</th><th>Size</th><th>Seeds</th><th>Get</th></tr>%1</table></main></body></html>")
        .arg(rows)
        .toUtf8();
}

QByteArray ScreenshotFeedServer::document(const QByteArray& path, const QString& query) const
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // Matched by suffix, so any prefix works, such as the
    // /api/v2.0/indexers/linuxtracker/results/torznab/api path writeState() gives the linux
    // provider.
    if (path.endsWith("/torznab/api")) {
        out += QStringLiteral("<rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel>"
                              "<title>LinuxTracker</title>\n");
        // Each item reports peers as seeders plus leechers, e.g. 1520 + 212 = 1732, and category
        // 2000 for every row.
        for (const Entry& e : kLinux) {
            // An empty query lists every Linux row.
            if (!query.isEmpty() && !matchesQuery(e, query))
                continue;
            // Publication time counts back from the fixed now: 3.2 hours gives 11520 seconds
            // earlier.
            const QDateTime at = m_now.addSecs(static_cast<qint64>(-e.hoursAgo * 3600));
            // One arg() call: the magnet's percent-escapes must not be read as markers.
            out += QStringLiteral("<item><title>%1</title><guid>%2</guid><comments>%2</comments><pubDate>%3</pubDate>"
                                  "<size>%4</size><link>%5</link><category>2000</category>"
                                  "<torznab:attr name=\"seeders\" value=\"%6\"/><torznab:attr name=\"peers\" value=\"%7\"/>"
                                  "<torznab:attr name=\"infohash\" value=\"%8\"/>"
                                  "<torznab:attr name=\"magneturl\" value=\"%5\"/></item>\n")
                       .arg(escaped(QString::fromUtf8(e.title)), url(QStringLiteral("/details/") + hashOf(e).left(8)),
                            rfc822(at), QString::number(bytesOf(e)), escaped(magnetOf(e)), QString::number(e.seeders),
                            QString::number(e.seeders + e.leechers), hashOf(e));
        }
        out += QStringLiteral("</channel></rss>\n");
        return out.toUtf8();
    }
    // The RSS feeds walk one of two tables through a begin/end pointer pair.
    const Entry* begin = nullptr;
    const Entry* end = nullptr;
    QString title;
    if (path == "/rss/films") {
        begin = std::begin(kFilms);
        end = std::end(kFilms);
        title = QStringLiteral("Open Movie Releases");
    } else if (path == "/rss/audio") {
        begin = std::begin(kAudio);
        end = std::end(kAudio);
        title = QStringLiteral("Archive.org Public Domain");
    } else {
        // Any other path returns an empty array, dropping the XML prolog already built, which
        // answer() turns into a 404.
        return {};
    }
    out += QStringLiteral("<rss version=\"2.0\" xmlns:nyaa=\"https://nyaa.si/xmlns/nyaa\"><channel><title>%1</title>\n")
               .arg(title);
    for (const Entry* e = begin; e != end; ++e) {
        const QDateTime at = m_now.addSecs(static_cast<qint64>(-e->hoursAgo * 3600));
        // The info-hash fills both guid and nyaa:infoHash, the link is the escaped magnet, and the
        // size is printed with two decimals, e.g. 7.9 as 7.90 GiB.
        out += QStringLiteral("<item><title>%1</title><link>%2</link><guid isPermaLink=\"false\">%3</guid>"
                              "<pubDate>%4</pubDate><category>%5</category><nyaa:seeders>%6</nyaa:seeders>"
                              "<nyaa:leechers>%7</nyaa:leechers><nyaa:infoHash>%3</nyaa:infoHash>"
                              "<nyaa:size>%8 GiB</nyaa:size></item>\n")
                   .arg(escaped(QString::fromUtf8(e->title)), escaped(magnetOf(*e)), hashOf(*e), rfc822(at),
                        QString::fromUtf8(e->category), QString::number(e->seeders), QString::number(e->leechers),
                        QString::number(e->gib, 'f', 2));
    }
    out += QStringLiteral("</channel></rss>\n");
    return out.toUtf8();
}

void ScreenshotFeedServer::writeState(const QString& folder) const
{
    // Per provider, the shape of its 96 health checks: base latency, periodic failures, a run of
    // failures at the end, and the seeds and count each successful check reports.
    struct Shape {
        TorrentProvider provider;
        int baseMs;
        int failEvery; // 0: never
        int failedTail; // the newest checks that failed
        double seeds;
        int count;
    };
    // Each provider built here polls every 15 minutes.
    auto make = [](const char* id, const char* name, ProviderKind kind, QString url) {
        TorrentProvider p;
        p.id = QString::fromLatin1(id);
        p.name = QString::fromUtf8(name);
        p.kind = kind;
        p.url = std::move(url);
        p.intervalMinutes = 15;
        return p;
    };
    TorrentProvider prowlarr = make("prowlarr", "Prowlarr (all indexers)", ProviderKind::torznab,
                                    QStringLiteral("http://127.0.0.1:1/1/api"));
    prowlarr.categories = QStringLiteral("2000,5000");
    TorrentProvider audio = make("audio", "Archive.org Public Domain", ProviderKind::rss, url(QStringLiteral("/rss/audio")));
    // Examples: films fails on every 24th check (i = 23, 47, 71, 95), audio on every 5th (i = 4,
    // 9, …, 94, 19 in all), and prowlarr on its last 9 (i = 87 to 95); linux never fails.
    const QList<Shape> shapes = {
        {make("linux", "LinuxTracker", ProviderKind::torznab,
              url(QStringLiteral("/api/v2.0/indexers/linuxtracker/results/torznab/api"))),
         310, 0, 0, 540, 14},
        {make("films", "Open Movie Releases", ProviderKind::rss, url(QStringLiteral("/rss/films"))), 180, 24, 0, 310, 10},
        {audio, 820, 5, 0, 110, 7},
        {prowlarr, 450, 0, 9, 220, 40},
    };

    Json providers = Json::array();
    Json health = Json::object();
    for (const Shape& shape : shapes) {
        providers.push_back(shape.provider.toJson());
        Json checks = Json::array();
        for (int i = 0; i < 96; ++i) {
            // Checks are 15 minutes apart and the newest, i = 95, is 120 seconds before now; i = 0
            // is 95 × 900 + 120 = 85620 seconds earlier.
            const QDateTime at = m_now.addSecs(-(95 - i) * 15 * 60 - 120);
            // i = 95 with failEvery 24: 95 % 24 = 23, so it fails; the tail test i >= 96 -
            // failedTail is never true when failedTail is 0.
            const bool failed = (shape.failEvery && i % shape.failEvery == shape.failEvery - 1) || i >= 96 - shape.failedTail;
            ProviderCheck check;
            check.time = at;
            check.ok = !failed;
            // Two sine waves move latency by at most ±37% around baseMs; at i = 0 both are 0, so
            // linux reports exactly 310 ms. Failed checks report 20000 ms instead.
            const double wave = std::sin(i * 0.45) * 0.25 + std::sin(i * 1.7) * 0.12;
            check.ms = failed ? 20000 : static_cast<std::int64_t>(shape.baseMs * (1.0 + wave));
            if (!failed) {
                check.count = shape.count;
                check.seeds = shape.seeds;
                // A successful check saw its newest item three hours before the check.
                check.newest = at.addSecs(-3 * 3600);
            } else {
                // Tail failures read as refused connections, periodic ones as 20-second timeouts.
                check.error = i >= 96 - shape.failedTail ? QStringLiteral("Connection refused") : QStringLiteral("Timed out after 20 s");
            }
            checks.push_back(check.toJson());
        }
        // health.json maps each provider id to its 96 checks, oldest first.
        health[shape.provider.id.toStdString()] = checks;
    }

    // Three rules: a plain-word pattern with a seeder minimum, a regex limited to the films
    // provider with a size cap, and a disabled one with excluded words.
    FollowRule ubuntu;
    ubuntu.id = QStringLiteral("rule-ubuntu");
    ubuntu.name = QStringLiteral("Ubuntu desktop images");
    ubuntu.pattern = QStringLiteral("ubuntu desktop amd64");
    ubuntu.minSeeders = 10;
    ubuntu.label = QStringLiteral("Linux");
    FollowRule films;
    films.id = QStringLiteral("rule-films");
    films.name = QStringLiteral("Blender Studio films");
    films.pattern = QStringLiteral("(charge|sprite fright|spring)\\b");
    films.useRegex = true;
    films.providerIds = {QStringLiteral("films")};
    films.maxSizeMB = 8000;
    films.label = QStringLiteral("Films");
    FollowRule debian;
    debian.id = QStringLiteral("rule-debian");
    debian.name = QStringLiteral("Debian netinst");
    debian.pattern = QStringLiteral("debian netinst");
    debian.exclude = QStringLiteral("i386, arm64");
    debian.enabled = false;
    const Json rules = Json::array({ubuntu.toJson(), films.toJson(), debian.toJson()});

    // A file that cannot be opened is skipped silently; JSON is written indented by 2 spaces.
    auto write = [&folder](const char* name, const Json& value) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::fromStdString(value.dump(2)));
    };
    // providers.json holds both the providers and the rules.
    write("providers.json", Json{{"providers", providers}, {"rules", rules}});
    write("health.json", health);
}

} // namespace hl
