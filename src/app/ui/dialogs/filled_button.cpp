/*
 * Paints a rounded, filled push button itself instead of leaving it to the style. The fill comes
 * from the danger flag or the palette highlight; it is darkened while pressed, lightened on hover,
 * and greyed when disabled. Busy mode disables the button, shows a child progress ring that
 * resizeEvent keeps centred, and skips the text and icon. With an icon, the icon and the text are
 * centred together as one group.
 */
#include "app/ui/dialogs/filled_button.h"

#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace hl {

namespace {
constexpr int kHeight = 32;
constexpr int kPadding = 20;
constexpr int kRing = 14;
} // namespace

FilledButton::FilledButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_ring(new ProgressRing(kRing, this))
{
    m_ring->setColor(Qt::white);
    m_ring->hide();
    setCursor(Qt::PointingHandCursor);
}

void FilledButton::setDanger(bool danger)
{
    m_danger = danger;
    update();
}

void FilledButton::setBusy(bool busy)
{
    m_busy = busy;
    m_ring->setVisible(busy);
    // Disabling blocks clicks while busy; paintEvent tells busy apart from plainly disabled and
    // keeps the normal fill.
    setEnabled(!busy);
    update();
}

QColor FilledButton::fillColor() const
{
    return m_danger ? HlColors::error : palette().color(QPalette::Highlight);
}

// Delegates to the text constructor so the ring and the cursor are set up before the icon is
// stored.
FilledButton::FilledButton(Icon icon, const QString& text, QWidget* parent) : FilledButton(text, parent)
{
    m_icon = icon;
}

QSize FilledButton::sizeHint() const
{
    const int iconWidth = m_icon ? kIconSize + kIconGap : 0;
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // The width is icon, gap, text and 20 pixels on each side, never under 72; the height is fixed
    // at 32. Example: an icon and text 40 wide give 16 + 6 + 40 + 40 = 102.
    return {std::max(iconWidth + textWidth + 2 * kPadding, 72), kHeight};
}

void FilledButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = fillColor();
    QColor ink = Qt::white;
    if (!isEnabled() && !m_busy) {
        fill = palette().color(QPalette::Text);
        fill.setAlphaF(0.12);
        ink = palette().color(QPalette::Text);
        ink.setAlphaF(0.38);
    } else if (isDown()) {
        fill = fill.darker(115);
    } else if (underMouse()) {
        fill = fill.lighter(108);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, fill);
    if (hasFocus() && !m_busy) {
        QColor ring = palette().color(QPalette::Text);
        ring.setAlphaF(0.35);
        painter.setPen(QPen(ring, 1.5));
        painter.drawPath(shape);
    }
    if (m_busy)
        return;
    painter.setPen(ink);
    painter.setFont(font());
    if (!m_icon) {
        painter.drawText(rect(), Qt::AlignCenter, text());
        return;
    }
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Left edge of the centred icon-and-text group, clamped to 0 when the group is wider than the
    // button.
    const int left = std::max(0, (width() - (kIconSize + kIconGap + textWidth)) / 2);
    paintIcon(painter, QRectF(left, (height() - kIconSize) / 2.0, kIconSize, kIconSize), *m_icon, ink);
    painter.setPen(ink);
    painter.drawText(QRect(left + kIconSize + kIconGap, 0, width() - left - kIconSize - kIconGap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

void FilledButton::resizeEvent(QResizeEvent* event)
{
    // Keeps the 14-pixel ring centred whenever the button changes size.
    m_ring->move((width() - kRing) / 2, (height() - kRing) / 2);
    QPushButton::resizeEvent(event);
}

} // namespace hl
