/*
 * Hosts the peer map of one torrent hash: a toolbar of mode and level switches, a map area holding
 * either the flat canvas or a lazily created globe with floating overlays, a location list, and a
 * separate page shown when geolocation is off. Peer lists, geolocation answers, settings saves and
 * the world data load all end in rebuild, which regroups peers, refreshes the country rankings and
 * pushes the same groups, shares and highlight into canvas, globe and list. Hovers and clicks from
 * canvas, globe and list converge on setHighlighted, which keeps all of them and the hover card in
 * step. A looping animation feeds its flow value to whichever map is visible and runs only while
 * arcs can be drawn.
 */
#include "app/ui/geo/peer_map_view.h"

#include "app/ui/actions/hl_actions.h"
#include "app/ui/fonts.h"
#include "app/ui/geo/globe_view.h"
#include "app/ui/geo/hover_card.h"
#include "app/ui/geo/location_list.h"
#include "app/ui/geo/peer_grouping.h"
#include "app/ui/geo/peer_map_canvas.h"
#include "app/ui/geo/peer_map_zoom_controls.h"
#include "app/ui/geo/traffic_board.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme.h"
#include "services/geoip/geoip_service.h"
#include "state/country_traffic.h"
#include "state/error_text.h"
#include "state/settings_controller.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace hl {

namespace {

// Shared by every view in the process, so a newly opened map starts with the last mode and level
// chosen; resetChoices restores these defaults.
MapMode s_mode = MapMode::Flat;
MapLevel s_level = MapLevel::Country;

const QColor kUploadOrange(0xF2, 0x8C, 0x28);

// The buttons are only checkable; exclusivity comes from the QButtonGroup each caller adds them
// to.
QToolButton* switchButton(QWidget* parent, const QString& text, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFixedHeight(24);
    return button;
}

// The 14×3 bar shows its colour through the Window role of its palette, which autoFillBackground
// paints.
QWidget* legendItem(QWidget* parent, const QColor& color, const QString& text)
{
    auto* item = new QWidget(parent);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* bar = new QFrame(item);
    bar->setFixedSize(14, 3);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, color);
    bar->setPalette(pal);
    auto* label = new QLabel(text, item);
    label->setFont(fonts::sized(11));
    layout->addWidget(bar);
    layout->addWidget(label);
    return item;
}

// Elides its text to the width it is given.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The full string is kept so each resize elides from it, not from an already shortened text.
    void setFullText(const QString& text)
    {
        m_full = text;
        elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    // A width of 20 lets the toolbar layout squeeze the label below its text width; elide() then
    // shortens the text to fit.
    QSize minimumSizeHint() const override { return QSize(20, QLabel::minimumSizeHint().height()); }

private:
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width()))); }
    QString m_full;
};

} // namespace

