#pragma once

#include "app/ui/geo/peer_group.h"
#include "app/ui/geo/peer_map_layer_cache.h"
#include "app/ui/geo/peer_map_network_painter.h"
#include "app/ui/geo/world_map.h"

#include <QColor>
#include <QHash>
#include <QTransform>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace hl {

// The flat map: the land, and the peer groups above it, in a viewer that
// zooms (1× … 14×: scroll, pinch, double-click, keys) and pans. The
// transformation maps the fitted, centred map to the screen; the identity
// shows the whole world.
class PeerMapCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinScale = 1.0;
    static constexpr double kMaxScale = 14.0;
    static constexpr int kZoomAnimationMs = 220;
    static constexpr double kZoomStep = 1.6;
    static constexpr double kFocusScale = 3.5;

    struct Colors {
        QColor land;
        QColor sea;
        QColor border;
        QColor label;
        QColor labelBackground;
    };

    explicit PeerMapCanvas(QWidget* parent = nullptr);

    void setShapes(CountryShapes shapes);
    void setScene(QList<PeerGroup> groups, std::optional<GeoLocation> self, QHash<QString, double> shares,
                  int connected);
    void setHighlighted(const QString& key);
    void setFlow(double flow);
    void setColors(const Colors& colors);

    const QList<PeerGroup>& groups() const { return m_network.groups; }
    const QString& highlighted() const { return m_network.highlighted; }
    const QTransform& viewTransform() const { return m_transform; }
    double scale() const;
    QSizeF mapSize() const;
    QPointF mapOffset() const;
    // Where a geographic point is on the screen, zoom included.
    QPointF screenPoint(double lon, double lat) const;

    void zoomBy(double factor, std::optional<QPointF> focal = std::nullopt);
    void resetZoom();
    // Zooms to at least 3.5× centred on the group.
    void focus(const PeerGroup& group);
    void animateTo(const QTransform& target);
    // Ends a running zoom animation at its target (tests, benchmarks).
    void finishAnimation();

    // The group whose bubble reaches the point (map coordinates), nearest
    // first; empty when none does.
    static QString hitTest(const QPointF& mapPoint, const QList<PeerGroup>& groups, const QSizeF& mapSize,
                           double scale);

    // Draws the sea, the land and the network at the current transformation.
    // All but the flowing dots comes from pictures kept until the data, the
    // colours, the size or the transformation change.
    void paintMap(QPainter& painter) const;
    // How often those pictures were drawn afresh (tests).
    quint64 layerBuilds() const { return m_layers.builds(); }

signals:
    // The group under the pointer changed (empty: none, or the pointer left).
    void hovered(const QString& key);
    void transformChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setTransformNow(const QTransform& transform);
    QTransform clampedPan(const QTransform& transform) const;
    QPointF toMap(const QPointF& screen) const;
    void hoverAt(const QPointF& screen);
    void changed();
    void buildLayers(const PeerMapLayerCache::Key& key) const;

    CountryShapes m_shapes;
    NetworkPaintInputs m_network;
    QHash<QString, double> m_shares;
    Colors m_colors;
    QTransform m_transform;
    QTransform m_tweenFrom;
    QTransform m_tweenTo;
    QVariantAnimation* m_zoom = nullptr;
    std::optional<QPointF> m_dragFrom;
    QString m_hovered;
    quint64 m_generation = 0;
    mutable PeerMapLayerCache m_layers;
};

} // namespace hl
