/*
 * Paints ToggleSwitch as a fixed 36×20 rounded track with a round thumb inset 3 px from the
 * track's edge. The thumb sits at the left while off and at the right while on, and a ring is
 * drawn around the track while it has focus. The on/off state and clicking come from
 * QAbstractButton, which is made checkable here.
 */
#include "app/ui/preferences/toggle_switch.h"

#include "app/ui/theme.h"

#include <QPainter>

namespace hl {

namespace {
constexpr int kWidth = 36;
constexpr int kHeight = 20;
constexpr int kThumbInset = 3;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("toggleSwitch"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // The switch takes focus only by keyboard, so a mouse click does not draw the focus ring.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {kWidth, kHeight};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled switch is drawn whole at 38% opacity instead of in separate disabled colours.
    if (!isEnabled())
        painter.setOpacity(0.38);
    // The track is centred vertically when the widget is taller than 20 px and inset half a pixel
    // on every side.
    const QRectF track = QRectF(0, (height() - kHeight) / 2.0, kWidth, kHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPalette& p = palette();
    const QColor trackColour = isChecked() ? primaryColor(p) : p.color(QPalette::Mid);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColour);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    // The track's height is 19 after the inset, so the thumb's diameter is 19 - 6 = 13.
    const double diameter = track.height() - 2 * kThumbInset;
    // On, x is 35.5 - 3 - 13 = 19.5; off, x is 0.5 + 3 = 3.5.
    const double x = isChecked() ? track.right() - kThumbInset - diameter : track.left() + kThumbInset;
    painter.setBrush(isChecked() ? QColor(Qt::white) : p.color(QPalette::Base));
    painter.drawEllipse(QRectF(x, track.top() + kThumbInset, diameter, diameter));

    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(p.color(QPalette::Text), 0.35), 1.5));
        // The ring lies 1 px outside the track, with its radius grown to match, in the text colour
        // at 35% opacity.
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), track.height() / 2 + 1, track.height() / 2 + 1);
    }
}

} // namespace hl