PeerMapView::PeerMapView(UiContext context, QString infoHash, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_hash(std::move(infoHash))
{
    setObjectName(QStringLiteral("peerMapView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Page order is map page first, off notice second; rebuild switches between them by widget,
    // not index.
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    m_mapPage = new QWidget(m_pages);
    auto* mapLayout = new QVBoxLayout(m_mapPage);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->setSpacing(0);
    // The toolbar and map area are built before the connects below because those use m_canvas,
    // m_list and the buttons they create.
    mapLayout->addWidget(buildToolbar());
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildMapArea(), 1);
    m_divider = new QFrame(m_mapPage);
    m_divider->setFrameShape(QFrame::VLine);
    m_divider->setFrameShadow(QFrame::Plain);
    body->addWidget(m_divider);
    m_list = new LocationList(m_mapPage);
    body->addWidget(m_list);
    mapLayout->addLayout(body, 1);
    m_pages->addWidget(m_mapPage);
    m_pages->addWidget(buildOffNotice());

    // Loops endlessly from 0 to 1 over one flow period; updateFlow decides when it runs.
    m_flow = new QVariantAnimation(this);
    m_flow->setStartValue(0.0);
    m_flow->setEndValue(1.0);
    m_flow->setDuration(kFlowPeriodMs);
    m_flow->setLoopCount(-1);
    // Only a visible map receives the value, so a hidden canvas or globe is not redrawn every
    // frame.
    connect(m_flow, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double flow = value.toDouble();
        if (m_canvas->isVisible())
            m_canvas->setFlow(flow);
        if (m_globe && m_globe->isVisible()) {
            GlobeInputs inputs = m_globe->inputs();
            inputs.flow = flow;
            m_globe->setInputs(std::move(inputs));
        }
    });

    // An empty key from the list is ignored, so leaving a row keeps the highlight; the canvas's
    // empty key does clear it, since it is connected directly.
    connect(m_list, &LocationList::rowHovered, this, [this](const QString& key) {
        if (!key.isEmpty())
            setHighlighted(key);
    });
    connect(m_list, &LocationList::rowClicked, this, &PeerMapView::focusGroup);
    connect(m_canvas, &PeerMapCanvas::hovered, this, &PeerMapView::setHighlighted);

    if (m_context.geo != nullptr)
        connect(m_context.geo, &GeoIpService::changed, this, &PeerMapView::scheduleRebuild);
    if (m_context.settings != nullptr)
        connect(m_context.settings, &SettingsController::changed, this, &PeerMapView::scheduleRebuild);

    // The watcher is connected before its future is set, so a load finishing right after setFuture
    // still reaches takeWorld.
    connect(&m_worldWatcher, &QFutureWatcher<WorldLoadResult>::finished, this,
            [this] { takeWorld(m_worldWatcher.result()); });
    const QFuture<WorldLoadResult> world = WorldData::load();
    // A load that has already finished is taken at once, showing the map without a frame of the
    // loading bar.
    if (world.isFinished())
        takeWorld(world.result());
    else
        m_worldWatcher.setFuture(world);
    rebuild();
}

// The flow is stopped and the watcher cut off from this view before members go away, so neither a
// frame nor a late load result reaches a view being destroyed.
PeerMapView::~PeerMapView()
{
    m_flow->stop();
    m_worldWatcher.disconnect(this);
}

MapMode PeerMapView::mode()
{
    return s_mode;
}

MapLevel PeerMapView::level()
{
    return s_level;
}

void PeerMapView::resetChoices()
{
    s_mode = MapMode::Flat;
    s_level = MapLevel::Country;
}

QWidget* PeerMapView::buildToolbar()
{
    auto* bar = new QWidget(m_mapPage);
    bar->setObjectName(QStringLiteral("peerMapToolbar"));
    bar->setFixedHeight(kToolbarHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(2);

    // Mode and level buttons are stored by bool index: 0 for Flat or Country, 1 for Globe or City.
    auto* modes = new QButtonGroup(bar);
    for (const MapMode mode : {MapMode::Flat, MapMode::Globe}) {
        QToolButton* button = switchButton(bar, mapModeLabel(mode), mapModeToolTip(mode));
        modes->addButton(button);
        m_modeButtons[mode == MapMode::Globe] = button;
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, mode] { setMode(mode); });
    }
    layout->addSpacing(10);
    auto* levels = new QButtonGroup(bar);
    for (const MapLevel level : {MapLevel::Country, MapLevel::City}) {
        QToolButton* button = switchButton(bar, mapLevelLabel(level), QString());
        levels->addButton(button);
        m_levelButtons[level == MapLevel::City] = button;
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, level] { setLevel(level); });
    }
    // The checked buttons follow the shared choices, so a new view shows the mode and level
    // already in force.
    m_modeButtons[s_mode == MapMode::Globe]->setChecked(true);
    m_levelButtons[s_level == MapLevel::City]->setChecked(true);
    layout->addSpacing(12);

    // rebuild casts m_summary back to ElidingLabel, so this member must keep that type; its
    // stretch of 1 gives it the width the legends leave.
    auto* summary = new ElidingLabel(bar);
    summary->setObjectName(QStringLiteral("peerMapSummary"));
    summary->setFont(fonts::sized(12));
    m_summary = summary;
    layout->addWidget(m_summary, 1);
    layout->addWidget(legendItem(bar, HlColors::download, tr("Downloading from")));
    layout->addSpacing(8);
    layout->addWidget(legendItem(bar, kUploadOrange, tr("Uploading to")));
    layout->addSpacing(8);

    m_resetZoom = new QToolButton(bar);
    m_resetZoom->setObjectName(QStringLiteral("resetZoom"));
    m_resetZoom->setIcon(makeIcon(Icon::renew));
    m_resetZoom->setToolTip(tr("Reset zoom"));
    m_resetZoom->setAutoRaise(true);
    connect(m_resetZoom, &QToolButton::clicked, this, &PeerMapView::resetZoom);
    layout->addWidget(m_resetZoom);
    return bar;
}

