#pragma once

#include "app/ui/geo/peer_group.h"
#include "app/ui/geo/world_map.h"
#include "models/geo_location.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace hl {

// What the peer map hands the globe each time it changes.
struct GlobeInputs {
    CountryShapes shapes;
    QList<PeerGroup> groups; // largest first
    std::optional<GeoLocation> selfLocation;
    QString highlighted; // a group key, empty for none
    QHash<QString, double> shares; // country code → 0 … 1
    double flow = 0.0;   // 0 → 1 every 2.4 s, driven by the peer map
    int connected = 0;   // connected peers
    QColor land;
    QColor sea;
};

// The peer map's 3D mode: an orthographic globe with the graticule, the
// countries, the peer groups as bubbles and great-circle arcs from the
// user's place to each group. Dragging turns it; scroll, pinch and
// double-click zoom. Its view point is kept for the run.
class GlobeView : public QWidget {
    Q_OBJECT
public:
    explicit GlobeView(QWidget* parent = nullptr);
    ~GlobeView() override;

    void setInputs(GlobeInputs inputs);
    const GlobeInputs& inputs() const { return m_inputs; }

    // Animated moves (600 ms, ease-in-out cubic).
    void focusOn(double lon, double lat);
    void zoomBy(double factor);
    void reset();

    double centreLon() const;
    double centreLat() const;
    double zoom() const;
    // While the view point moves, frames are drawn quickly and roughly; a
    // moment after it stops (or when a move ends) the globe is drawn in full.
    bool movingView() const;
    static constexpr int kSettleMs = 120;
    // Forgets the view point kept for the run (tests).
    static void forgetSavedViewPoint();

signals:
    // The group under the pointer changed; empty when none.
    void hovered(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override; // pinch gestures

private:
    struct State;
    GlobeInputs m_inputs;
    std::unique_ptr<State> m_state;
};

} // namespace hl
