/*
 * A checkable pill-shaped filter button with an optional line icon before its text. sizeHint
 * measures the text and adds padding and icon width, so chips shrink to fit their labels.
 * paintEvent picks fill, border and ink from the checked, hovered, focused and enabled states, and
 * draws the icon and text left-aligned.
 */
#include "app/ui/sites/site_category_chip.h"

#include "app/ui/fonts.h"
#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace hl {

namespace {
constexpr int kPadding = 12;
constexpr int kIconSize = 15;
constexpr int kIconGap = 6;
} // namespace

SiteCategoryChip::SiteCategoryChip(std::optional<Icon> icon, const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(fonts::sized(12.5));
    setFixedHeight(kHeight);
}

QSize SiteCategoryChip::sizeHint() const
{
    // With a 60 px label and an icon the hint is 24 + 21 + 60 = 105 wide.
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int icon = m_icon ? kIconSize + kIconGap : 0;
    return {kPadding * 2 + icon + textWidth, kHeight};
}

void SiteCategoryChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor primary = primaryColor(pal);
    QPainterPath shape;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height makes both ends fully round.
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    if (isChecked()) {
        painter.fillPath(shape, withOpacity(primary, 0.18));
        painter.setPen(QPen(withOpacity(primary, 0.6), 1));
    } else {
        if (underMouse())
            painter.fillPath(shape, withOpacity(pal.color(QPalette::Text), 0.05));
        painter.setPen(QPen(dividerColor(pal), 1));
    }
    painter.drawPath(shape);
    // The focus ring is drawn over the state border, so it shows on checked chips too.
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(pal.color(QPalette::Text), 0.35), 1.5));
        painter.drawPath(shape);
    }

    int x = kPadding;
    // Checked chips use the primary colour; otherwise the text colour of the enabled or disabled
    // group is used.
    const QColor ink = isChecked() ? primary : pal.color(isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::Text);
    if (m_icon) {
        paintIcon(painter, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), *m_icon, ink);
        x += kIconSize + kIconGap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x - kPadding + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace hl
