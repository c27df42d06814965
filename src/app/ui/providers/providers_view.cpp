/*
 * Shows the provider monitor: a header with a summary and actions, then a stack that swaps between
 * an empty-state panel and a ranked table with a health detail band under it. refresh pulls the
 * ranked providers from the aggregator each time it signals changed, rebuilds the rows, drops
 * selected ids that no longer exist and then redraws the detail band, which reads the selected
 * provider back from the aggregator. An event filter on the table's viewport turns left clicks on
 * the Follow and Monitor switches into upserts and serves tooltips for the status and url cells.
 * Editors open without blocking, through openProviderDialog, and always start from the
 * aggregator's latest copy of a provider.
 */
#include "app/ui/providers/providers_view.h"

#include "app/ui/dialogs/elided_label.h"
#include "app/ui/fonts.h"
#include "app/ui/home/divider.h"
#include "app/ui/icons/icons.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/providers/health_chart.h"
#include "app/ui/providers/provider_dialog.h"
#include "app/ui/theme.h"
#include "state/aggregator_controller.h"
#include "state/error_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace hl {

namespace {

// Logical size of the header's icon; updateIcons paints the pixmap at this size and the label is
// fixed to it.
constexpr int kHeaderIcon = 20;
constexpr int kEmptyIcon = 48;
// Caps the empty-state panel's width, so its wrapped text stays a narrow column while the
// stretches around it centre it.
constexpr int kEmptyPanelWidth = 560;
// Used as the detail band's margin on all four sides and as the gap between its text column and
// the chart.
constexpr int kDetailPadding = 12;
// Texts such as "5m ago" age while nothing else changes.
constexpr int kAgeRepaintMs = 30 * 1000;
// A click this close to a switch still hits it.
constexpr int kSwitchSlop = 3;

// A one-pixel line across the full width.
Divider* horizontalLine(QWidget* parent)
{
    // Its minimum and maximum widths are reset so the expanding policy can widen it to the whole
    // layout, while the fixed vertical policy keeps its height.
    auto* line = new Divider(1, 1, parent);
    line->setMinimumWidth(0);
    line->setMaximumWidth(QWIDGETSIZE_MAX);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

QLabel* detailText(const QString& name, QWidget* parent, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Normal-weight lines get size 12; any other weight, as with the DemiBold name line, gets size
    // 14.
    label->setFont(fonts::sized(weight == QFont::Normal ? 12 : 14, weight));
    // Plain text, so a provider name that looks like markup is shown literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A line icon drawn at exactly this size, sharp at the screen's pixel ratio.
QPixmap iconPixmap(Icon icon, int size, const QColor& color, qreal ratio)
{
    // The backing store is scaled by the ratio and then tagged with it, so painting in logical
    // units fills it: size 20 at ratio 2 gives a 40x40 pixmap that lays out as 20x20.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before the icon is
    // painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, QRectF(0, 0, size, size), icon, color);
    return pixmap;
}

bool isSwitchColumn(const QString& id)
{
    // Only these two column ids carry clickable switches; clicks on every other column go to the
    // table's own handling.
    return id == QLatin1String("follow") || id == QLatin1String("monitor");
}

} // namespace

ProvidersView::ProvidersView(UiContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("providersView"));
    // The context passed on to dialogs names this view as its screen, so the provider editor opens
    // over it.
    m_context.screen = this;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(horizontalLine(this));

    // Stack order: the empty panel first, then the table page; refresh chooses between them with
    // setCurrentWidget.
    m_body = new QStackedWidget(this);
    m_empty = buildEmptyPanel();
    m_body->addWidget(m_empty);

    m_tablePage = new QWidget(m_body);
    auto* page = new QVBoxLayout(m_tablePage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_table = new ProviderTable(m_tablePage);
    m_table->setObjectName(QStringLiteral("providersTable"));
    // Rows are keyed by provider id, and these keys are what selection callbacks, setSelected and
    // m_selection exchange.
    m_table->setKeyOf([](const ProviderRow& row) { return row.provider.id; });
    m_table->setColumns(providerColumns());
    m_table->setRowHeight(22);
    m_table->setEmptyText(tr("Nothing here yet"));
    // Stores the keys, echoes them back to the table and redraws the detail band; refresh later
    // prunes them against the new rows.
    m_table->onSelectionChanged = [this](const QList<QString>& keys) {
        m_selection = keys;
        m_table->setSelected(keys);
        updateDetail();
    };
    m_table->onActivate = [this](const ProviderRow& row) { openEditor(row.provider); };
    // A context-menu request on a row opens the same editor as activating it.
    m_table->onRowMenu = [this](const ProviderRow& row, const QPoint&) { openEditor(row.provider); };
    // Filtering the viewport rather than the table delivers mouse and tooltip positions in
    // viewport coordinates, which switchRect, switchColumnAt and toolTipAt all expect.
    m_table->viewport()->installEventFilter(this);
    page->addWidget(m_table, 1);
    // Kept as a member so updateDetail can hide this line together with the detail band.
    m_detailLine = horizontalLine(m_tablePage);
    page->addWidget(m_detailLine);
    page->addWidget(buildDetail());
    m_body->addWidget(m_tablePage);
    layout->addWidget(m_body, 1);

    m_ageTimer = new QTimer(this);
    m_ageTimer->setInterval(kAgeRepaintMs);
    // Repaints only the viewport on each tick, so relative ages in the cells advance without
    // rebuilding any rows.
    connect(m_ageTimer, &QTimer::timeout, this, [this] { m_table->viewport()->update(); });
    m_ageTimer->start();

    // Icons are painted once here and again on every palette change through changeEvent.
    updateIcons();
    // Without an aggregator nothing is connected and refresh finds no rows, so the view stays on
    // the empty panel with Check all disabled.
    if (m_context.aggregator)
        connect(m_context.aggregator, &AggregatorController::changed, this, &ProvidersView::refresh);
    refresh();
}

QString ProvidersView::summaryText(int online, int followed)
{
    // For example 3 online and 5 followed gives "3 online · 5 followed".
    return tr("%1 online · %2 followed").arg(online).arg(followed);
}

QWidget* ProvidersView::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("providersHeader"));
    header->setFixedHeight(kHeaderHeight - 1); // the divider below makes up the 44
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);

    m_headerIcon = new QLabel(header);
    m_headerIcon->setFixedSize(kHeaderIcon, kHeaderIcon);
    row->addWidget(m_headerIcon);
    auto* title = new QLabel(tr("Provider monitor"), header);
    title->setObjectName(QStringLiteral("providersTitle"));
    title->setFont(fonts::sized(15, QFont::DemiBold));
    row->addWidget(title);
    m_summary = new QLabel(header);
    m_summary->setObjectName(QStringLiteral("providersSummary"));
    m_summary->setFont(fonts::sized(12));
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    row->addSpacing(4);
    row->addWidget(m_summary);
    row->addStretch(1);

    m_checkAll = new QPushButton(tr("Check all"), header);
    m_checkAll->setObjectName(QStringLiteral("checkAllButton"));
    m_checkAll->setAutoDefault(false);
    m_checkAll->setCursor(Qt::PointingHandCursor);
    // The task is detached; the button's enabled state is not touched here but recomputed in
    // refresh from the aggregator's refreshing() list.
    connect(m_checkAll, &QPushButton::clicked, this, [this] {
        if (m_context.aggregator)
            detach(m_context.aggregator->refreshAll());
    });
    row->addWidget(m_checkAll);

    m_add = new FilledButton(Icon::plus, tr("Add provider"), header);
    m_add->setObjectName(QStringLiteral("addProviderButton"));
    // nullopt opens the editor for a new provider; the empty panel's button does the same.
    connect(m_add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    row->addWidget(m_add);
    return header;
}

