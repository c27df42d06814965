/*
 * Builds the bottom status bar as a row of labels separated by thin dividers, and rewrites their
 * text whenever the torrent controller reports a change. StatusItem is a label that can draw a
 * coloured dot in its left margin and run a callback on left click. HlStatusBar creates the items
 * in display order and keeps pointers to the ones refresh updates. It hides the fast-peers and
 * schedule items together with their dividers when they have nothing to show. itemText and
 * isItemShown find items by object name.
 */
#include "app/ui/home/hl_status_bar.h"

#include "app/ui/fonts.h"

#include "app/ui/actions/hl_actions.h"
#include "app/ui/home/divider.h"
#include "app/ui/theme.h"
#include "state/torrent_controller.h"
#include "utils/format.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace hl {

namespace {

constexpr int kDot = 9;
// The preferences page the schedule item opens; the other clickable items open page 0.
constexpr int kSchedulerPage = 6;

QString limitText(std::int64_t limitKBs)
{
    // A limit below 1 adds nothing to the text; 512 gives " [512 kB/s]".
    return limitKBs >= 1 ? QStringLiteral(" [%1 kB/s]").arg(limitKBs) : QString();
}

} // namespace

StatusItem::StatusItem(const QString& objectName, QWidget* parent) : QLabel(parent)
{
    setObjectName(objectName);
    setContentsMargins(10, 0, 10, 0);
    QFont f = font();
    f.setPointSizeF(fonts::points(11.5));
    setFont(f);
    // Plain text, so any text such as a schedule summary is shown literally and never read as
    // markup.
    setTextFormat(Qt::PlainText);
}

void StatusItem::setDotColor(const QColor& colour)
{
    m_dot = colour;
    // The left margin widens by the dot's width plus 6 px so the text starts clear of the dot. An
    // invalid colour restores the plain 10 px margin.
    setContentsMargins(m_dot.isValid() ? 10 + kDot + 6 : 10, 0, 10, 0);
    update();
}

void StatusItem::setTextColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    // The colour goes into this label's own palette, which QLabel uses when it paints its text.
    setPalette(p);
}

