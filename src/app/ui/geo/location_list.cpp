/*
 * Shows the peer groups as a scrolling list of fixed-height rows. LocationList owns a scroll area
 * whose content is the private Rows widget; setGroups and setHighlighted pass straight through to
 * it. Rows turns pointer moves and releases into the list's rowHovered and rowClicked signals, and
 * the test accessors read Rows' row data directly.
 */
#include "app/ui/geo/location_list.h"

#include "app/ui/fonts.h"
#include "app/ui/geo/flags.h"
#include "app/ui/theme.h"
#include "utils/format.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace hl {

class LocationList::Rows : public QWidget {
public:
    explicit Rows(LocationList* list) : QWidget(list), m_list(list)
    {
        setObjectName(QStringLiteral("locationRows"));
        setMouseTracking(true);
    }

    void setGroups(const QList<PeerGroup>& groups)
    {
        m_rows.clear();
        for (const PeerGroup& group : groups)
            m_rows.append({group.key, flagEmoji(group.countryCode), group.label, LocationList::subtitle(group)});
        // With no rows the widget keeps 60 points of height for the empty text; otherwise each
        // group takes one 40-point row.
        setFixedHeight(m_rows.isEmpty() ? 60 : int(m_rows.size()) * kRowHeight);
        update();
    }

    void setHighlighted(const QString& key)
    {
        if (m_highlighted == key)
            return;
        m_highlighted = key;
        update();
    }

    struct Row {
        QString key;
        QString flag;
        QString label;
        QString subtitle;
    };
    QList<Row> m_rows;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QPalette& pal = palette();
        if (m_rows.isEmpty()) {
            painter.setPen(secondaryText(pal));
            painter.setFont(fonts::sized(12));
            painter.drawText(rect(), Qt::AlignCenter, LocationList::tr("No locations yet"));
            return;
        }
        // Only rows the exposed rectangle touches are drawn: a rect from y 85 to 170 paints rows 2
        // to 4, capped at the last row.
        const int first = std::max(0, event->rect().top() / kRowHeight);
        const int last = std::min<int>(int(m_rows.size()) - 1, event->rect().bottom() / kRowHeight);
        const QFont flagFont = fonts::sized(18);
        const QFont labelFont = fonts::sized(13, QFont::Medium);
        const QFont subFont = fonts::sized(11);
        const QFontMetrics labelMetrics(labelFont);
        for (int i = first; i <= last; ++i) {
            const Row& row = m_rows[i];
            const QRect box(0, i * kRowHeight, width(), kRowHeight);
            // The highlighted group is set from outside and may differ from the hovered row.
            if (row.key == m_highlighted)
                painter.fillRect(box, withOpacity(primaryColor(pal), 0.14));
            painter.setFont(flagFont);
            painter.setPen(pal.color(QPalette::WindowText));
            painter.drawText(QRect(8, box.top(), 28, kRowHeight), Qt::AlignCenter, row.flag);
            // The flag sits in a 28-point box at x 8, and the text starts at 42 and keeps 8 points
            // clear on the right; the subtitle line ends 3 points above the row's bottom.
            const int textLeft = 42;
            const int textWidth = width() - textLeft - 8;
            painter.setFont(labelFont);
            painter.drawText(QRect(textLeft, box.top() + 3, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                             labelMetrics.elidedText(row.label, Qt::ElideRight, textWidth));
            painter.setFont(subFont);
            painter.setPen(secondaryText(pal));
            painter.drawText(QRect(textLeft, box.top() + 21, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                             row.subtitle);
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override { hoverRow(rowAt(event->position().toPoint())); }
    void leaveEvent(QEvent*) override { hoverRow(-1); }
    // A click counts on release, and only for the left button over a row.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const int row = rowAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && row >= 0)
            emit m_list->rowClicked(m_rows[row].key);
    }

private:
    int rowAt(const QPoint& point) const
    {
        const int row = point.y() / kRowHeight;
        // The y ≥ 0 test matters because integer division rounds towards zero, which would map y
        // from −39 to −1 onto row 0. Anything past the last row gives −1 too.
        return point.y() >= 0 && row < m_rows.size() ? row : -1;
    }

    void hoverRow(int row)
    {
        // Signals only on a change of row, so moving within one row emits nothing and leaving
        // emits one empty key.
        if (row == m_hoveredRow)
            return;
        m_hoveredRow = row;
        emit m_list->rowHovered(row >= 0 ? m_rows[row].key : QString());
    }

    LocationList* m_list;
    QString m_highlighted;
    int m_hoveredRow = -1;
};

LocationList::LocationList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("locationList"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The rows widget takes the scroll area's width, and the horizontal bar stays off, so long
    // labels are elided rather than scrolled.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new Rows(this);
    m_scroll->setWidget(m_rows);
    m_scroll->setAlignment(Qt::AlignTop);
    layout->addWidget(m_scroll);
    // Starts in the empty state so the empty-text height applies before any groups arrive.
    m_rows->setGroups({});
}

QString LocationList::subtitle(const PeerGroup& group)
{
    const int n = int(group.peers.size());
    // Rates appear only when non-zero; for example, 3 peers that are only downloading give "3
    // peers  ↓ " followed by the formatted rate.
    QStringList parts{n == 1 ? tr("1 peer") : tr("%n peers", nullptr, n)};
    if (group.down() > 0)
        parts.append(tr("↓ %1").arg(formatSpeed(group.down())));
    if (group.up() > 0)
        parts.append(tr("↑ %1").arg(formatSpeed(group.up())));
    return parts.join(QStringLiteral("  "));
}

void LocationList::setGroups(const QList<PeerGroup>& groups)
{
    m_rows->setGroups(groups);
}

void LocationList::setHighlighted(const QString& key)
{
    m_rows->setHighlighted(key);
}

QStringList LocationList::rowText(int row) const
{
    // An index outside the rows gives an empty list.
    if (row < 0 || row >= m_rows->m_rows.size())
        return {};
    const Rows::Row& r = m_rows->m_rows[row];
    return {r.label, r.subtitle};
}

int LocationList::rowCount() const
{
    return int(m_rows->m_rows.size());
}

QString LocationList::emptyText() const
{
    return m_rows->m_rows.isEmpty() ? tr("No locations yet") : QString();
}

QWidget* LocationList::rowsWidget() const
{
    return m_rows;
}

QPoint LocationList::rowCentre(int row) const
{
    // x is half the list's fixed width and y is the row's middle, so row 2 gives (125, 100). The
    // row index is not checked.
    return QPoint(kWidth / 2, row * kRowHeight + kRowHeight / 2);
}

} // namespace hl
