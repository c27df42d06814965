/*
 * Paints and wires the small widgets that make up a tracker picker row and its frame. Each one
 * either draws itself in paintEvent with a QPainter or overrides a single event handler, and none
 * of them shares state with another. The status dot is the only one that swaps what it shows: the
 * circle while idle, a child spinner while busy. It also asks a callback for its tooltip text
 * every time Qt is about to show a tooltip.
 */
#include "app/ui/trackers/tracker_picker_parts.h"

#include "app/ui/dialogs/progress_ring.h"
#include "app/ui/fonts.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace hl {

// ---------------------------------------------------------------- chip

CategoryChip::CategoryChip(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setObjectName(QStringLiteral("categoryChip"));
    setFont(fonts::sized(11, QFont::DemiBold));
    // The fixed width keeps chips of different categories lined up in one column. Longer names are
    // elided in paintEvent, and the full name stays in the tooltip.
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(text);
}

QSize CategoryChip::sizeHint() const
{
    // The height is one line of the chip's font plus 8 pixels. The width never follows the text.
    return {kWidth, fontMetrics().height() + 8};
}

void CategoryChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    // The fill is the category colour at 14% opacity, and the text below uses the full colour, so
    // both come from the one colour.
    p.setBrush(withOpacity(m_color, 0.14));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(m_color);
    p.setFont(font());
    // Leaves 8 pixels of padding on each side. The name is elided to the remaining width, so a
    // long category never widens the chip.
    const QRect textBox = rect().adjusted(8, 0, -8, 0);
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_text, Qt::ElideRight, textBox.width()));
}

// ---------------------------------------------------------------- status dot

StatusDot::StatusDot(QWidget* parent) : QWidget(parent), m_ring(new ProgressRing(kDiameter, this))
{
    setObjectName(QStringLiteral("statusDot"));
    // The widget is 4 pixels larger than the dot, so both the ring and the circle drawn in
    // paintEvent sit at a 2-pixel offset.
    setFixedSize(kDiameter + 4, kDiameter + 4);
    m_ring->move(2, 2);
    m_ring->hide();
}

void StatusDot::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void StatusDot::setBusy(bool busy)
{
    m_busy = busy;
    // While busy, the ring is shown and paintEvent draws nothing, so the circle and the spinner
    // never overlap.
    m_ring->setVisible(busy);
    update();
}

void StatusDot::setToolTipSource(std::function<QString()> source)
{
    m_source = std::move(source);
    // Seeds the tooltip right away. event() refreshes it on each tooltip request, so an empty
    // callback keeps the last text.
    if (m_source)
        setToolTip(m_source());
}

bool StatusDot::event(QEvent* event)
{
    // The tooltip is recomputed before the base handler shows it, so the text reflects the current
    // state rather than the state when the source was set.
    if (event->type() == QEvent::ToolTip && m_source)
        setToolTip(m_source());
    return QWidget::event(event);
}

void StatusDot::paintEvent(QPaintEvent*)
{
    // The busy ring is a child widget and paints itself.
    if (m_busy)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(QRectF(2, 2, kDiameter, kDiameter));
}

// ---------------------------------------------------------------- the rest

void SubmitLineEdit::keyPressEvent(QKeyEvent* event)
{
    // Both the main Return key and the keypad Enter are taken. Because the base handler is
    // skipped, QLineEdit's own Return handling does not run, and submitted is the only reaction.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit submitted();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

QSize OneLineLabel::minimumSizeHint() const
{
    // The minimum width is just the ellipsis plus 2 pixels, so a layout can shrink the label down
    // to "…" instead of widening the row. The height still comes from QLabel.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2, QLabel::minimumSizeHint().height()};
}

void OneLineLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect box = contentsRect();
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    // Draws the text itself, elided to the contents width on one line. QLabel's own painting, such
    // as word wrap or rich text, is not used.
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
}

RoundedBox::RoundedBox(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void RoundedBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Draws a 1-pixel divider-coloured border over the Base colour with an 8-pixel radius. The
    // half-pixel inset keeps the border line inside the widget's rect.
    p.setPen(QPen(dividerColor(palette()), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void PressableRow::mousePressEvent(QMouseEvent* event)
{
    // The left press is accepted but not acted on. Accepting it makes this widget receive the
    // matching release.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PressableRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The row emits pressed only when the release lands inside it, so dragging off the row cancels
    // the press. Child buttons accept their own clicks, so those clicks never reach the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit pressed();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace hl