QWidget* ProvidersView::buildEmptyPanel()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("providersEmpty"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);

    auto* panel = new QWidget(page);
    panel->setMaximumWidth(kEmptyPanelWidth);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_emptyIcon = new QLabel(panel);
    m_emptyIcon->setFixedSize(kEmptyIcon, kEmptyIcon);
    column->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);

    auto* heading = new QLabel(tr("Monitor your torrent providers"), panel);
    heading->setObjectName(QStringLiteral("providersEmptyHeading"));
    heading->setFont(fonts::sized(18, QFont::DemiBold));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);

    auto* text = new QLabel(tr("Add RSS feeds or Torznab indexers (Jackett, Prowlarr, …). Harborline checks each one "
                               "on a schedule, tracks uptime, response time, seeders and freshness, and ranks them so "
                               "you can decide which to follow. Followed providers feed the aggregated view, "
                               "cross-provider search and auto-download rules."),
                            panel);
    text->setObjectName(QStringLiteral("providersEmptyText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(fonts::sized(13));
    text->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(text);

    auto* add = new FilledButton(tr("Add provider"), panel);
    add->setObjectName(QStringLiteral("emptyAddProviderButton"));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    column->addSpacing(4);
    column->addWidget(add, 0, Qt::AlignHCenter);

    // Stretches rather than an alignment, so the wrapped text gets its
    // height for the width it is given.
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Zero-stretch spacers around a stretch-1 panel let the panel take the width up to its cap,
    // with any leftover split between the spacers.
    auto* centred = new QHBoxLayout;
    centred->addStretch(0);
    centred->addWidget(panel, 1);
    centred->addStretch(0);
    outer->addLayout(centred);
    outer->addStretch(1);
    return page;
}

QWidget* ProvidersView::buildDetail()
{
    m_detail = new QWidget(m_tablePage);
    m_detail->setObjectName(QStringLiteral("providerDetail"));
    // Fixed height, so the table above absorbs all vertical resizing.
    m_detail->setFixedHeight(kDetailHeight);
    auto* row = new QHBoxLayout(m_detail);
    row->setContentsMargins(kDetailPadding, kDetailPadding, kDetailPadding, kDetailPadding);
    row->setSpacing(kDetailPadding);

    auto* left = new QWidget(m_detail);
    // The text column has a fixed width; the chart on the right takes the remaining width through
    // its stretch of 1.
    left->setFixedWidth(kDetailTextWidth);
    auto* texts = new QVBoxLayout(left);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    m_detailName = detailText(QStringLiteral("detailName"), left, QFont::DemiBold);
    m_detailScore = detailText(QStringLiteral("detailScore"), left);
    m_detailLatency = detailText(QStringLiteral("detailLatency"), left);
    m_detailSchedule = detailText(QStringLiteral("detailSchedule"), left);
    m_detailError = new ElidedLabel(2, left);
    m_detailError->setObjectName(QStringLiteral("detailError"));
    m_detailError->setFont(fonts::sized(12));
    // Both WindowText and Text are set to the error colour, so the label shows red whichever of
    // the two roles it paints with.
    QPalette red = m_detailError->palette();
    red.setColor(QPalette::WindowText, HlColors::error);
    red.setColor(QPalette::Text, HlColors::error);
    m_detailError->setPalette(red);
    // The casts give the initializer list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(m_detailName), static_cast<QWidget*>(m_detailScore),
                       static_cast<QWidget*>(m_detailLatency), static_cast<QWidget*>(m_detailSchedule),
                       static_cast<QWidget*>(m_detailError)})
        texts->addWidget(w);
    texts->addStretch(1);
    row->addWidget(left);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    auto* caption = new QLabel(tr("Response time per check (red = failed)"), m_detail);
    caption->setObjectName(QStringLiteral("chartCaption"));
    caption->setFont(fonts::sized(12));
    caption->setForegroundRole(QPalette::PlaceholderText);
    right->addWidget(caption);
    m_chart = new HealthChart(m_detail);
    right->addWidget(m_chart, 1);
    row->addLayout(right, 1);
    return m_detail;
}

