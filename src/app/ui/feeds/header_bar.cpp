/*
 * Lays the owner's rows in a padded vertical layout and paints a one-pixel divider along the
 * bottom edge. A given height fixes the bar; otherwise only its height is fixed, following the
 * rows' size hint.
 */
#include "app/ui/feeds/header_bar.h"

#include "app/ui/theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace hl {

HeaderBar::HeaderBar(std::optional<int> height, QWidget* parent) : QWidget(parent), m_rows(new QVBoxLayout(this))
{
    // One more pixel at the bottom for the divider.
    m_rows->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding + 1);
    m_rows->setSpacing(8);
    if (height)
        setFixedHeight(*height);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HeaderBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), dividerColor(palette()));
}

} // namespace hl
