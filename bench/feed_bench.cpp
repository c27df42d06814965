// Feeds on the UI thread:
// - parsing a large Torznab search result, shaped like an aggregate
//   indexer's answer: RSS items with enclosures, a description, several
//   categories and a dozen torznab:attr elements each;
// - merging, sorting and showing a 10,000-item feed from 20 providers in the
//   all-feeds view, through a real aggregator over the scripted engine;
// - the longest stall of the event loop while 20 providers refresh at once
//   from a local server on a thread of its own.
#include "bench_support.h"
#include "app/ui/feeds/feed_table.h"
#include "app/ui/feeds/feed_view.h"
#include "services/credential_store.h"
#include "services/feed_parser.h"
#include "services/settings_store.h"
#include "state/aggregator_controller.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "support/scripted_engine.h"
#include "utils/wait_for.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace hl;

using hl::bench::StallMeter;
using hl::bench::median;
using hl::bench::spinFor;

namespace {

// Generation stops after the first item that takes the document past 24,000,000 bytes, so it ends
// slightly over.
constexpr qsizetype kTargetBytes = 24 * 1000 * 1000;
// Seven runs. median then picks index 3 of the seven sorted rates.
constexpr int kRuns = 7;
constexpr int kProviders = 20;
constexpr int kItemsPerProvider = 500;
// Each stall figure is the median over five refreshAll rounds.
constexpr int kStallRounds = 5;

// CPU time of this thread: the parser's own work, less sensitive than wall
// time to other programs on a shared machine.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double millisSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QByteArray hexHash(int n)
{
    // The product wraps modulo 2^32, is printed in hex, padded to 8 digits and repeated five
    // times, giving 40 characters. For example, n = 0 gives "9e3779b1" five times.
    return QByteArray::number(0x9e3779b1u * static_cast<unsigned>(n + 1), 16).rightJustified(8, '0').repeated(5);
}

// --- parsing

QByteArray torznabHead(const QByteArray& title)
{
    // Declares the atom and torznab namespaces the items use, and splices the caller's title into
    // the channel.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
           "xmlns:torznab=\"http://torznab.com/schemas/2015/feed\">\n<channel>\n"
           "<atom:link href=\"http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api\" rel=\"self\" "
           "type=\"application/rss+xml\" />\n"
           "<title>"
           + title
           + "</title>\n<description>Search results</description>\n"
             "<link>http://127.0.0.1:9117/</link>\n<language>en-US</language>\n";
}

QByteArray torznabDocument()
{
    QByteArray doc = torznabHead("AggregateSearch");
    doc.reserve(kTargetBytes + 4096);
    // Ids count up from 0, so every item is unique. The loop condition is checked only before each
    // item is appended.
    for (int n = 0; doc.size() < kTargetBytes; ++n) {
        const QByteArray id = QByteArray::number(n);
        const QByteArray hash = hexHash(n);
        const QByteArray size = QByteArray::number(700000000LL + 7919LL * n);
        // The URL carries XML-escaped ampersands, so the parser must unescape it both in text and
        // in attributes.
        const QByteArray url = "http://127.0.0.1:9117/dl/indexer" + QByteArray::number(n % 17)
                               + "/?jackett_apikey=0123456789abcdef&amp;path=Q2ZESjhB" + id + "&amp;file=Release." + id;
        // Each item has an escaped title, a CDATA description, two category elements, an enclosure
        // and nine torznab:attr elements.
        doc += "<item>\n<title>Some.Linux.Distribution." + id
               + ".2024.x86_64.DVD-ISO &amp; Extras [multi]</title>\n"
                 "<guid>http://127.0.0.1:9117/details/"
               + id + "</guid>\n<jackettindexer id=\"indexer" + QByteArray::number(n % 17) + "\">Indexer "
               + QByteArray::number(n % 17)
               + "</jackettindexer>\n<type>public</type>\n"
                 "<comments>http://127.0.0.1:9117/details/"
               + id + "</comments>\n<pubDate>Thu, " + QByteArray::number(1 + n % 28)
               + " Apr 2024 15:02:11 +0000</pubDate>\n<size>" + size
               + "</size>\n<description><![CDATA[Release notes for build " + id
               + ": installer image with the usual tools.]]></description>\n<link>" + url
               + "</link>\n<category>4000</category>\n<category>100002</category>\n<enclosure url=\"" + url
               + "\" length=\"" + size + "\" type=\"application/x-bittorrent\" />\n"
               + "<torznab:attr name=\"category\" value=\"4000\" />\n"
               + "<torznab:attr name=\"category\" value=\"100002\" />\n"
               + "<torznab:attr name=\"genre\" value=\"\" />\n"
               + "<torznab:attr name=\"seeders\" value=\"" + QByteArray::number(n % 500) + "\" />\n"
               + "<torznab:attr name=\"grabs\" value=\"" + QByteArray::number(n % 9000) + "\" />\n"
               + "<torznab:attr name=\"peers\" value=\"" + QByteArray::number(n % 500 + n % 37) + "\" />\n"
               + "<torznab:attr name=\"infohash\" value=\"" + hash + "\" />\n"
               + "<torznab:attr name=\"magneturl\" value=\"magnet:?xt=urn:btih:" + hash + "&amp;dn=Release." + id
               + "&amp;tr=udp%3A%2F%2F127.0.0.1%3A6969%2Fannounce\" />\n"
               + "<torznab:attr name=\"downloadvolumefactor\" value=\"0\" />\n"
               + "<torznab:attr name=\"uploadvolumefactor\" value=\"1\" />\n</item>\n";
    }
    doc += "</channel>\n</rss>\n";
    return doc;
}

struct ParseFigures {
    double megabytes = 0;
    qsizetype items = 0;
    double wallMBps = 0;
    double cpuMBps = 0;
};

ParseFigures measureParse()
{
    const QByteArray doc = torznabDocument();
    ParseFigures figures;
    figures.megabytes = static_cast<double>(doc.size()) / 1e6;
    std::vector<double> cpuRates;
    std::vector<double> wallRates;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        // Parses the whole document on every run. items keeps the count from the last run.
        const QList<FeedItem> parsed = FeedParser::parse(doc, QStringLiteral("bench"), QStringLiteral("Bench"));
        const double cpu = threadCpuSeconds() - cpuStart;
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        figures.items = parsed.size();
        // Rates are MB per second of CPU and of wall time. The medians are taken separately, so
        // the two figures can come from different runs.
        cpuRates.push_back(figures.megabytes / cpu);
        wallRates.push_back(figures.megabytes / seconds);
    }
    figures.wallMBps = median(wallRates);
    figures.cpuMBps = median(cpuRates);
    return figures;
}

