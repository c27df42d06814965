/*
 * Draws a checkable chip by hand: a rounded shape tinted while checked and outlined otherwise, an
 * optional leading icon, then the text. Its preferred width is built from the same padding and
 * icon measures the painting uses. So a plain chip grows while checked to make room for its check
 * mark.
 */
#include "app/ui/widgets/filter_chip.h"

#include "app/ui/fonts.h"
#include "app/ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace hl {

namespace {
constexpr int kPadding = 12;
constexpr int kIconSize = 14;
constexpr int kIconGap = 4;
} // namespace

FilterChip::FilterChip(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(fonts::sized(12));
    setFixedHeight(kHeight);
    setAccessibleName(text);
    // The size hint of a plain chip depends on the checked state, so layouts must ask for it again
    // on every toggle.
    connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

FilterChip::FilterChip(std::optional<Icon> icon, const QString& text, QWidget* parent) : FilterChip(text, parent)
{
    m_icon = icon;
    // The check mark is turned off even when no icon is given, so such a chip shows no icon at
    // all.
    m_checkMark = false;
}

QSize FilterChip::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // With text 40 pixels wide, a plain chip is 24 + 40 = 64 wide unchecked and 64 + 18 = 82
    // checked.
    const int icon = (m_icon || (m_checkMark && isChecked())) ? kIconSize + kIconGap : 0;
    return {kPadding * 2 + icon + textWidth, kHeight};
}

void FilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor primary = primaryColor(pal);
    QPainterPath shape;
    // The half-pixel inset puts the one-pixel pen on whole pixels inside the widget rather than
    // across its edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(box, 8, 8);
    if (isChecked()) {
        painter.fillPath(shape, withOpacity(primary, 0.18));
        painter.setPen(QPen(withOpacity(primary, 0.6), 1));
    } else {
        if (underMouse())
            painter.fillPath(shape, withOpacity(pal.color(QPalette::Text), 0.05));
        painter.setPen(QPen(dividerColor(pal), 1));
    }
    painter.drawPath(shape);
    // The focus ring is drawn over the border with a thicker, fainter pen.
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(pal.color(QPalette::Text), 0.35), 1.5));
        painter.drawPath(shape);
    }

    int x = kPadding;
    const QColor ink = isEnabled() ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text);
    // A given icon always shows; otherwise the check mark shows only for a plain chip that is
    // checked.
    const std::optional<Icon> shown = m_icon ? m_icon : (m_checkMark && isChecked() ? std::optional(Icon::check) : std::nullopt);
    if (shown) {
        const QColor iconInk = isChecked() ? primary : ink;
        paintIcon(painter, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), *shown, iconInk);
        x += kIconSize + kIconGap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    // The text box starts after the icon, or at the padding, and ends at the right padding.
    painter.drawText(QRect(x, 0, width() - x - kPadding + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace hl
