/*
 * Paints the table's header strip and turns mouse input on it into sorting and column resizing. It
 * keeps no copy of the columns: it asks the owning DenseTableView for each column's section
 * rectangle, title, alignment, tooltip and sort state every time. A press decides between a drag
 * and a click. A press on a grip starts a resize, fed by the horizontal distance of each mouse
 * move. A press elsewhere only remembers the column, and sorts by it on release if the pointer is
 * still over that column and off any grip.
 */
#include "app/ui/widgets/dense_table_header.h"

#include "app/ui/fonts.h"

#include "app/ui/widgets/dense_table.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace hl {

namespace {

// The sort arrow is 7 pixels wide with 4 pixels before it, so a sorted column takes 11 pixels from
// its title's room.
constexpr int kArrowSize = 7;
constexpr int kArrowGap = 4;

// Titles use the widget's font, resized through fonts::points(12) and made demi-bold.
QFont titleFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(fonts::points(12));
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

DenseTableHeader::DenseTableHeader(DenseTableView* table) : QWidget(table), m_table(table)
{
    setObjectName("tableHeader");
    // Needed so mouseMoveEvent also arrives with no button pressed, which the cursor change over
    // grips relies on.
    setMouseTracking(true);
    setAutoFillBackground(false);
}

int DenseTableHeader::gripAt(int x) const
{
    // A grip is the last kGripWidth pixels inside a section, up to and including right(): a
    // section from x 0 to 99 has its grip at 94..99. The lowest column index that matches wins.
    for (int c = 0; c < m_table->columnCount(); ++c) {
        const QRect section = m_table->headerSectionRect(c);
        if (x >= section.right() + 1 - DenseTableView::kGripWidth && x <= section.right())
            return c;
    }
    return -1;
}

void DenseTableHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Base));
    painter.setFont(titleFont(font()));
    const QFontMetrics metrics = painter.fontMetrics();
    const QColor divider = pal.color(QPalette::Mid);

    for (int c = 0; c < m_table->columnCount(); ++c) {
        const QRect section = m_table->headerSectionRect(c);
        // Sections scrolled wholly out of the header are skipped.
        if (section.right() < 0 || section.left() > width())
            continue;
        const TableColumnInfo info = m_table->columnInfo(c);
        const bool sorted = info.id == m_table->sortColumn();
        QRect content = section.adjusted(DenseTableView::kCellPadding, 0, -DenseTableView::kCellPadding, 0);
        const int arrowRoom = sorted ? kArrowSize + kArrowGap : 0;
        // The arrow's room is taken before eliding; the max keeps a narrow column from asking for
        // a negative width. A sorted 40-pixel column has 28 pixels of content, which leaves 17 for
        // the title.
        const QString title = metrics.elidedText(info.title, Qt::ElideRight, std::max(0, content.width() - arrowRoom));
        const int textWidth = metrics.horizontalAdvance(title);
        int textLeft = content.left();
        // Alignment places the title and arrow as one block. With content starting at 6 and 88
        // wide, a 40-pixel title and an 11-pixel arrow, centring gives 6 + (88 - 51) / 2 = 24.
        if (info.align & Qt::AlignRight)
            textLeft = content.right() + 1 - textWidth - arrowRoom;
        else if (info.align & Qt::AlignHCenter)
            textLeft = content.left() + (content.width() - textWidth - arrowRoom) / 2;
        // The clip keeps an arrow that no longer fits, once the title is elided to nothing, from
        // spilling into the next section.
        painter.setClipRect(section);
        painter.setPen(pal.color(QPalette::PlaceholderText));
        painter.drawText(QRect(textLeft, content.top(), textWidth, content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, title);
        if (sorted) {
            const double x = textLeft + textWidth + kArrowGap;
            const double cy = content.center().y() + 0.5;
            // The triangle is 7 wide and 3.85 high, pointing up when ascending and down when
            // descending. The half pixel moves its centre onto the middle of the row of pixels.
            const double h = kArrowSize * 0.55;
            QPainterPath arrow;
            if (m_table->sortAscending()) {
                arrow.moveTo(x, cy + h / 2);
                arrow.lineTo(x + kArrowSize, cy + h / 2);
                arrow.lineTo(x + kArrowSize / 2.0, cy - h / 2);
            } else {
                arrow.moveTo(x, cy - h / 2);
                arrow.lineTo(x + kArrowSize, cy - h / 2);
                arrow.lineTo(x + kArrowSize / 2.0, cy + h / 2);
            }
            arrow.closeSubpath();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(arrow, pal.color(QPalette::PlaceholderText));
            // Antialiasing goes off again so the dividers stay sharp one-pixel lines.
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        painter.setClipping(false);
        // The grip's visible part: a divider at the column's right edge.
        painter.fillRect(QRect(section.right() - DenseTableView::kGripWidth / 2, section.top() + 5, 1,
                               section.height() - 10),
                         divider);
    }
    // A one-pixel rule along the header's bottom edge, across its whole width.
    painter.fillRect(QRect(0, height() - 1, width(), 1), divider);
}

void DenseTableHeader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int x = event->position().toPoint().x();
    m_dragColumn = gripAt(x);
    // A grip wins over the title under it: a press on a grip never records a column to sort.
    m_pressColumn = m_dragColumn < 0 ? m_table->columnAt(x) : -1;
    m_lastX = event->position().x();
}

void DenseTableHeader::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    if (m_dragColumn >= 0) {
        // The delta is measured from the last move event, not from the press. m_lastX advances by
        // the whole move even when resizeColumnBy clamps the width.
        const double delta = x - m_lastX;
        m_lastX = x;
        if (delta != 0)
            m_table->resizeColumnBy(m_dragColumn, delta);
        return;
    }
    // With no drag under way, the cursor only shows whether a grip is under the pointer.
    setCursor(gripAt(int(x)) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void DenseTableHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int x = event->position().toPoint().x();
    // A resize drag never sorts. A press that slides onto another column, or ends on a grip, is
    // dropped.
    if (m_dragColumn < 0 && m_pressColumn >= 0 && m_table->columnAt(x) == m_pressColumn && gripAt(x) < 0)
        m_table->clickHeader(m_pressColumn);
    m_dragColumn = -1;
    m_pressColumn = -1;
}

void DenseTableHeader::leaveEvent(QEvent*)
{
    // During a drag the resize cursor stays even after the pointer leaves the header.
    if (m_dragColumn < 0)
        unsetCursor();
}

bool DenseTableHeader::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int column = m_table->columnAt(help->pos().x());
        const QString tip = column >= 0 ? m_table->columnInfo(column).tooltip : QString();
        // The event is handled either way. With no tooltip, any tooltip already shown is hidden;
        // with one, passing the section rectangle makes Qt hide it once the pointer leaves that
        // column.
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this, m_table->headerSectionRect(column));
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace hl