// --- the aggregator over the scripted engine

// A torrent controller over the scripted engine and an aggregator with its
// timers off, both on a store in a temporary folder, with these providers
// already stored.
struct Aggregation {
    explicit Aggregation(const QList<TorrentProvider>& providers)
    {
        SettingsStoreOptions options;
        options.dir = dir.path();
        options.credentials = std::make_shared<MemoryCredentialStore>();
        // The store is opened and the providers saved before the aggregator's init, so init finds
        // all of them already stored.
        store = hl::waitFor(SettingsStore::open(options));
        ProviderList list;
        for (const TorrentProvider& provider : providers)
            list.providers.append(provider.toJson());
        hl::waitFor(store->saveProviders(list));
        AppSettings initial;
        initial.defaultSavePath = dir.path();
        settings = std::make_unique<SettingsController>(*store, initial);
        // Both clocks read the member now through this. Changing aggregation.now moves the time
        // for both controllers.
        torrents = std::make_unique<TorrentController>(engine, *settings, *store, [this] { return now; });
        hl::waitFor(torrents->init());
        AggregatorOptions aggregatorOptions;
        aggregatorOptions.clock = [this] { return now; };
        // With timers off, refreshes happen only when the benchmark calls takeRefresh or
        // refreshAll.
        aggregatorOptions.startTimers = false;
        aggregator = std::make_unique<AggregatorController>(*settings, *store, *torrents, aggregatorOptions);
        hl::waitFor(aggregator->init());
    }

