/*
 * Defines the provider monitor's table. ProviderRow::of copies a provider's health, score, status,
 * item count and refresh state out of the aggregator once. providerColumns then builds the column
 * list, and each column's text, cell-painting and sort-key callbacks read only that copied row.
 * The provider_cells helpers hold the colour thresholds, the empty-value rules and the switch
 * drawing that those callbacks share. Where the address or last error is shown as text, it first
 * passes through redaction or scrubbing.
 */
#include "app/ui/providers/provider_columns.h"

#include "app/ui/theme.h"
#include "app/ui/widgets/cell_progress.h"
#include "services/provider_uri.h"
#include "services/url_redaction.h"
#include "state/aggregator_controller.h"
#include "utils/format.h"

#include <QCoreApplication>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr int kDot = 10;
constexpr int kSwitchWidth = 28;
constexpr int kSwitchHeight = 16;
constexpr int kThumbInset = 2;

// The minimum width is the initial width capped at 40. A 200 px column may shrink to 40, while the
// 26 px status column keeps 26 as its minimum.
ProviderCol column(QString id, QString title, double width, Qt::Alignment align = kLeft)
{
    ProviderCol c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.width = width;
    c.minWidth = std::min(40.0, width);
    c.align = align;
    return c;
}

} // namespace

// Score and status are derived from the copied health rather than asked of the aggregator again,
// so every cell of one row reflects the same health data.
ProviderRow ProviderRow::of(const TorrentProvider& provider, const AggregatorController& aggregator)
{
    ProviderRow row;
    row.provider = provider;
    row.health = aggregator.health(provider.id);
    row.score = row.health.score();
    row.status = row.health.status();
    row.items = aggregator.itemCount(provider.id);
    row.refreshing = aggregator.isRefreshing(provider.id);
    return row;
}

