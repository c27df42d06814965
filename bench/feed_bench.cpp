// Parsing a large Torznab search result, shaped like an aggregate indexer's
// answer: RSS items with enclosures, a description, several categories and
// a dozen torznab:attr elements each.
#include "services/feed_parser.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace hl;

namespace {

constexpr qsizetype kTargetBytes = 24 * 1000 * 1000;
constexpr int kRuns = 7;

// CPU time of this thread: the parser's own work, less sensitive than wall
// time to other programs on a shared machine.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray hexHash(int n)
{
    return QByteArray::number(0x9e3779b1u * static_cast<unsigned>(n + 1), 16).rightJustified(8, '0').repeated(5);
}

QByteArray torznabDocument()
{
    QByteArray doc;
    doc.reserve(kTargetBytes + 4096);
    doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<rss version=\"2.0\" xmlns:atom=\"http://www.w3.org/2005/Atom\" "
           "xmlns:torznab=\"http://torznab.com/schemas/2015/feed\">\n<channel>\n"
           "<atom:link href=\"http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api\" rel=\"self\" "
           "type=\"application/rss+xml\" />\n"
           "<title>AggregateSearch</title>\n<description>Search results</description>\n"
           "<link>http://127.0.0.1:9117/</link>\n<language>en-US</language>\n";
    for (int n = 0; doc.size() < kTargetBytes; ++n) {
        const QByteArray id = QByteArray::number(n);
        const QByteArray hash = hexHash(n);
        const QByteArray size = QByteArray::number(700000000LL + 7919LL * n);
        const QByteArray url = "http://127.0.0.1:9117/dl/indexer" + QByteArray::number(n % 17)
                               + "/?jackett_apikey=0123456789abcdef&amp;path=Q2ZESjhB" + id + "&amp;file=Release." + id;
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray doc = torznabDocument();

    const double megabytes = static_cast<double>(doc.size()) / 1e6;
    std::vector<double> cpuRates;
    std::vector<double> wallRates;
    qsizetype items = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        const QList<FeedItem> parsed = FeedParser::parse(doc, QStringLiteral("bench"), QStringLiteral("Bench"));
        const double cpu = threadCpuSeconds() - cpuStart;
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        items = parsed.size();
        cpuRates.push_back(megabytes / cpu);
        wallRates.push_back(megabytes / seconds);
    }

    std::printf("document_MB: %.1f\n", megabytes);
    std::printf("items: %lld\n", static_cast<long long>(items));
    std::printf("runs: %d\n", kRuns);
    std::printf("parse_wall_MBps: %.1f\n", median(wallRates));
    std::printf("parse_MBps: %.1f\n", median(cpuRates));
    return items > 0 ? 0 : 1;
}
