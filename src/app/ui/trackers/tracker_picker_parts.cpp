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

namespace {

QPixmap renderGlyph(PickerGlyph glyph, const QColor& color, int size, qreal dpr)
{
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case PickerGlyph::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case PickerGlyph::check: {
        QPainterPath path(QPointF(5, 12.5));
        path.lineTo(10, 17.5);
        path.lineTo(19, 7);
        p.drawPath(path);
        break;
    }
    case PickerGlyph::cross:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case PickerGlyph::bolt: {
        QPainterPath path(QPointF(13.5, 2.5));
        path.lineTo(5, 13.5);
        path.lineTo(11.5, 13.5);
        path.lineTo(10.5, 21.5);
        path.lineTo(19, 10.5);
        path.lineTo(12.5, 10.5);
        path.closeSubpath();
        p.setBrush(color);
        p.drawPath(path);
        break;
    }
    }
    return pixmap;
}

} // namespace

QIcon pickerGlyph(PickerGlyph glyph, const QColor& color)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    QIcon icon;
    for (int size : {16, 20, 24, 32}) {
        icon.addPixmap(renderGlyph(glyph, color, size, dpr), QIcon::Normal);
        icon.addPixmap(renderGlyph(glyph, color, size, dpr), QIcon::Active);
        icon.addPixmap(renderGlyph(glyph, disabled, size, dpr), QIcon::Disabled);
    }
    return icon;
}

// ---------------------------------------------------------------- chip

CategoryChip::CategoryChip(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color)
{
    setObjectName(QStringLiteral("categoryChip"));
    setFont(fonts::sized(11, QFont::DemiBold));
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(text);
}

QSize CategoryChip::sizeHint() const
{
    return {kWidth, fontMetrics().height() + 8};
}

void CategoryChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_color, 0.14));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(m_color);
    p.setFont(font());
    const QRect textBox = rect().adjusted(8, 0, -8, 0);
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_text, Qt::ElideRight, textBox.width()));
}

// ---------------------------------------------------------------- status dot

StatusDot::StatusDot(QWidget* parent) : QWidget(parent), m_ring(new ProgressRing(kDiameter, this))
{
    setObjectName(QStringLiteral("statusDot"));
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
    m_ring->setVisible(busy);
    update();
}

void StatusDot::setToolTipSource(std::function<QString()> source)
{
    m_source = std::move(source);
    if (m_source)
        setToolTip(m_source());
}

bool StatusDot::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && m_source)
        setToolTip(m_source());
    return QWidget::event(event);
}

void StatusDot::paintEvent(QPaintEvent*)
{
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
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit submitted();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

QSize OneLineLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2, QLabel::minimumSizeHint().height()};
}

void OneLineLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect box = contentsRect();
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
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
    p.setPen(QPen(dividerColor(palette()), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void PressableRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PressableRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit pressed();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace hl