std::optional<TorrentProvider> ProvidersView::selectedProvider() const
{
    // The order of ids in the selection does not matter: the aggregator's provider order decides
    // which selected provider is returned.
    if (!m_context.aggregator)
        return std::nullopt;
    for (const TorrentProvider& p : m_context.aggregator->providers())
        if (m_selection.contains(p.id))
            return p;
    return std::nullopt;
}

void ProvidersView::refresh()
{
    const AggregatorController* aggregator = m_context.aggregator;
    QList<ProviderRow> rows;
    int online = 0;
    int followed = 0;
    if (aggregator) {
        for (const TorrentProvider& p : aggregator->ranked()) {
            rows.append(ProviderRow::of(p, *aggregator));
            // Online is counted from each row's computed status, and followed from the provider's
            // own flag.
            online += rows.last().status == HealthStatus::online ? 1 : 0;
            followed += p.followed ? 1 : 0;
        }
    }
    m_summary->setText(summaryText(online, followed));
    // Disabled when there is no aggregator, no provider, or any provider still in the aggregator's
    // refreshing list.
    m_checkAll->setEnabled(aggregator && !rows.isEmpty() && aggregator->refreshing().isEmpty());
    m_body->setCurrentWidget(rows.isEmpty() ? m_empty : m_tablePage);

    // Ids of providers that went away leave the selection.
    QList<QString> kept;
    // Kept ids stay in selection order and each is matched against the new rows: selection {a, x}
    // with rows {a, b} leaves {a}.
    for (const QString& id : std::as_const(m_selection))
        for (const ProviderRow& row : std::as_const(rows))
            if (row.provider.id == id) {
                kept.append(id);
                break;
            }
    m_selection = kept;
    // The pruned selection is applied before setRows, and updateDetail then reads that same pruned
    // list.
    m_table->setSelected(m_selection);
    m_table->setRows(std::move(rows));
    updateDetail();
}