QWidget* PeerMapView::buildOffNotice()
{
    m_offPage = new QWidget(m_pages);
    m_offPage->setObjectName(QStringLiteral("geolocationOff"));
    auto* layout = new QVBoxLayout(m_offPage);
    layout->addStretch(1);
    auto* icon = new QLabel(m_offPage);
    icon->setAlignment(Qt::AlignCenter);
    // The pixmap may be high-DPI, so the line's end is given in logical coordinates: pixel size
    // divided by the device pixel ratio, inset 4 from each corner.
    QPixmap pixmap = makeIcon(Icon::globe, secondaryText(palette())).pixmap(40, 40);
    {
        // Crossed out: geolocation is off.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(secondaryText(palette()), 2.5));
        painter.drawLine(QPointF(4, 4), QPointF(pixmap.width() / pixmap.devicePixelRatio() - 4,
                                                pixmap.height() / pixmap.devicePixelRatio() - 4));
    }
    icon->setPixmap(pixmap);
    layout->addWidget(icon);
    auto* title = new QLabel(tr("Peer geolocation is turned off."), m_offPage);
    title->setFont(fonts::sized(14, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* hint = new QLabel(tr("Enable it in Preferences ▸ UI Settings to see where peers are."), m_offPage);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_openPreferences = new QPushButton(tr("Open Preferences"), m_offPage);
    m_openPreferences->setObjectName(QStringLiteral("openPreferences"));
    connect(m_openPreferences, &QPushButton::clicked, this, [this] {
        // The setting lives on the UI Settings page.
        detach(HlActions::preferences(m_context, 1));
    });
    layout->addWidget(m_openPreferences, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return m_offPage;
}

QWidget* PeerMapView::buildMapArea()
{
    // The area has no layout: every child is positioned by placeOverlays, which the event filter
    // calls on each resize.
    m_area = new QWidget(m_mapPage);
    m_area->setObjectName(QStringLiteral("peerMapArea"));
    m_area->installEventFilter(this);
    m_canvas = new PeerMapCanvas(m_area);
    m_loading = new QProgressBar(m_area);
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setFixedSize(160, 6);
    m_error = new QLabel(m_area);
    m_error->setObjectName(QStringLiteral("worldError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_notice = new QLabel(m_area);
    m_notice->setObjectName(QStringLiteral("peerMapNotice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_card = new HoverCard(m_area);
    m_board = new TrafficBoard(m_area);
    m_zoomControls = new PeerMapZoomControls(m_area);
    // One zoom step in and one out cancel, since the factors are reciprocal.
    connect(m_zoomControls, &PeerMapZoomControls::zoomInClicked, this,
            [this] { m_canvas->zoomBy(PeerMapCanvas::kZoomStep); });
    connect(m_zoomControls, &PeerMapZoomControls::zoomOutClicked, this,
            [this] { m_canvas->zoomBy(1.0 / PeerMapCanvas::kZoomStep); });
    connect(m_zoomControls, &PeerMapZoomControls::wholeWorldClicked, this, &PeerMapView::resetZoom);
    // The zoom controls learn the scale from every transform change, including drags, wheel turns
    // and animations.
    connect(m_canvas, &PeerMapCanvas::transformChanged, this,
            [this] { m_zoomControls->setScale(m_canvas->scale()); });

    m_globeControls = new QWidget(m_area);
    m_globeControls->setObjectName(QStringLiteral("globeControls"));
    m_globeControls->setAutoFillBackground(true);
    auto* globeLayout = new QVBoxLayout(m_globeControls);
    globeLayout->setContentsMargins(2, 2, 2, 2);
    globeLayout->setSpacing(0);
    auto globeButton = [this, globeLayout](const QString& text, const QString& tip, auto action) {
        auto* button = new QToolButton(m_globeControls);
        button->setText(text);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        button->setFixedSize(28, 26);
        globeLayout->addWidget(button);
        connect(button, &QToolButton::clicked, this, action);
    };
    // The globe is created lazily, so its buttons do nothing until it exists; 1.6 and 0.625 are
    // reciprocal, matching the flat map's step.
    globeButton(QStringLiteral("+"), tr("Zoom in"), [this] {
        if (m_globe)
            m_globe->zoomBy(1.6);
    });
    globeButton(QStringLiteral("−"), tr("Zoom out"), [this] {
        if (m_globe)
            m_globe->zoomBy(0.625);
    });
    globeButton(QStringLiteral("⟲"), tr("Reset zoom"), [this] { resetZoom(); });
    m_globeControls->adjustSize();
    return m_area;
}

void PeerMapView::takeWorld(const WorldLoadResult& result)
{
    // A failed result is stored too: a set m_world means loading has ended, and ok() tells whether
    // the map can be shown.
    m_world = result;
    if (result.ok())
        m_canvas->setShapes(result.shapes);
    showMapContent();
    // Scheduled rather than run directly, so the globe's shapes and the map content update in one
    // later rebuild.
    scheduleRebuild();
}

void PeerMapView::setPeers(const QList<PeerEntry>& peers)
{
    m_peers = peers;
    // A hidden view only marks itself stale; showEvent rebuilds with the latest peers.
    if (isVisible())
        rebuild();
    else
        m_stale = true;
}

void PeerMapView::setMode(MapMode mode)
{
    s_mode = mode;
    m_modeButtons[mode == MapMode::Globe]->setChecked(true);
    // The highlight is cleared before the switch so no hover card or highlight is carried from one
    // map to the other.
    setHighlighted(QString());
    // showMapContent may create the globe, and the rebuild after it fills the globe's inputs.
    showMapContent();
    rebuild();
}

void PeerMapView::setLevel(MapLevel level)
{
    s_level = level;
    m_levelButtons[level == MapLevel::City]->setChecked(true);
    setHighlighted(QString());
    rebuild();
}

QToolButton* PeerMapView::modeButton(MapMode mode) const
{
    return m_modeButtons[mode == MapMode::Globe];
}

QToolButton* PeerMapView::levelButton(MapLevel level) const
{
    return m_levelButtons[level == MapLevel::City];
}

void PeerMapView::scheduleRebuild()
{
    // Hidden views defer all work to showEvent through the stale flag.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    if (m_rebuildQueued)
        return;
    // Coalesces bursts (an answer batch, a settings save) into one redraw,
    // and keeps a change announced during a redraw from re-entering it.
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_rebuildQueued = false;
        rebuild();
    }, Qt::QueuedConnection);
}

void PeerMapView::rebuild()
{
    m_stale = false;
    GeoIpService* geo = m_context.geo;
    // Without a settings controller geolocation counts as on; the service's enabled flag is
    // brought in line with the setting.
    const bool enabled = m_context.settings == nullptr || m_context.settings->settings().enableGeoIp;
    if (geo != nullptr && geo->enabled() != enabled)
        geo->setEnabled(enabled);
    // With geolocation off only the notice page shows; updateFlow then stops the animation because
    // the map page is no longer current.
    if (!enabled) {
        m_pages->setCurrentWidget(m_offPage);
        updateFlow();
        return;
    }
    m_pages->setCurrentWidget(m_mapPage);

    std::optional<GeoLocation> self;
    if (geo != nullptr) {
        const QSignalBlocker quiet(geo); // a synchronous answer must not re-enter this redraw
        geo->ensureSelf();
        self = geo->selfLocation();
        // Peers are grouped by the shared level, each IP resolved through the service.
        m_groups = groupPeers(m_peers, s_level, [geo](const QString& ip) { return geo->lookup(ip); });
        CountryTracker& tracker = CountryTracker::of(m_hash);
        tracker.update(m_peers, *geo);
        m_board->setRankings(tracker.topSources(), tracker.topLeechers());
        // Self location may change during the lookups while signals are blocked; a changed value
        // then schedules one more rebuild, since its signal was swallowed.
        if (geo->selfLocation() != self)
            scheduleRebuild();
    } else {
        m_groups.clear();
        m_board->setRankings({}, {});
    }
    m_shares = countryShares(m_groups);

    // Connected counts every peer, located only those that ended up in a group, so the two can
    // differ.
    m_summaryText = tr("%1 connected · %2 located").arg(m_peers.size()).arg(locatedPeerCount(m_groups));
    static_cast<ElidingLabel*>(m_summary)->setFullText(m_summaryText);

    // Colours are applied on every rebuild, so a palette change takes effect at the next one.
    applyColors();
    m_canvas->setScene(m_groups, self, m_shares, int(m_peers.size()));
    if (m_globe) {
        GlobeInputs inputs = m_globe->inputs();
        // The globe gets empty shapes until the world has loaded without error.
        inputs.shapes = m_world && m_world->ok() ? m_world->shapes : CountryShapes();
        inputs.groups = m_groups;
        inputs.selfLocation = self;
        inputs.highlighted = m_highlighted;
        inputs.shares = m_shares;
        inputs.connected = int(m_peers.size());
        const bool dark = isDark(palette());
        inputs.land = dark ? QColor(0x2E, 0x32, 0x38) : QColor(0xDD, 0xE3, 0xEA);
        inputs.sea = dark ? QColor(0x1A, 0x1C, 0x20) : QColor(0xF3, 0xF6, 0xF9);
        m_globe->setInputs(std::move(inputs));
    }
    m_list->setGroups(m_groups);
    m_list->setHighlighted(m_highlighted);

    // No service means locations never come; an empty grouping means either no peers, or peers
    // whose locations are not known yet. An empty notice is hidden by updateOverlays.
    QString notice;
    if (geo == nullptr)
        notice = tr("Peer locations are not available.");
    else if (m_groups.isEmpty())
        notice = m_peers.isEmpty() ? tr("No connected peers right now") : tr("Locating peers…");
    m_notice->setText(notice);
    updateOverlays();
    updateFlow();
}

void PeerMapView::applyColors()
{
    const QPalette& pal = palette();
    const bool dark = isDark(pal);
    PeerMapCanvas::Colors colors;
    colors.land = dark ? QColor(0x2E, 0x32, 0x38) : QColor(0xDD, 0xE3, 0xEA);
    colors.sea = dark ? QColor(0x1A, 0x1C, 0x20) : QColor(0xF3, 0xF6, 0xF9);
    // Borders use the divider colour at 60% opacity, label boxes the window colour at 85%.
    colors.border = withOpacity(dividerColor(pal), 0.6);
    colors.label = pal.color(QPalette::WindowText);
    colors.labelBackground = withOpacity(pal.color(QPalette::Window), 0.85);
    m_canvas->setColors(colors);
    QPalette line = m_divider->palette();
    line.setColor(QPalette::WindowText, dividerColor(pal));
    m_divider->setPalette(line);
}

void PeerMapView::showMapContent()
{
    // Three states: no result yet shows the loading bar, a failed result the error text, a good
    // result the map for the current mode.
    const bool loaded = m_world.has_value();
    const bool failed = loaded && !m_world->ok();
    const bool globe = s_mode == MapMode::Globe;
    m_loading->setVisible(!loaded);
    m_error->setVisible(failed);
    if (failed)
        m_error->setText(tr("Map data failed to load: %1").arg(m_world->error));
    const bool showMap = loaded && !failed;
    // The globe is created only when first needed with a loaded world, and lowered so the overlays
    // stay above it.
    if (globe && showMap && m_globe == nullptr) {
        m_globe = new GlobeView(m_area);
        m_globe->setObjectName(QStringLiteral("peerMapGlobe"));
        m_globe->lower();
        connect(m_globe, &GlobeView::hovered, this, [this](const QString& key) {
            if (key != m_highlighted)
                setHighlighted(key);
        });
    }
    if (m_globe)
        m_globe->setVisible(globe && showMap);
    m_canvas->setVisible(!globe && showMap);
    m_zoomControls->setVisible(!globe && showMap);
    m_globeControls->setVisible(globe && showMap);
    placeOverlays();
}

void PeerMapView::setHighlighted(const QString& key)
{
    // Hover moves repeat the same key often; returning early avoids pushing unchanged inputs to
    // canvas, list and globe.
    if (key == m_highlighted)
        return;
    m_highlighted = key;
    m_canvas->setHighlighted(key);
    m_list->setHighlighted(key);
    if (m_globe) {
        GlobeInputs inputs = m_globe->inputs();
        inputs.highlighted = key;
        m_globe->setInputs(std::move(inputs));
    }
    updateOverlays();
}

void PeerMapView::focusGroup(const QString& key)
{
    const PeerGroup* group = findGroup(m_groups, key);
    // Keys that no longer name a current group, such as a list click after regrouping, are
    // ignored.
    if (group == nullptr)
        return;
    if (s_mode == MapMode::Globe) {
        if (m_globe)
            m_globe->focusOn(group->lon(), group->lat());
    } else {
        m_canvas->focus(*group);
    }
    setHighlighted(key);
}

void PeerMapView::resetZoom()
{
    if (s_mode == MapMode::Globe) {
        if (m_globe)
            m_globe->reset();
    } else {
        m_canvas->resetZoom();
    }
    // Resetting the view also drops the highlight and so hides the hover card.
    setHighlighted(QString());
}

void PeerMapView::updateOverlays()
{
    const PeerGroup* group = findGroup(m_groups, m_highlighted);
    // The card keeps its last group when the key finds none; only its visibility changes then.
    if (group != nullptr)
        m_card->setGroup(*group);
    const bool mapShown = m_world && m_world->ok();
    m_card->setVisible(group != nullptr && mapShown);
    m_board->setVisible(m_board->hasEntries() && mapShown);
    // The notice shows only on the flat map and only when it has text.
    m_notice->setVisible(!m_notice->text().isEmpty() && s_mode == MapMode::Flat);
    placeOverlays();
}

void PeerMapView::placeOverlays()
{
    const QRect area = m_area->rect();
    // Canvas and globe fill the whole area; the card goes top left, the board bottom left, and the
    // controls of the current mode bottom right.
    m_canvas->setGeometry(area);
    if (m_globe)
        m_globe->setGeometry(area);
    m_loading->move(area.center() - QPoint(m_loading->width() / 2, m_loading->height() / 2));
    m_error->setGeometry(area.adjusted(20, 0, -20, 0));
    m_notice->setGeometry(area);
    m_card->move(kOverlayMargin, kOverlayMargin);
    m_board->adjustSize();
    m_board->move(kOverlayMargin, area.height() - kOverlayMargin - m_board->height());
    QWidget* controls = s_mode == MapMode::Globe ? m_globeControls : static_cast<QWidget*>(m_zoomControls);
    controls->adjustSize();
    controls->move(area.width() - kOverlayMargin - controls->width(),
                   area.height() - kOverlayMargin - controls->height());
    // Raising in this order keeps notice, card, board and controls above both maps, with later
    // ones on top; the notice passes mouse events through to the canvas below.
    for (QWidget* overlay : {static_cast<QWidget*>(m_notice), static_cast<QWidget*>(m_card),
                             static_cast<QWidget*>(m_board), static_cast<QWidget*>(m_zoomControls), m_globeControls})
        overlay->raise();
}

void PeerMapView::updateFlow()
{
    // The dots only move along arcs, and only a shown map draws them.
    const bool mapShown = m_pages->currentWidget() == m_mapPage && m_world && m_world->ok();
    // Arcs need both a self location and at least one group.
    const bool arcs = m_context.geo != nullptr && m_context.geo->selfLocation() && !m_groups.isEmpty();
    const bool run = isVisible() && mapShown && arcs;
    if (run && m_flow->state() != QAbstractAnimation::Running)
        m_flow->start();
    else if (!run && m_flow->state() == QAbstractAnimation::Running)
        m_flow->stop();
}

bool PeerMapView::isFlowRunning() const
{
    return m_flow->state() == QAbstractAnimation::Running;
}

QString PeerMapView::summaryText() const
{
    return m_summaryText;
}

QString PeerMapView::noticeText() const
{
    // Text of a hidden notice reads as empty.
    return m_notice->isVisibleTo(this) ? m_notice->text() : QString();
}

QString PeerMapView::worldErrorText() const
{
    return m_world && !m_world->ok() ? m_error->text() : QString();
}

bool PeerMapView::isLoadingWorld() const
{
    return !m_world.has_value();
}

bool PeerMapView::isOffNoticeShown() const
{
    return m_pages->currentWidget() == m_offPage;
}

void PeerMapView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Changes that came in while hidden are applied now; otherwise only the flow animation needs
    // restarting.
    if (m_stale)
        rebuild();
    else
        updateFlow();
}

void PeerMapView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stopped directly; showEvent starts it again through updateFlow.
    m_flow->stop();
}

bool PeerMapView::eventFilter(QObject* watched, QEvent* event)
{
    // The area has no layout, so its resize is the only cue to reposition canvas, globe and
    // overlays; the event still goes on to the base filter.
    if (watched == m_area && event->type() == QEvent::Resize)
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

} // namespace hl