namespace provider_cells {

QColor statusColor(HealthStatus status)
{
    // Unknown leaves the switch and gets the paused colour, as does any value the cases do not
    // name.
    switch (status) {
    case HealthStatus::online:
        return HlColors::upload;
    case HealthStatus::degraded:
        return HlColors::warning;
    case HealthStatus::offline:
        return HlColors::error;
    case HealthStatus::unknown:
        break;
    }
    return HlColors::paused;
}

QString statusTooltip(const ProviderRow& row)
{
    switch (row.status) {
    case HealthStatus::online:
        return QCoreApplication::translate("ProvidersView", "Online");
    case HealthStatus::degraded:
        return QCoreApplication::translate("ProvidersView", "Degraded");
    case HealthStatus::offline:
        // Only the offline tooltip carries the error. It goes through lastError, so an address or
        // key quoted in the text is masked.
        return QCoreApplication::translate("ProvidersView", "Offline: %1").arg(lastError(row));
    case HealthStatus::unknown:
        break;
    }
    return QCoreApplication::translate("ProvidersView", "Not checked yet");
}

// 70 and above takes the upload colour, 40 to 69 the warning colour, and anything lower the error
// colour. For example, 55 gives the warning colour.
QColor scoreColor(int score)
{
    if (score >= 70)
        return HlColors::upload;
    if (score >= 40)
        return HlColors::warning;
    return HlColors::error;
}

QString kindText(ProviderKind kind)
{
    return kind == ProviderKind::torznab ? QCoreApplication::translate("ProvidersView", "Torznab API")
                                         : QCoreApplication::translate("ProvidersView", "RSS feed");
}

QString uptimeText(const ProviderRow& row)
{
    // With no checks, the cell is blank rather than showing a misleading 0%.
    if (row.health.checks().isEmpty())
        return {};
    // Uptime is a fraction and is rounded to whole percent. For example, 0.956 becomes 96%.
    return QCoreApplication::translate("ProvidersView", "%1%").arg(std::lround(row.health.uptime() * 100));
}

QString latencyText(const ProviderRow& row)
{
    const std::int64_t ms = row.health.avgLatencyMs();
    // An average below 1 ms is shown as a blank cell.
    return ms < 1 ? QString() : QCoreApplication::translate("ProvidersView", "%1 ms").arg(ms);
}

QString seedsText(const ProviderRow& row)
{
    const double seeds = row.health.avgSeeders();
    // A zero average leaves the cell blank. Other values are rounded to whole seeds, so 12.5
    // becomes 13.
    return seeds == 0 ? QString() : QString::number(std::llround(seeds));
}

QString newestText(const ProviderRow& row)
{
    const std::optional<ProviderCheck> ok = row.health.lastOk();
    // Reads the last successful check, not simply the last one, and needs that check to carry a
    // newest-item time. Otherwise the cell is empty.
    if (!ok || !ok->newest)
        return {};
    return formatAgo(ok->newest);
}

QString checkedText(const ProviderRow& row)
{
    // A check in progress takes precedence over the time of the previous one.
    if (row.refreshing)
        return QCoreApplication::translate("ProvidersView", "checking…");
    const std::optional<ProviderCheck> last = row.health.last();
    // When there has been no check yet, formatAgo receives an empty optional.
    return formatAgo(last ? std::optional<QDateTime>(last->time) : std::nullopt);
}

QString urlText(const TorrentProvider& provider)
{
    const QString url = provider.url.trimmed();
    // A blank or whitespace-only address shows nothing instead of being parsed.
    return url.isEmpty() ? QString() : redactedUrl(QUrl(url));
}

QString lastError(const ProviderRow& row)
{
    const std::optional<ProviderCheck> last = row.health.last();
    if (!last || last->ok)
        return {};
    // The address may be quoted as configured or as requested; a password
    // in it may stand anywhere.
    const QUrl configured(row.provider.url.trimmed());
    // The error is scrubbed in three passes. The first uses the configured address with the API
    // key. The second uses the request URI built from the provider, again with the key. The last
    // masks the configured address's password on its own, wherever it appears.
    QString error = scrubbedText(last->error.value_or(QString()), configured, row.provider.apiKey);
    error = scrubbedText(std::move(error), buildProviderUri(row.provider), row.provider.apiKey);
    return scrubbedText(std::move(error), QUrl(), configured.password());
}

QRect switchRect(const QRect& content)
{
    // Left-aligned and vertically centred. In a 24 px tall content rectangle starting at y=100,
    // the 16 px switch sits at y=104.
    return {content.left(), content.top() + (content.height() - kSwitchHeight) / 2, kSwitchWidth, kSwitchHeight};
}

void paintSwitch(QPainter& painter, const QRect& box, bool on, const QPalette& palette)
{
    // save and restore keep the pen, brush and antialiasing set here from carrying over to later
    // painting with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The half-pixel inset keeps the antialiased edge inside the box.
    const QRectF track = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(on ? primaryColor(palette) : palette.color(QPalette::Mid));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The thumb's diameter is the track height less both insets. A 16 px box gives a 15 px track
    // and an 11 px thumb, drawn at the right end when on and at the left end when off.
    const double diameter = track.height() - 2 * kThumbInset;
    const double x = on ? track.right() - kThumbInset - diameter : track.left() + kThumbInset;
    painter.setBrush(on ? QColor(Qt::white) : palette.color(QPalette::Base));
    painter.drawEllipse(QRectF(x, track.top() + kThumbInset, diameter, diameter));
    painter.restore();
}

} // namespace provider_cells

