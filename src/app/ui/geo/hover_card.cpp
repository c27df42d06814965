/*
 * Builds and paints the card for one peer group. setGroup turns the group into a title, a summary
 * and at most kMaxRows peer rows plus a "more" line, sizes the widget to fit them and asks for a
 * repaint. paintEvent then lays those strings out top to bottom, and lines() returns the same
 * strings in the same order.
 */
#include "app/ui/geo/hover_card.h"

#include "app/ui/fonts.h"
#include "app/ui/geo/flags.h"
#include "app/ui/theme.h"
#include "utils/format.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace hl {

namespace {

constexpr int kPadding = 10;
constexpr int kRowHeight = 16;
const QColor kUploadOrange(0xF2, 0x8C, 0x28);

} // namespace

HoverCard::HoverCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("peerMapHoverCard"));
    // The card takes no mouse events, so the pointer acts on whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HoverCard::setGroup(const PeerGroup& group)
{
    m_title = flagEmoji(group.countryCode) + QStringLiteral("  ") + group.label;
    const int count = int(group.peers.size());
    // One peer takes the fixed singular text; other counts go through the %n plural form.
    m_summary = (count == 1 ? tr("1 peer · ↓ %1 · ↑ %2") : tr("%n peers · ↓ %1 · ↑ %2", nullptr, count))
                    .arg(formatSpeedOrZero(group.down()), formatSpeedOrZero(group.up()));
    QList<PeerEntry> peers = group.peers;
    // Busiest first by combined down and up rate; the stable sort keeps the group's order among
    // peers with equal totals.
    std::stable_sort(peers.begin(), peers.end(), [](const PeerEntry& a, const PeerEntry& b) {
        return a.downSpeed + a.upSpeed > b.downSpeed + b.upSpeed;
    });
    m_rows.clear();
    for (qsizetype i = 0; i < std::min<qsizetype>(peers.size(), kMaxRows); ++i) {
        const PeerEntry& peer = peers[i];
        Row row{peer.ip + QStringLiteral("  ") + peer.client, {}, {}};
        // A zero rate leaves its part empty, so the row shows no arrow for it and lines() adds
        // nothing.
        if (peer.downSpeed > 0)
            row.down = tr(" ↓%1/s").arg(formatBytes(peer.downSpeed));
        if (peer.upSpeed > 0)
            row.up = tr(" ↑%1/s").arg(formatBytes(peer.upSpeed));
        m_rows.append(row);
    }
    m_more = peers.size() > kMaxRows ? tr("+ %1 more").arg(peers.size() - kMaxRows) : QString();
    const int rows = int(m_rows.size()) + (m_more.isEmpty() ? 0 : 1);
    // The height matches paintEvent's layout: padding top and bottom, 20 for the title, 18 plus 4
    // for the summary, 5 below the divider, then 16 per row. For 10 peers that is 8 rows plus the
    // "+ 2 more" line: 20 + 47 + 9 × 16 = 211.
    setFixedSize(kWidth, kPadding * 2 + 20 + 18 + 9 + rows * kRowHeight);
    update();
}

QStringList HoverCard::lines() const
{
    QStringList lines{m_title, m_summary};
    for (const Row& row : m_rows)
        lines.append(row.text + row.down + row.up);
    if (!m_more.isEmpty())
        lines.append(m_more);
    return lines;
}

void HoverCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    painter.setPen(dividerColor(pal));
    painter.setBrush(withOpacity(pal.color(QPalette::Window), 0.95));
    // Insetting by half a pixel keeps the one-pixel outline inside the widget's bounds.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    const int inner = width() - 2 * kPadding;
    int y = kPadding;
    painter.setPen(pal.color(QPalette::WindowText));
    painter.setFont(fonts::sized(14, QFont::DemiBold));
    painter.drawText(QRect(kPadding, y, inner, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(painter.font()).elidedText(m_title, Qt::ElideRight, inner));
    y += 20;
    painter.setFont(fonts::sized(12));
    painter.setPen(secondaryText(pal));
    painter.drawText(QRect(kPadding, y, inner, 18), Qt::AlignLeft | Qt::AlignVCenter, m_summary);
    y += 22;
    painter.setPen(dividerColor(pal));
    painter.drawLine(kPadding, y, width() - kPadding, y);
    y += 5;

    const QFont rowFont = fonts::sized(11);
    const QFontMetrics metrics(rowFont);
    painter.setFont(rowFont);
    for (const Row& row : m_rows) {
        // The rates are measured first and the peer text is elided to the width left over, so the
        // rates fit after it; max keeps the width from going negative when the rates alone fill
        // the row.
        const int ratesWidth = metrics.horizontalAdvance(row.down) + metrics.horizontalAdvance(row.up);
        const QString text = metrics.elidedText(row.text, Qt::ElideRight, std::max(0, inner - ratesWidth));
        int x = kPadding;
        painter.setPen(pal.color(QPalette::WindowText));
        painter.drawText(QRect(x, y, inner, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        // Each part starts where the previous one ended, so the three pieces read as one line in
        // different colours.
        x += metrics.horizontalAdvance(text);
        if (!row.down.isEmpty()) {
            painter.setPen(HlColors::download);
            painter.drawText(QRect(x, y, inner, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, row.down);
            x += metrics.horizontalAdvance(row.down);
        }
        if (!row.up.isEmpty()) {
            painter.setPen(kUploadOrange);
            painter.drawText(QRect(x, y, inner, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, row.up);
        }
        y += kRowHeight;
    }
    if (!m_more.isEmpty()) {
        painter.setPen(secondaryText(pal));
        painter.drawText(QRect(kPadding, y, inner, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter, m_more);
    }
}

} // namespace hl
