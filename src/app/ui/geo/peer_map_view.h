#pragma once

#include "app/ui/geo/peer_group.h"
#include "app/ui/geo/world_data.h"
#include "app/ui/geo/world_map.h"
#include "app/ui/ui_context.h"
#include "engine/engine_models.h"

#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;

namespace hl {

class GlobeView;
class HoverCard;
class LocationList;
class PeerMapCanvas;
class PeerMapZoomControls;
class TrafficBoard;

// Where one torrent's connected peers are: grouped by country or city, as
// bubbles on a flat map or a globe with arcs from the user's own place, with
// a list of the places, a card for the highlighted one and a board of the
// countries that exchanged the most data. Redraws whenever the peers, the
// GeoIP service or the settings change. The 2D/3D and Country/City choices
// hold for every map for the rest of the run.
class PeerMapView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolbarHeight = 34;
    static constexpr int kFlowPeriodMs = 2400;
    static constexpr int kOverlayMargin = 10;

    PeerMapView(UiContext context, QString infoHash, QWidget* parent = nullptr);
    ~PeerMapView() override;

    void setPeers(const QList<PeerEntry>& peers);

    static MapMode mode();
    static MapLevel level();
    void setMode(MapMode mode);
    void setLevel(MapLevel level);
    // Back to the first choices (tests).
    static void resetChoices();

    // The view's parts and what they show (tests, benchmarks).
    const QList<PeerGroup>& groups() const { return m_groups; }
    const QString& highlighted() const { return m_highlighted; }
    void setHighlighted(const QString& key);
    void focusGroup(const QString& key);
    void resetZoom();
    QString summaryText() const;
    // The centred notice over the map ("Locating peers…"), empty when none.
    QString noticeText() const;
    QString worldErrorText() const;
    bool isLoadingWorld() const;
    bool isOffNoticeShown() const;
    bool isFlowRunning() const;
    QPushButton* openPreferencesButton() const { return m_openPreferences; }
    QToolButton* modeButton(MapMode mode) const;
    QToolButton* levelButton(MapLevel level) const;
    QToolButton* resetZoomButton() const { return m_resetZoom; }
    PeerMapCanvas* canvas() const { return m_canvas; }
    GlobeView* globe() const { return m_globe; }
    LocationList* locationList() const { return m_list; }
    HoverCard* hoverCard() const { return m_card; }
    TrafficBoard* trafficBoard() const { return m_board; }
    PeerMapZoomControls* zoomControls() const { return m_zoomControls; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildToolbar();
    QWidget* buildOffNotice();
    QWidget* buildMapArea();
    void takeWorld(const WorldLoadResult& result);
    void scheduleRebuild();
    void rebuild();
    void showMapContent();
    void placeOverlays();
    void updateOverlays();
    void updateFlow();
    void applyColors();

    UiContext m_context;
    QString m_hash;
    QList<PeerEntry> m_peers;
    QList<PeerGroup> m_groups;
    QHash<QString, double> m_shares;
    QString m_highlighted;
    std::optional<WorldLoadResult> m_world;
    QFutureWatcher<WorldLoadResult> m_worldWatcher;
    bool m_rebuildQueued = false;
    bool m_stale = true;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_mapPage = nullptr;
    QWidget* m_offPage = nullptr;
    QPushButton* m_openPreferences = nullptr;
    QToolButton* m_modeButtons[2] = {nullptr, nullptr};
    QToolButton* m_levelButtons[2] = {nullptr, nullptr};
    QToolButton* m_resetZoom = nullptr;
    QLabel* m_summary = nullptr;
    QString m_summaryText;

    QWidget* m_area = nullptr;
    PeerMapCanvas* m_canvas = nullptr;
    GlobeView* m_globe = nullptr;
    QProgressBar* m_loading = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_notice = nullptr;
    HoverCard* m_card = nullptr;
    TrafficBoard* m_board = nullptr;
    PeerMapZoomControls* m_zoomControls = nullptr;
    QWidget* m_globeControls = nullptr;
    QFrame* m_divider = nullptr;
    LocationList* m_list = nullptr;
    QVariantAnimation* m_flow = nullptr;
};

} // namespace hl
