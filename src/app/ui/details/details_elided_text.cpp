/*
 * Paints a single line of text, elided at the right to fit the current width. It reports the full
 * text width as its size hint while allowing zero width as its minimum.
 */
#include "app/ui/details/details_elided_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace hl {

DetailsElidedText::DetailsElidedText(QWidget* parent) : QWidget(parent)
{
    // Ignored width lets layouts shrink it below the text's width; height stays fixed at one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void DetailsElidedText::setText(const QString& text)
{
    // Same text: no relayout and no repaint.
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void DetailsElidedText::setTextColor(const QColor& colour)
{
    m_colour = colour;
    update();
}

void DetailsElidedText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize DetailsElidedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

QSize DetailsElidedText::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).height()};
}

void DetailsElidedText::changeEvent(QEvent* event)
{
    // A font change alters both size hints, so layouts are told.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void DetailsElidedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An invalid colour, the default, falls back to the palette's window text.
    painter.setPen(m_colour.isValid() ? m_colour : palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
    painter.drawText(rect(), static_cast<int>(m_alignment | Qt::TextSingleLine), shown);
}

} // namespace hl
