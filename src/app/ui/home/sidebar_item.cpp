/*
 * Draws one sidebar row by hand and runs its click action on a left press. The setters store state
 * and repaint, most of them only on a real change; setIconColor always repaints. paintEvent lays
 * the row out from both ends: the icon from the left, the spinner or count from the right, then
 * the text elided into the space left between them.
 */
#include "app/ui/home/sidebar_item.h"

#include "app/ui/fonts.h"

#include "app/ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace hl {

SidebarItem::SidebarItem(Icon icon, QString text, int level, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_text(std::move(text)), m_level(level)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_text);
    QFont f = font();
    f.setPointSizeF(fonts::points(12.5));
    setFont(f);
    // Fixed at 28 pixels high, matching the height that sizeHint reports.
    setFixedHeight(28);
}

void SidebarItem::setCount(std::optional<int> count)
{
    if (m_count == count)
        return;
    m_count = count;
    update();
}

void SidebarItem::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SidebarItem::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // The spinner timer is created on the first busy call and parented to the item; later calls
    // only start or stop it.
    if (busy && !m_spin) {
        m_spin = new QTimer(this);
        m_spin->setInterval(50);
        connect(m_spin, &QTimer::timeout, this, [this] {
            // Turning 30 degrees every 50 ms gives one full turn every 600 ms.
            m_spinAngle = (m_spinAngle + 30) % 360;
            update();
        });
    }
    if (m_spin) {
        if (busy)
            m_spin->start();
        else
            m_spin->stop();
    }
    update();
}

void SidebarItem::setIconColor(std::optional<QColor> colour)
{
    m_iconColor = std::move(colour);
    update();
}

QString SidebarItem::countText() const
{
    return m_count && *m_count > 0 ? QString::number(*m_count) : QString();
}

QSize SidebarItem::sizeHint() const
{
    return {180, 28};
}

void SidebarItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const QRectF row = QRectF(rect()).adjusted(6, 1, -6, -1);
    if (m_selected) {
        QPainterPath path;
        path.addRoundedRect(row, 6, 6);
        painter.fillPath(path, withOpacity(primaryColor(p), 0.16));
    }
    // Each level indents by 14 pixels. At level 0 the icon starts 14 pixels from the widget's left
    // edge, at level 1 at 28.
    const double left = row.left() + 8 + 14 * m_level;
    // Selection overrides a custom icon colour; with neither set, the secondary text colour is
    // used.
    const QColor iconColour = m_selected ? primaryColor(p) : m_iconColor.value_or(secondaryText(p));
    paintIcon(painter, QRectF(left, (height() - 16) / 2.0, 16, 16), m_icon, iconColour);

    double right = row.right() - 8;
    if (m_busy) {
        const QRectF ring(right - 10, (height() - 10) / 2.0, 10, 10);
        painter.setPen(QPen(primaryColor(p), 1.6, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree. Starting at minus the spin angle makes the
        // 270-degree arc move clockwise as the angle grows.
        painter.drawArc(ring, -m_spinAngle * 16, 270 * 16);
        right -= 16;
    } else if (const QString count = countText(); !count.isEmpty()) {
        QFont small = font();
        small.setPointSizeF(fonts::points(11));
        painter.setFont(small);
        painter.setPen(secondaryText(p));
        const int w = QFontMetrics(small).horizontalAdvance(count);
        painter.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, count);
        right -= w + 8;
    }
    painter.setFont(font());
    painter.setPen(p.color(QPalette::WindowText));
    const double textLeft = left + 16 + 8;
    // The max(0, ...) guard keeps a very narrow row from yielding a negative width.
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, int(std::max(0.0, right - textLeft)));
    painter.drawText(QRectF(textLeft, 0, std::max(0.0, right - textLeft), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     shown);
}

void SidebarItem::mousePressEvent(QMouseEvent* event)
{
    // Acts on press rather than release, and only when a click action is set.
    if (event->button() == Qt::LeftButton && m_onClick)
        m_onClick();
}

} // namespace hl