    ~Aggregation()
    {
        // The aggregator is disposed of before the torrent controller it was built on.
        aggregator->dispose();
        torrents->dispose();
        QElapsedTimer waited;
        waited.start();
        // Runs events until the store's writer goes idle, or for at most 10 s. After that, one
        // more pass delivers what is left. The members are destroyed afterwards in reverse order,
        // so dir, declared first, is removed last.
        while (store->writer().isWriting() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }

    // The pointers are not owned. They stay valid only while this Aggregation lives.
    UiContext context() const
    {
        UiContext context;
        context.torrents = torrents.get();
        context.settings = settings.get();
        context.aggregator = aggregator.get();
        return context;
    }

    QTemporaryDir dir;
    QDateTime now{QDate(2024, 4, 20), QTime(12, 0)};
    test::ScriptedEngine engine;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<SettingsController> settings;
    std::unique_ptr<TorrentController> torrents;
    std::unique_ptr<AggregatorController> aggregator;
};

TorrentProvider providerAt(int p, const QString& url = {})
{
    TorrentProvider provider;
    provider.id = QStringLiteral("provider%1").arg(p);
    provider.name = QStringLiteral("Indexer %1").arg(p);
    provider.kind = ProviderKind::torznab;
    // Without a URL, the address points at port 9 on the local machine. The merge measurement
    // never fetches it, because it hands results in through takeRefresh.
    provider.url = url.isEmpty() ? QStringLiteral("http://127.0.0.1:9/") + provider.id : url;
    provider.apiKey = QStringLiteral("0123456789abcdef");
    return provider;
}

// Which torrent the n-th item of provider p lists: every fifth comes from a
// shared pool that each torrent of appears on two or three providers; one
// in twenty carries no hash (merged by title).
int torrentOf(int p, int n)
{
    // Shared items come from 400 torrents numbered from 1,000,000. For example, p = 0 and n = 5
    // give 1,000,001, while p = 1 and n = 5 give 1,000,038.
    if (n % 5 == 0)
        return 1000000 + (n / 5 + p * 37) % 400;
    // Otherwise the torrent belongs to this provider alone. For example, p = 2 and n = 3 give
    // 1003.
    return p * kItemsPerProvider + n;
}

QList<FeedItem> providerItems(const TorrentProvider& provider, int p, const QDateTime& now)
{
    QList<FeedItem> items;
    items.reserve(kItemsPerProvider);
    for (int n = 0; n < kItemsPerProvider; ++n) {
        const int t = torrentOf(p, n);
        FeedItem item;
        item.providerId = provider.id;
        item.providerName = provider.name;
        item.title = QStringLiteral("Some.Linux.Distribution.%1.2024.x86_64.DVD-ISO").arg(t);
        // Torrents with t % 20 equal to 7 get no hash or magnet link.
        if (t % 20 != 7) {
            item.infoHash = QString::fromLatin1(hexHash(t));
            item.magnet = QStringLiteral("magnet:?xt=urn:btih:") + item.infoHash;
        }
        item.link = QStringLiteral("http://127.0.0.1:9117/dl/%1/?file=Release.%2").arg(provider.id).arg(t);
        item.size = 700000000LL + 7919LL * t;
        item.seeders = (t * 7 + p) % 500;
        item.leechers = t % 90;
        // Shared torrents carry the same date everywhere; one in ten is undated.
        if (t % 10 != 3)
            item.published = now.addSecs(-static_cast<qint64>((t * 7919) % (30 * 86400)));
        item.category = QStringLiteral("4000");
        items.append(std::move(item));
    }
    return items;
}

// Runs the event loop until the widget has received a paint event and that
// turn of the loop has finished painting it.
void waitUntilPainted(QWidget* widget)
{
    struct PaintSpy : QObject {
        bool painted = false;
        // Returns false so the paint event still reaches the widget. The spy only records that the
        // event arrived.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    } spy;
    widget->installEventFilter(&spy);
    QElapsedTimer waited;
    waited.start();
    // The flag is checked only after processEvents has returned, so the paint that set it has
    // finished. The wait gives up after 30 s.
    while (!spy.painted && waited.elapsed() < 30000)
        QCoreApplication::processEvents();
    widget->removeEventFilter(&spy);
}

struct MergeFigures {
    qsizetype inputItems = 0;
    qsizetype mergedItems = 0;
    double feedMs = 0;
    double shownMs = 0;
    int paintedRows = 0;
};

MergeFigures measureMerge()
{
    QList<TorrentProvider> providers;
    for (int p = 0; p < kProviders; ++p)
        providers.append(providerAt(p));
    Aggregation aggregation(providers);
    MergeFigures figures;
    // Twenty providers with 500 items each give 10,000 input items, with overlaps through the
    // shared pool.
    for (int p = 0; p < kProviders; ++p) {
        FetchResult result;
        result.items = providerItems(providers[p], p, aggregation.now);
        result.check = successfulCheck(result.items, 300, aggregation.now);
        figures.inputItems += result.items.size();
        hl::waitFor(aggregation.aggregator->takeRefresh(providers[p].id, std::move(result)));
    }

    std::vector<double> feedTimes;
    std::vector<double> shownTimes;
    for (int run = 0; run < kRuns; ++run) {
        // A fresh refresh of one provider, as after each scheduled check:
        // the aggregator keeps its merged feed only until the items change.
        FetchResult again;
        again.items = providerItems(providers[0], 0, aggregation.now);
        again.check = successfulCheck(again.items, 300, aggregation.now);
        // The same 500 items are fed again for provider 0, which discards the aggregator's merged
        // feed so feed() has to merge again.
        hl::waitFor(aggregation.aggregator->takeRefresh(providers[0].id, std::move(again)));
        // Delivers the notifications from that refresh before timing starts.
        QCoreApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        const QList<FeedItem> merged = aggregation.aggregator->feed();
        feedTimes.push_back(millisSince(timer));
        figures.mergedItems = merged.size();

        // Merge, sort and show: the view takes the merged feed and paints.
        auto view = std::make_unique<FeedView>(aggregation.context(), std::nullopt);
        view->resize(1320, 700);
        view->show();
        waitUntilPainted(view->table()->table()->viewport());
        shownTimes.push_back(millisSince(timer));
        // Taken from the table's most recent paint.
        figures.paintedRows = view->table()->table()->lastPaintedRowCount();
        view.reset();
        // Processes the view's teardown before the next run, so it does not fall into that run's
        // time.
        QCoreApplication::processEvents();
    }
    figures.feedMs = median(feedTimes);
    figures.shownMs = median(shownTimes);
    return figures;
}

// --- refreshes against a server on its own thread

// A Torznab answer of an indexer: ~500 items of about half a kilobyte, the
// fields a Jackett or Prowlarr indexer sends for each.
QByteArray indexerDocument(int p)
{
    // A shorter item than the parse document's: no description, categories or comments, and only
    // three torznab attributes. The torrents are the same ones the merge measurement lists.
    QByteArray doc = torznabHead("Indexer " + QByteArray::number(p));
    doc.reserve(300 * 1000);
    for (int n = 0; n < kItemsPerProvider; ++n) {
        const int t = torrentOf(p, n);
        const QByteArray id = QByteArray::number(t);
        const QByteArray hash = hexHash(t);
        const QByteArray size = QByteArray::number(700000000LL + 7919LL * t);
        const QByteArray url = "http://127.0.0.1:9117/dl/" + id + "/?file=Release." + id;
        doc += "<item>\n<title>Some.Linux.Distribution." + id + ".2024.x86_64.DVD-ISO</title>\n<guid>" + url
               + "</guid>\n<pubDate>Sat, " + QByteArray::number(1 + t % 19)
               + " Apr 2024 15:02:11 +0000</pubDate>\n<size>" + size + "</size>\n<link>" + url
               + "</link>\n<enclosure url=\"" + url + "\" length=\"" + size
               + "\" type=\"application/x-bittorrent\" />\n"
                 "<torznab:attr name=\"seeders\" value=\""
               + QByteArray::number((t * 7 + p) % 500) + "\" />\n<torznab:attr name=\"peers\" value=\""
               + QByteArray::number((t * 7 + p) % 500 + t % 90) + "\" />\n<torznab:attr name=\"infohash\" value=\""
               + hash + "\" />\n</item>\n";
    }
    doc += "</channel>\n</rss>\n";
    return doc;
}

// Serves /indexers/<n>/... with the n-th document from a thread of its own,
// so the server never waits for the UI thread being measured. Every answer
// closes its connection.
class IndexerServer : public QThread {
public:
    explicit IndexerServer(QList<QByteArray> documents) : m_documents(std::move(documents))
    {
        // Blocks until run() has tried to listen. port() is therefore set right after
        // construction, or stays 0 if listening failed.
        start();
        m_ready.acquire();
    }

    ~IndexerServer() override
    {
        // quit ends run()'s event loop, and wait joins the thread before the documents are
        // destroyed.
        quit();
        wait();
    }

    quint16 port() const { return m_port.load(); }

protected:
    void run() override
    {
        QTcpServer server;
        // Port 0 lets the operating system choose a free port. The atomic lets the constructing
        // thread read it.
        if (server.listen(QHostAddress::LocalHost, 0))
            m_port = server.serverPort();
        m_ready.release();
        QObject::connect(&server, &QTcpServer::newConnection, [this, &server] {
            // Drains every connection that is waiting, since one signal can stand for several.
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
        exec();
    }

private:
    void serve(QTcpSocket* socket)
    {
        struct Request {
            QByteArray head;
            bool answered = false;
        };
        // Shared by the readyRead handler across calls, so the head of a request can build up over
        // several reads.
        auto request = std::make_shared<Request>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            if (request->answered)
                return;
            request->head.append(socket->readAll());
            // Waits for the blank line that ends the headers. A head larger than 64 KiB with no
            // end in sight aborts the connection.
            if (!request->head.contains("\r\n\r\n")) {
                if (request->head.size() > 64 * 1024)
                    socket->abort();
                return;
            }
            static const QRegularExpression indexer(QStringLiteral("^GET /indexers/(\\d+)/"));
            // Only the first 256 bytes are matched. For example, "GET
            // /indexers/3/results/torznab?..." yields 3.
            const QRegularExpressionMatch match = indexer.match(QString::fromLatin1(request->head.left(256)));
            const int n = match.hasMatch() ? match.captured(1).toInt() : -1;
            // Marked before writing, so any later readyRead on this socket is ignored.
            request->answered = true;
            // An unknown or out-of-range index gets an empty 404.
            if (n < 0 || n >= m_documents.size()) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            } else {
                const QByteArray& body = m_documents[n];
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml; charset=utf-8\r\n"
                              "Content-Length: "
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
                socket->write(body);
            }
            // Bytes already written are sent before the socket closes. Its disconnected signal
            // then deletes it.
            socket->disconnectFromHost();
        });
    }

    QList<QByteArray> m_documents;
    QSemaphore m_ready;
    // Written on the server thread and read on the caller's.
    std::atomic<quint16> m_port{0};
};

struct StallFigures {
    double documentKB = 0;
    double idleMs = 0;
    double stallMs = 0;
    double worstMs = 0;
    double refreshAllMs = 0;
    double stallWithViewMs = 0;
    qsizetype items = 0;
    int failed = 0;
};

StallFigures measureStalls()
{
    QList<QByteArray> documents;
    qsizetype bytes = 0;
    for (int p = 0; p < kProviders; ++p) {
        documents.append(indexerDocument(p));
        bytes += documents.last().size();
    }
    IndexerServer server(documents);
    QList<TorrentProvider> providers;
    for (int p = 0; p < kProviders; ++p)
        providers.append(
            providerAt(p, QStringLiteral("http://127.0.0.1:%1/indexers/%2/results/torznab").arg(server.port()).arg(p)));
    Aggregation aggregation(providers);

    StallFigures figures;
    // The average document size in KB over the 20 providers.
    figures.documentKB = static_cast<double>(bytes) / kProviders / 1000.0;
    StallMeter meter;
    meter.start();
    // Three hundred idle milliseconds give a baseline for the longest gap between the meter's
    // ticks.
    spinFor(300);
    figures.idleMs = meter.longestMs();

    std::vector<double> stalls;
    std::vector<double> durations;
    const auto refreshRound = [&] {
        // Fifty idle milliseconds let the previous round's work end. resetLongest then starts the
        // measured gap from this moment.
        spinFor(50);
        meter.resetLongest();
        QElapsedTimer timer;
        timer.start();
        hl::waitFor(aggregation.aggregator->refreshAll());
        durations.push_back(millisSince(timer));
        stalls.push_back(meter.longestMs());
    };
    for (int round = 0; round < kStallRounds; ++round)
        refreshRound();
    figures.stallMs = median(stalls);
    // The worst single round, not the median.
    figures.worstMs = *std::max_element(stalls.begin(), stalls.end());
    figures.refreshAllMs = median(durations);

    // The same with the all-feeds view on screen, which rebuilds after the
    // notifications of each finished refresh.
    stalls.clear();
    {
        // Shown and painted before the rounds start, and destroyed at the end of this block,
        // before the meter stops.
        FeedView view(aggregation.context(), std::nullopt);
        view.resize(1320, 700);
        view.show();
        waitUntilPainted(view.table()->table()->viewport());
        for (int round = 0; round < kStallRounds; ++round)
            refreshRound();
    }
    meter.stop();
    figures.stallWithViewMs = median(stalls);
    // A provider counts as failed if it has no last check or its last check was not ok. The error
    // text, if any, goes to stderr.
    for (const TorrentProvider& provider : providers) {
        figures.items += aggregation.aggregator->itemCount(provider.id);
        const std::optional<ProviderCheck> last = aggregation.aggregator->health(provider.id).last();
        if (!last || !last->ok) {
            ++figures.failed;
            if (last && last->error)
                std::fprintf(stderr, "%s: %s\n", qPrintable(provider.name), qPrintable(*last->error));
        }
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used only when the caller has not chosen one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const ParseFigures parse = measureParse();
    std::printf("document_MB: %.1f\n", parse.megabytes);
    std::printf("items: %lld\n", static_cast<long long>(parse.items));
    std::printf("runs: %d\n", kRuns);
    std::printf("parse_wall_MBps: %.1f\n", parse.wallMBps);
    std::printf("parse_MBps: %.1f\n", parse.cpuMBps);
    std::fflush(stdout);

    const MergeFigures merge = measureMerge();
    std::printf("merge_input_items: %lld\n", static_cast<long long>(merge.inputItems));
    std::printf("merge_output_items: %lld\n", static_cast<long long>(merge.mergedItems));
    std::printf("merge_feed_ms: %.1f\n", merge.feedMs);
    std::printf("merge_painted_rows: %d\n", merge.paintedRows);
    std::printf("merge_ms: %.1f\n", merge.shownMs);
    std::fflush(stdout);

    const StallFigures stall = measureStalls();
    std::printf("stall_providers: %d\n", kProviders);
    std::printf("stall_document_KB: %.0f\n", stall.documentKB);
    std::printf("stall_items: %lld\n", static_cast<long long>(stall.items));
    std::printf("stall_failed_providers: %d\n", stall.failed);
    std::printf("stall_rounds: %d\n", kStallRounds);
    std::printf("idle_gap_ms_max: %.1f\n", stall.idleMs);
    std::printf("refresh_all_ms: %.1f\n", stall.refreshAllMs);
    std::printf("stall_ms_worst: %.1f\n", stall.worstMs);
    std::printf("stall_ms_max_with_view: %.1f\n", stall.stallWithViewMs);
    std::printf("stall_ms_max: %.1f\n", stall.stallMs);
    // Fails if parsing yields no items, merging yields nothing, or any provider's last refresh
    // failed.
    return parse.items > 0 && merge.mergedItems > 0 && stall.failed == 0 ? 0 : 1;
}
