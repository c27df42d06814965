// Geography on the UI thread: the figures of the peer map's drawings.
#include "app/ui/geo/globe_view.h"
#include "app/ui/geo/peer_map_canvas.h"
#include "app/ui/geo/world_data.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace hl;

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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
    std::printf("globe_frame_ms: %.3f\n", globeFrameMs());
    std::printf("map_paint_ms: %.3f\n", mapPaintMs());
    return 0;
}