void ProvidersView::updateDetail()
{
    const std::optional<TorrentProvider> provider = selectedProvider();
    // The band and its divider line show and hide together, only while a provider is selected.
    m_detail->setVisible(provider.has_value());
    m_detailLine->setVisible(provider.has_value());
    if (!provider) {
        // The chart is emptied so the hidden band keeps no history of a provider that was
        // deselected.
        m_chart->setChecks({});
        return;
    }
    // The aggregator is non-null here, since selectedProvider returns a provider only when one
    // exists.
    const ProviderRow row = ProviderRow::of(*provider, *m_context.aggregator);
    const int checks = int(row.health.checks().size());
    m_detailName->setText(provider->name);
    // %n takes the check count for plural forms, and the uptime fraction becomes a rounded
    // percentage: 0.873 over 12 checks reads "uptime 87% over 12 checks".
    m_detailScore->setText(tr("Score %1/100 · uptime %2% over %n checks", nullptr, checks)
                               .arg(row.score)
                               .arg(std::lround(row.health.uptime() * 100)));
    m_detailLatency->setText(tr("Average latency %1 ms").arg(row.health.avgLatencyMs()));
    m_detailSchedule->setText(provider->followed ? tr("Checks every %1 min · followed").arg(provider->intervalMinutes)
                                                 : tr("Checks every %1 min · not followed").arg(provider->intervalMinutes));
    const std::optional<ProviderCheck> last = row.health.last();
    // The error line shows only when the most recent check failed; an earlier failure followed by
    // a success hides it.
    const bool failed = last && !last->ok;
    m_detailError->setText(failed ? tr("Last error: %1").arg(provider_cells::lastError(row)) : QString());
    m_detailError->setVisible(failed);
    m_chart->setChecks(row.health.checks());
}

QRect ProvidersView::switchRect(int displayRow, const QString& columnId) const
{
    // Returns an empty rect for an unknown column, a non-switch column or a row outside the
    // displayed range.
    const int column = m_table->columnIndex(columnId);
    if (column < 0 || !isSwitchColumn(columnId) || displayRow < 0 || displayRow >= m_table->displayedRowCount())
        return {};
    // The header spans the viewport, so their horizontal positions agree.
    const QRect section = m_table->headerSectionRect(column);
    const QRect line = m_table->rowRect(displayRow);
    // The cell is the header section's horizontal span crossed with the row's vertical span.
    const QRect cell(section.left(), line.top(), section.width(), line.height());
    const int padding = DenseTableView::kCellPadding;
    // The cell is narrowed by the table's cell padding on the left and right before
    // provider_cells::switchRect places the switch inside it.
    return provider_cells::switchRect(cell.adjusted(padding, 0, -padding, 0));
}