QList<ProviderCol> providerColumns()
{
    using namespace provider_cells;
    // Columns are appended in their left-to-right display order.
    QList<ProviderCol> columns;

    ProviderCol status = column("status", QString(), 26);
    // The status column has no text callback. Its cell paints only a 10 px dot in the status
    // colour, at the left and vertically centred.
    status.cell = [](QPainter& p, const QRect& r, const ProviderRow& row, const CellPaintContext&) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(statusColor(row.status));
        p.drawEllipse(QRectF(r.left(), r.top() + (r.height() - kDot) / 2.0, kDot, kDot));
    };
    columns.append(status);

    ProviderCol name = column("name", QCoreApplication::translate("ProvidersView", "Provider"), 200);
    name.text = [](const ProviderRow& row) { return row.provider.name; };
    columns.append(name);

    ProviderCol score = column("score", QCoreApplication::translate("ProvidersView", "Score"), 90);
    score.text = [](const ProviderRow& row) { return QString::number(row.score); };
    // The score is painted as a bar filled to score/100, coloured by scoreColor and labelled with
    // the number. For example, 85 fills 85% in the upload colour.
    score.cell = [](QPainter& p, const QRect& r, const ProviderRow& row, const CellPaintContext& context) {
        paintCellProgress(p, r, row.score / 100.0, scoreColor(row.score), QString::number(row.score),
                          context.palette);
    };
    // Integer sort keys are cast to std::int64_t to match the SortKey type.
    score.sortKey = [](const ProviderRow& row) -> SortKey { return std::int64_t(row.score); };
    columns.append(score);

    ProviderCol kind = column("kind", QCoreApplication::translate("ProvidersView", "Type"), 90);
    kind.text = [](const ProviderRow& row) { return kindText(row.provider.kind); };
    columns.append(kind);

    ProviderCol uptime = column("uptime", QCoreApplication::translate("ProvidersView", "Uptime"), 70, kRight);
    uptime.text = uptimeText;
    uptime.sortKey = [](const ProviderRow& row) -> SortKey { return row.health.uptime(); };
    columns.append(uptime);

    ProviderCol latency = column("latency", QCoreApplication::translate("ProvidersView", "Latency"), 70, kRight);
    latency.text = latencyText;
    latency.sortKey = [](const ProviderRow& row) -> SortKey { return row.health.avgLatencyMs(); };
    columns.append(latency);

    ProviderCol items = column("items", QCoreApplication::translate("ProvidersView", "Items"), 60, kRight);
    items.text = [](const ProviderRow& row) { return QString::number(row.items); };
    items.sortKey = [](const ProviderRow& row) -> SortKey { return std::int64_t(row.items); };
    columns.append(items);

    ProviderCol seeds = column("seeds", QCoreApplication::translate("ProvidersView", "Avg seeds"), 75, kRight);
    seeds.text = seedsText;
    seeds.sortKey = [](const ProviderRow& row) -> SortKey { return row.health.avgSeeders(); };
    columns.append(seeds);

    ProviderCol newest = column("newest", QCoreApplication::translate("ProvidersView", "Newest item"), 90);
    newest.text = newestText;
    columns.append(newest);

    ProviderCol checked = column("checked", QCoreApplication::translate("ProvidersView", "Last check"), 90);
    checked.text = checkedText;
    columns.append(checked);

    ProviderCol follow = column("follow", QCoreApplication::translate("ProvidersView", "Follow"), 60);
    follow.cell = [](QPainter& p, const QRect& r, const ProviderRow& row, const CellPaintContext& context) {
        paintSwitch(p, switchRect(r), row.provider.followed, context.palette);
    };
    // Switch columns sort as 0 and 1, so off comes before on in ascending order.
    follow.sortKey = [](const ProviderRow& row) -> SortKey { return std::int64_t(row.provider.followed ? 1 : 0); };
    columns.append(follow);

    ProviderCol monitor = column("monitor", QCoreApplication::translate("ProvidersView", "Monitor"), 64);
    monitor.cell = [](QPainter& p, const QRect& r, const ProviderRow& row, const CellPaintContext& context) {
        paintSwitch(p, switchRect(r), row.provider.enabled, context.palette);
    };
    monitor.sortKey = [](const ProviderRow& row) -> SortKey { return std::int64_t(row.provider.enabled ? 1 : 0); };
    columns.append(monitor);

    ProviderCol url = column("url", QCoreApplication::translate("ProvidersView", "URL"), 260);
    // Shows the redacted address, never the raw field.
    url.text = [](const ProviderRow& row) { return urlText(row.provider); };
    columns.append(url);

    return columns;
}

} // namespace hl
