// Geography on the UI thread: the figures of the peer map's drawings.
#include "bench_support.h"
#include "app/geo_setup.h"
#include "app/ui/geo/globe_view.h"
#include "app/ui/geo/peer_map_canvas.h"
#include "app/ui/geo/world_data.h"
#include "services/geoip/geoip_cache_file.h"
#include "services/geoip/geoip_service.h"
#include "services/geoip/ip_address.h"
#include "utils/wait_for.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace hl;

using hl::bench::median;

namespace {

// 500 groups of two peers each, spread over the world, with traffic that
// differs from group to group.
QList<PeerGroup> benchGroups()
{
    QList<PeerGroup> groups;
    for (int i = 0; i < 500; ++i) {
        PeerGroup group;
        group.key = QStringLiteral("C%1|Place %1").arg(i);
        group.label = QStringLiteral("Place %1").arg(i);
        group.countryCode = QStringLiteral("C%1").arg(i % 10);
        const double lon = std::fmod(i * 47.3, 360.0) - 180.0;
        const double lat = std::fmod(i * 29.1, 140.0) - 70.0;
        for (int p = 0; p < 2; ++p) {
            PeerEntry peer;
            peer.ip = QStringLiteral("10.%1.%2.%3").arg(i / 250).arg(i % 250).arg(p + 1);
            peer.downSpeed = (i % 3) * 1000 * (p + 1);
            peer.upSpeed = (i % 5 == 0) ? 5000 : 0;
            group.peers.append(peer);
            group.lonSum += lon;
            group.latSum += lat;
        }
        groups.append(group);
    }
    return groups;
}

// The median time of a frame of the globe at 1100 × 700 while the dots flow:
// the peer map hands over new inputs and the globe repaints.
double globeFrameMs()
{
    const WorldLoadResult world = WorldData::load().result();
    if (!world.ok()) {
        std::fprintf(stderr, "world data: %s\n", qPrintable(world.error));
        return -1.0;
    }
    GlobeInputs inputs;
    inputs.shapes = world.shapes;
    inputs.groups = benchGroups();
    GeoLocation home;
    home.countryCode = QStringLiteral("DE");
    home.lon = 13.4;
    home.lat = 52.5;
    inputs.selfLocation = home;
    for (const CountryShape& shape : *world.shapes) {
        if (!shape.iso.isEmpty() && qHash(shape.iso) % 4 == 0)
            inputs.shares.insert(shape.iso, double(qHash(shape.iso) % 100) / 100.0);
    }
    inputs.connected = 1000;
    inputs.land = QColor(0xDD, 0xE3, 0xEA);
    inputs.sea = QColor(0xF3, 0xF6, 0xF9);

    GlobeView::forgetSavedViewPoint();
    GlobeView view;
    view.resize(1100, 700);
    view.setInputs(inputs);
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&target); // the first frame builds what later frames reuse

    constexpr int kFrames = 200;
    std::vector<double> times;
    times.reserve(kFrames);
    for (int frame = 0; frame < kFrames; ++frame) {
        inputs.flow = std::fmod(frame / 144.0, 1.0);
        QElapsedTimer timer;
        timer.start();
        view.setInputs(inputs);
        view.render(&target);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// The median frame of the globe at 1100 × 700 while it turns: the pointer
// drags it a few pixels each frame, so the view point changes every time.
double globeTurnFrameMs()
{
    const WorldLoadResult world = WorldData::load().result();
    if (!world.ok())
        return -1.0;
    GlobeInputs inputs;
    inputs.shapes = world.shapes;
    inputs.groups = benchGroups();
    GeoLocation home;
    home.countryCode = QStringLiteral("DE");
    home.lon = 13.4;
    home.lat = 52.5;
    inputs.selfLocation = home;
    for (const CountryShape& shape : *world.shapes) {
        if (!shape.iso.isEmpty() && qHash(shape.iso) % 4 == 0)
            inputs.shares.insert(shape.iso, double(qHash(shape.iso) % 100) / 100.0);
    }
    inputs.connected = 1000;
    inputs.land = QColor(0xDD, 0xE3, 0xEA);
    inputs.sea = QColor(0xF3, 0xF6, 0xF9);

    GlobeView::forgetSavedViewPoint();
    GlobeView view;
    view.resize(1100, 700);
    view.setInputs(inputs);
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&target);

    auto send = [&view](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    };
    QPointF pointer(550, 350);
    send(QEvent::MouseButtonPress, pointer, Qt::LeftButton, Qt::LeftButton);

    constexpr int kFrames = 200;
    std::vector<double> times;
    times.reserve(kFrames);
    for (int frame = 0; frame < kFrames; ++frame) {
        // Back and forth, a little up and down, as a hand would.
        pointer += QPointF(frame % 100 < 50 ? 4.0 : -4.0, frame % 40 < 20 ? 1.0 : -1.0);
        inputs.flow = std::fmod(frame / 144.0, 1.0);
        QElapsedTimer timer;
        timer.start();
        send(QEvent::MouseMove, pointer, Qt::NoButton, Qt::LeftButton);
        view.setInputs(inputs);
        view.render(&target);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    send(QEvent::MouseButtonRelease, pointer, Qt::LeftButton, Qt::NoButton);
    return median(times);
}

// Distinct public IPv4 addresses spread over the whole address space, as text.
QList<QString> spreadAddresses(int count)
{
    QList<QString> addresses;
    addresses.reserve(count);
    std::uint32_t value = 0x9E3779B9u;
    while (addresses.size() < count) {
        value = value * 1664525u + 1013904223u;
        const QString text = QStringLiteral("%1.%2.%3.%4")
                                 .arg(value >> 24)
                                 .arg((value >> 16) & 0xFF)
                                 .arg((value >> 8) & 0xFF)
                                 .arg(value & 0xFF);
        if (!ip_rules::isPrivate(text))
            addresses.append(text);
    }
    return addresses;
}

// Lookups per second over the addresses, the best of a few rounds of at
// least two million each.
template <typename Lookup>
double lookupsPerSecond(const QList<QString>& addresses, Lookup lookup)
{
    constexpr int kRounds = 5;
    constexpr qsizetype kPerRound = 2'000'000;
    double best = 0.0;
    std::size_t found = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (qsizetype i = 0; i < kPerRound; ++i)
            found += lookup(addresses[i % addresses.size()]) ? 1 : 0;
        best = std::max(best, double(kPerRound) / (double(timer.nsecsElapsed()) / 1e9));
    }
    if (found == 0)
        std::fprintf(stderr, "lookups: nothing found\n");
    return best;
}

// GeoIP service lookups answered from the answers it keeps (the online
// source's cache, read from its file).
double cachedLookupsPerSecond()
{
    QTemporaryDir directory;
    if (!directory.isValid())
        return -1.0;
    const QList<QString> addresses = spreadAddresses(10000);
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    GeoCache cache;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        GeoLocation place;
        place.countryCode = QStringLiteral("C%1").arg(i % 100);
        place.country = QStringLiteral("Country %1").arg(i % 100);
        place.city = QStringLiteral("City %1").arg(i);
        place.lat = double(i % 180) - 90.0;
        place.lon = double(i % 360) - 180.0;
        cache.insert(addresses[i], CachedPlace{place, now});
    }
    QFile file(directory.filePath(QLatin1String(geoip_cache_file::kFileName)));
    if (!file.open(QIODevice::WriteOnly) || file.write(geoip_cache_file::encode(cache)) < 0)
        return -1.0;
    file.close();