int ProvidersView::switchColumnAt(const QPoint& viewportPos) const
{
    const int row = m_table->rowAt(viewportPos);
    const int column = m_table->columnAt(viewportPos.x());
    if (row < 0 || column < 0)
        return -1;
    const QString id = m_table->columnInfo(column).id;
    if (!isSwitchColumn(id))
        return -1;
    // The hit area grows by kSwitchSlop on each side: a 30x16 switch accepts clicks in a 36x22
    // box.
    const QRect hit = switchRect(row, id).adjusted(-kSwitchSlop, -kSwitchSlop, kSwitchSlop, kSwitchSlop);
    return hit.contains(viewportPos) ? column : -1;
}

QString ProvidersView::toolTipAt(const QPoint& viewportPos) const
{
    const int row = m_table->rowAt(viewportPos);
    const int column = m_table->columnAt(viewportPos.x());
    if (row < 0 || column < 0)
        return {};
    const QString id = m_table->columnInfo(column).id;
    // The row index is a display position, so the row is looked up in display order, which may
    // differ from the model's order.
    const ProviderRow& shown = m_table->rowAtDisplay(row);
    if (id == QLatin1String("status"))
        return provider_cells::statusTooltip(shown);
    if (id == QLatin1String("url"))
        return provider_cells::urlText(shown.provider);
    return {};
}

bool ProvidersView::eventFilter(QObject* watched, QEvent* event)
{
    // Events of any other watched object get QWidget's default handling.
    if (watched != m_table->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        // Only left-button presses on a switch are taken; anything else breaks out to the default
        // handling, so selection and activation proceed as usual.
        const int column = mouse->button() == Qt::LeftButton ? switchColumnAt(pos) : -1;
        if (column < 0)
            break;
        // A double click on a switch is two flips, not an open of the editor.
        const ProviderRow row = m_table->rowAtDisplay(m_table->rowAt(pos));
        toggle(row, m_table->columnInfo(column).id);
        // Consumed, so a click on a switch neither changes the selection nor reaches the table.
        return true;
    }
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        // With no text any visible tooltip is hidden; the event is consumed either way, so the
        // table's own tooltip handling never runs.
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, m_table->viewport());
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ProvidersView::toggle(const ProviderRow& row, const QString& columnId)
{
    AggregatorController* aggregator = m_context.aggregator;
    if (!aggregator)
        return;
    // The aggregator's current copy is read rather than the row's, which may predate the last
    // change; a provider removed meanwhile is skipped.
    const std::optional<TorrentProvider> current = aggregator->providerById(row.provider.id);
    if (!current)
        return;
    // For the follow column the flipped followed value goes in copyWith's second argument; for any
    // other id the flipped enabled value goes in its first.
    const TorrentProvider changed = columnId == QLatin1String("follow")
        ? current->copyWith(std::nullopt, !current->followed)
        : current->copyWith(!current->enabled, std::nullopt);
    // The upsert task is detached and the view is not touched here; it is redrawn only when the
    // aggregator signals changed.
    detach(aggregator->upsertProvider(changed));
}

void ProvidersView::openEditor(const std::optional<TorrentProvider>& provider)
{
    // An existing provider is re-read by id so the editor starts from current values, and nothing
    // opens if it has vanished; without an aggregator the given copy is used as is.
    std::optional<TorrentProvider> current = provider;
    if (provider && m_context.aggregator)
        current = m_context.aggregator->providerById(provider->id);
    if (provider && !current)
        return;
    openProviderDialog(m_context, std::move(current));
}

void ProvidersView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The icons have palette colours baked into pixmaps, so every palette change must repaint
    // them.
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
}

void ProvidersView::updateIcons()
{
    const QColor ink = palette().color(QPalette::WindowText);
    const qreal ratio = devicePixelRatioF();
    m_headerIcon->setPixmap(iconPixmap(Icon::heartMonitor, kHeaderIcon, ink, ratio));
    // The empty-state icon uses the palette's secondary text colour, while the header icon and the
    // Check all icon use WindowText.
    m_emptyIcon->setPixmap(iconPixmap(Icon::hub, kEmptyIcon, secondaryText(palette()), ratio));
    m_checkAll->setIcon(makeIcon(Icon::renew, ink));
}

} // namespace hl