void StatusItem::setOnClick(std::function<void()> action)
{
    m_onClick = std::move(action);
    // A non-empty action shows a hand cursor; an empty action turns the cursor back to an arrow.
    setCursor(m_onClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void StatusItem::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, and items with no action, fall back to QLabel's own handling.
    if (event->button() == Qt::LeftButton && m_onClick)
        m_onClick();
    else
        QLabel::mousePressEvent(event);
}

void StatusItem::paintEvent(QPaintEvent* event)
{
    // The dot is painted after the label, at x = 10 inside the widened margin and vertically
    // centred.
    QLabel::paintEvent(event);
    if (!m_dot.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_dot);
    painter.drawEllipse(QRectF(10, (height() - kDot) / 2.0, kDot, kDot));
}

HlStatusBar::HlStatusBar(UiContext context, QString engineName, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(24);
    m_layout->setContentsMargins(0, 1, 0, 0);
    m_layout->setSpacing(0);

    // Each call makes a callback bound to one preferences page. The items are children of the bar,
    // so the captured this outlives them.
    auto openPreferences = [this](int page) {
        return [this, page] { HlActions::preferences(m_context, page); };
    };
    m_engine = addItem(QStringLiteral("statusEngine"));
    m_engine->setOnClick(openPreferences(0));
    addDivider();
    m_dht = addItem(QStringLiteral("statusDht"));
    addDivider();
    m_name = addItem(QStringLiteral("statusEngineName"));
    m_name->setText(engineName);
    // The dividers before the fast-peers and schedule items are kept so refresh can hide each one
    // along with its item.
    m_fastDivider = addDivider();
    m_fast = addItem(QStringLiteral("statusFastPeers"));
    m_fast->setOnClick(openPreferences(0));
    m_scheduleDivider = addDivider();
    m_schedule = addItem(QStringLiteral("statusSchedule"));
    m_schedule->setToolTip(QStringLiteral("Download / seed schedule — click to change"));
    m_schedule->setOnClick(openPreferences(kSchedulerPage));
    m_schedule->setMaximumWidth(360);
    // The stretch pushes the two rate items to the right edge.
    m_layout->addStretch(1);
    addDivider();
    m_download = addItem(QStringLiteral("statusDownload"));
    m_download->setTextColor(HlColors::download);
    m_download->setOnClick(openPreferences(0));
    addDivider();
    m_upload = addItem(QStringLiteral("statusUpload"));
    m_upload->setTextColor(HlColors::upload);
    m_upload->setOnClick(openPreferences(0));

    // refresh runs once now and then on every change, so the items have text before the first
    // signal arrives.
    connect(m_context.torrents, &TorrentController::changed, this, &HlStatusBar::refresh);
    refresh();
}

StatusItem* HlStatusBar::addItem(const QString& objectName)
{
    auto* item = new StatusItem(objectName, this);
    m_layout->addWidget(item);
    return item;
}

QWidget* HlStatusBar::addDivider()
{
    auto* divider = new Divider(1, 14, this);
    m_layout->addWidget(divider, 0, Qt::AlignVCenter);
    return divider;
}

void HlStatusBar::refresh()
{
    const TorrentController& controller = *m_context.torrents;
    const SessionStats& stats = controller.stats();
    const AppSettings& prefs = controller.prefs();

    // The engine state is checked in this order: not started (error or stopped), not listening,
    // listening with incoming connections (upload colour), or listening with none yet (warning
    // colour).
    if (!controller.started()) {
        m_engine->setText(controller.startError() ? QStringLiteral("Engine error") : QStringLiteral("Engine stopped"));
        m_engine->setDotColor(HlColors::error);
    } else if (!stats.isListening) {
        m_engine->setText(QStringLiteral("Not listening"));
        m_engine->setDotColor(HlColors::error);
    } else if (stats.hasIncomingConnections) {
        m_engine->setText(QStringLiteral("Port %1 open").arg(stats.listenPort));
        m_engine->setDotColor(HlColors::upload);
    } else {
        m_engine->setText(QStringLiteral("Port %1 (no incoming yet)").arg(stats.listenPort));
        m_engine->setDotColor(HlColors::warning);
    }

    m_dht->setText(prefs.enableDht ? QStringLiteral("DHT: %1 nodes").arg(stats.dhtNodes) : QStringLiteral("DHT: disabled"));

    m_fast->setVisible(prefs.fastPeersOnly);
    m_fastDivider->setVisible(prefs.fastPeersOnly);
    if (prefs.fastPeersOnly) {
        m_fast->setText(QStringLiteral("⚡ Fast peers · %1 slow dropped").arg(stats.slowPeersDropped));
        m_fast->setToolTip(
            QStringLiteral("Fast peers only: downloads drop peers slower than %1 kB/s").arg(prefs.fastPeerMinKBs));
    }

    const std::optional<QString> schedule = controller.scheduleSummary();
    // A missing summary and an empty summary both hide the schedule item.
    const bool hasSchedule = schedule && !schedule->isEmpty();
    m_schedule->setVisible(hasSchedule);
    m_scheduleDivider->setVisible(hasSchedule);
    if (hasSchedule) {
        const QString full = QStringLiteral("⏱ ") + *schedule;
        // Text is elided 20 px short of the 360 px cap, which matches the item's two 10 px side
        // margins.
        m_schedule->setText(m_schedule->fontMetrics().elidedText(full, Qt::ElideRight, m_schedule->maximumWidth() - 20));
    }

    // The limits come from effectiveRates, so a rate with no limit shows just the speed and the
    // total, with no bracket.
    const auto [downLimit, upLimit] = controller.effectiveRates();
    m_download->setText(QStringLiteral("D: %1%2  T: %3")
                            .arg(formatSpeedOrZero(stats.downloadRate), limitText(downLimit),
                                 formatBytes(stats.totalDownload)));
    m_upload->setText(QStringLiteral("U: %1%2  T: %3")
                          .arg(formatSpeedOrZero(stats.uploadRate), limitText(upLimit), formatBytes(stats.totalUpload)));
}

QString HlStatusBar::itemText(const QString& objectName) const
{
    // An unknown name gives an empty string rather than a failure.
    auto* item = findChild<StatusItem*>(objectName);
    return item ? item->text() : QString();
}

bool HlStatusBar::isItemShown(const QString& objectName) const
{
    auto* item = findChild<StatusItem*>(objectName);
    // isHidden depends only on the item's own flag, not on whether the bar itself is on screen.
    return item && !item->isHidden();
}

void HlStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), surfaceContainer(palette()));
    // A one-pixel divider line runs across the top, in the row the layout's 1 px top margin keeps
    // clear.
    painter.fillRect(QRect(0, 0, width(), 1), dividerColor(palette()));
}

} // namespace hl
