#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>

class QPainter;

namespace hl {

// Filled discs drawn once each, antialiased, and then copied wherever they
// are wanted: many times quicker than filling hundreds of ellipses a frame.
// A disc lands on whole device pixels and its radius on a quarter pixel, so
// they suit frames drawn while the view moves.
class GlobeDiscStamps {
public:
    void draw(QPainter& painter, const QPointF& centre, double radius, const QColor& colour);

private:
    struct Stamp {
        QImage image;
        QPointF offset; // from the centre to the image's top left, in logical pixels
    };
    const Stamp& stamp(double radius, const QColor& colour, qreal ratio);

    QHash<quint64, Stamp> m_stamps;
};

} // namespace hl
