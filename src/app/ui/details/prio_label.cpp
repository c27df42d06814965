/*
 * Maps each file priority to a label, a colour and a menu position. It draws the priority either
 * as a dot followed by bold text in a rectangle, or as a dot alone in a small icon. paint and
 * dotIcon both take their colour from color(), so the two views agree.
 */
#include "app/ui/details/prio_label.h"

#include "app/ui/theme.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace hl::prio_label {

namespace {

constexpr int kDot = 8;
constexpr int kGap = 6;

} // namespace

QString text(FilePriority priority)
{
    switch (priority) {
    case FilePriority::skip:
        return QStringLiteral("Don't Download");
    case FilePriority::low:
        return QStringLiteral("Low");
    case FilePriority::normal:
        return QStringLiteral("Normal");
    case FilePriority::high:
        return QStringLiteral("High");
    }
    // Reached only for a value outside the four enumerators. It falls back to the normal label, as
    // color() falls back to the normal colour.
    return QStringLiteral("Normal");
}

QColor color(FilePriority priority)
{
    switch (priority) {
    case FilePriority::skip:
        return HlColors::paused;
    case FilePriority::low:
        return {0xEF, 0x7D, 0x1A};
    case FilePriority::normal:
        return HlColors::upload;
    case FilePriority::high:
        return HlColors::download;
    }
    return HlColors::upload;
}

QList<FilePriority> menuOrder()
{
    return {FilePriority::high, FilePriority::normal, FilePriority::low, FilePriority::skip};
}

void paint(QPainter& painter, const QRect& rect, FilePriority priority, const QFont& font)
{
    const QColor colour = color(priority);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The dot sits at the rectangle's left edge, centred vertically. For a rect from y 0 to 19,
    // center().y() is 9, so the dot's top is 9 - 4 + 0.5 = 5.5.
    const QRectF dot(rect.left(), rect.center().y() - kDot / 2.0 + 0.5, kDot, kDot);
    painter.drawEllipse(dot);
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    painter.setFont(bold);
    painter.setPen(colour);
    const QRect textRect = rect.adjusted(kDot + kGap, 0, 0, 0);
    // The text starts 14 px in, after the dot and the gap, and is cut with an ellipsis to fit the
    // width that remains.
    const QString shown = painter.fontMetrics().elidedText(text(priority), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

QIcon dotIcon(FilePriority priority)
{
    QPixmap pixmap(32, 32);
    // A 32x32 pixmap at ratio 2 is 16x16 logical pixels, so the 8-pixel dot at 4,4 is centred (4 +
    // 8 + 4 = 16).
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(priority));
    painter.drawEllipse(QRectF(4, 4, kDot, kDot));
    return QIcon(pixmap);
}

} // namespace hl::prio_label
