/*
 * A fixed-size widget that fills itself with the theme's divider colour, read from its palette on
 * each paint.
 */
#include "app/ui/home/divider.h"

#include "app/ui/theme.h"

#include <QPainter>

namespace hl {

Divider::Divider(int width, int height, QWidget* parent) : QWidget(parent)
{
    setFixedSize(width, height);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), dividerColor(palette()));
}

} // namespace hl
