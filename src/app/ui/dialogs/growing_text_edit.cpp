/*
 * A plain-text edit that sets its own fixed height. fit reads the document's height in lines,
 * clamps it between the least and most lines, and converts it to pixels. fit reruns when blocks
 * are added or removed, when the layout's document size changes, on resize (where wrapping
 * changes) and on a font change.
 */
#include "app/ui/dialogs/growing_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>

#include <algorithm>
#include <cmath>

namespace hl {

GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minLines(std::max(1, minLines)), m_maxLines(std::max(minLines, maxLines))
{
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &GrowingTextEdit::fit);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &GrowingTextEdit::fit);
    fit();
}

void GrowingTextEdit::fit()
{
    // The plain-text layout measures its height in lines.
    const double lines = document()->documentLayout()->documentSize().height();
    // A height of 2.3 lines rounds up to 3; with limits 2 and 5 the field shows 3, while 7 lines
    // show 5 and scroll.
    m_shownLines = std::clamp(static_cast<int>(std::ceil(lines)), m_minLines, m_maxLines);
    const QMargins margins = contentsMargins();
    // Lines in pixels, plus the document margin above and below, the contents margins and 2 more
    // pixels.
    const int height = m_shownLines * fontMetrics().lineSpacing()
        + static_cast<int>(2 * document()->documentMargin()) + margins.top() + margins.bottom() + 2;
    // Only applied when the height differs, since a new fixed height resizes the widget and calls
    // fit again.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void GrowingTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void GrowingTextEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

} // namespace hl