    GeoIpOptions options;
    options.startTimers = false;
    options.source = GeoSourceKind::online;
    GeoIpService service(directory.path(), options);
    waitFor(service.load());
    if (service.cache().size() != addresses.size()) {
        std::fprintf(stderr, "cached lookups: the cache holds %lld entries\n", qlonglong(service.cache().size()));
        return -1.0;
    }
    return lookupsPerSecond(addresses, [&service](const QString& ip) { return service.lookup(ip).has_value(); });
}

// GeoIP service lookups answered by the shipped offline database, for
// addresses spread over the whole address space.
double offlineLookupsPerSecond()
{
    const QString database = geo_setup::bundledDatabase();
    if (database.isEmpty()) {
        std::fprintf(stderr, "offline lookups: the bundled database is missing\n");
        return -1.0;
    }
    QTemporaryDir directory;
    GeoIpOptions options;
    options.startTimers = false;
    options.source = GeoSourceKind::offline;
    options.databasePath = database;
    GeoIpService service(directory.path(), options);
    if (!service.sourceError().isEmpty()) {
        std::fprintf(stderr, "offline lookups: %s\n", qPrintable(service.sourceError()));
        return -1.0;
    }
    const QList<QString> addresses = spreadAddresses(65536);
    return lookupsPerSecond(addresses, [&service](const QString& ip) { return service.lookup(ip).has_value(); });
}

// The median paint time of the flat peer map at 1100 × 700 with 500 groups
// and 1,000 peers, arcs and flowing dots included.
double mapPaintMs()
{
    const WorldLoadResult world = WorldData::load().result();
    if (!world.ok())
        return -1.0;
    QHash<QString, double> shares;
    for (const CountryShape& shape : *world.shapes)
        if (!shape.iso.isEmpty() && qHash(shape.iso) % 4 == 0)
            shares.insert(shape.iso, double(qHash(shape.iso) % 100) / 100.0);
    GeoLocation home;
    home.countryCode = QStringLiteral("DE");
    home.lon = 13.4;
    home.lat = 52.5;

    PeerMapCanvas canvas;
    canvas.resize(1100, 700);
    canvas.setShapes(world.shapes);
    canvas.setColors({QColor(0xDD, 0xE3, 0xEA), QColor(0xF3, 0xF6, 0xF9), QColor(0x80, 0x80, 0x80, 150),
                      QColor(0x20, 0x20, 0x20), QColor(0xF4, 0xF5, 0xF7, 217)});
    canvas.setScene(benchGroups(), home, shares, 1000);
    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&target); // the first frame builds the cached land paths

    constexpr int kFrames = 200;
    std::vector<double> times;
    times.reserve(kFrames);
    for (int frame = 0; frame < kFrames; ++frame) {
        QElapsedTimer timer;
        timer.start();
        canvas.setFlow(std::fmod(frame / 144.0, 1.0));
        QPainter painter(&target);
        canvas.paintMap(painter);
        painter.end();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Names given on the command line pick the figures to measure; none measures all.
    const QStringList wanted = app.arguments().mid(1);
    auto measure = [&wanted](const char* name, const char* format, auto figure) {
        if (wanted.isEmpty() || wanted.contains(QLatin1String(name)))
            std::printf(format, name, figure());
    };
    measure("globe_frame_ms", "%s: %.3f\n", globeFrameMs);
    measure("globe_turn_frame_ms", "%s: %.3f\n", globeTurnFrameMs);
    measure("map_paint_ms", "%s: %.3f\n", mapPaintMs);
    measure("cached_lookups_per_s", "%s: %.0f\n", cachedLookupsPerSecond);
    measure("offline_lookups_per_s", "%s: %.0f\n", offlineLookupsPerSecond);
    return 0;
}
