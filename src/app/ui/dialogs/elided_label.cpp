/*
 * Draws wrapped text limited to a number of lines. visibleLines lays the text out at a given width
 * and trims trailing blanks from each line. When text remains after the last allowed line, it
 * shortens that line until the ellipsis fits. heightForWidth, sizeHint and paintEvent all go
 * through visibleLines, so the height layouts reserve matches the lines painted. Changing the text
 * or the font calls updateGeometry so layouts ask again.
 */
#include "app/ui/dialogs/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace hl {

namespace {
const QString kEllipsis = QStringLiteral("…");
}

// A maximum below 1 is raised to 1; the policy announces height-for-width so layouts ask for a
// height matching the width.
ElidedLabel::ElidedLabel(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    // Vertical flags are dropped; paintEvent always centres each line vertically in its own line
    // box.
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void ElidedLabel::setText(const QString& text)
{
    // The same text again does nothing, so there is no relayout or repaint.
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(text);
    updateGeometry();
    update();
}

QStringList ElidedLabel::visibleLines(int width) const
{
    QStringList out;
    if (m_text.isEmpty())
        return out;
    width = std::max(width, 8);
    QString text = m_text;
    // QTextLayout breaks lines at the Unicode line separator, not at a plain newline, so the
    // text's own breaks are kept. The swap keeps the length, so textStart still indexes `text`.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font());
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        QString lineText = text.mid(line.textStart(), line.textLength());
        while (!lineText.isEmpty() && (lineText.back() == QChar::LineSeparator || lineText.back().isSpace()))
            lineText.chop(1);
        // last marks the m_maxLines-th line, and more says text follows it. With m_maxLines 2 and
        // three laid-out lines, the second line loses characters until it plus "…" fits the width,
        // and the loop stops there. With kAllLines, last is never reached.
        const bool last = out.size() == m_maxLines - 1;
        const bool more = line.textStart() + line.textLength() < text.size();
        if (last && more) {
            while (!lineText.isEmpty() && metrics.horizontalAdvance(lineText + kEllipsis) > width)
                lineText.chop(1);
            out.append(lineText + kEllipsis);
            break;
        }
        out.append(lineText);
        if (last)
            break;
    }
    layout.endLayout();
    return out;
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& line : m_text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // The preferred width is the widest explicit line, capped at 400 pixels, plus one; longer text
    // then wraps at that width in heightForWidth.
    const int width = std::min(widest, 400) + 1;
    return {width, heightForWidth(width)};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {40, QFontMetrics(font()).lineSpacing()};
}

int ElidedLabel::heightForWidth(int width) const
{
    // An empty text still takes one line of height.
    const int lines = std::max<int>(1, static_cast<int>(visibleLines(width).size()));
    return lines * QFontMetrics(font()).lineSpacing();
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString& line : visibleLines(width())) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), m_alignment | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

void ElidedLabel::changeEvent(QEvent* event)
{
    // A new font changes line widths and spacing, so the layout must ask for sizes again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace hl
