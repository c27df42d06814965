#pragma once

#include "app/ui/geo/peer_group.h"
#include "models/geo_location.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace hl {

// What the flat map draws above the land: arcs from the user's place to each
// group with dots running along them, the bubbles with their peer counts,
// the labels of the largest groups and the "You" marker. Works in map
// coordinates; sizes are divided by the zoom scale so that they stay the
// same on screen.
struct NetworkPaintInputs {
    QList<PeerGroup> groups; // largest first
    std::optional<GeoLocation> self;
    QString highlighted;
    double flow = 0.0;  // 0 … 1
    double scale = 1.0; // the current zoom
    int connected = 0;
    QColor labelColor;
    QColor labelBackground;
};

void paintNetwork(QPainter& painter, const QSizeF& mapSize, const NetworkPaintInputs& inputs);

// The same in three strata, for callers that keep the still ones as
// pictures: the arcs; the dots that flow along them (all that changes with
// the flow); the bubbles, labels and the "You" marker above them.
void paintNetworkArcs(QPainter& painter, const QSizeF& mapSize, const NetworkPaintInputs& inputs);
void paintNetworkDots(QPainter& painter, const QSizeF& mapSize, const NetworkPaintInputs& inputs);
void paintNetworkMarkers(QPainter& painter, const QSizeF& mapSize, const NetworkPaintInputs& inputs);

// The bubble radius of a group of n peers at zoom 1, without the white rim.
double bubbleRadius(qsizetype peerCount);
// The stagger of a group's dots along its arc (0 … 1), stable per key.
double dotPhase(const QString& key);

} // namespace hl
