/*
 * Keeps shaped QStaticText per font so cell painting skips reshaping. Up to four fonts have slots,
 * replaced round-robin, and each slot holds up to 6000 texts before it is emptied at once. draw
 * finds the slot for the painter's font, fetches or builds the entry, swaps in an elided entry
 * when too wide, then aligns horizontally and centres vertically.
 */
#include "app/ui/widgets/table_text_cache.h"

#include <QFontMetricsF>
#include <QPainter>

namespace hl {

TableTextCache& TableTextCache::instance()
{
    static TableTextCache cache;
    return cache;
}

TableTextCache::FontTexts& TableTextCache::textsFor(const QFont& font)
{
    for (FontTexts& slot : m_slots)
        if (slot.used && slot.font == font)
            return slot;
    // No slot matches: take the next slot in turn (0, 1, 2, 3, 0, ...) and drop its texts, so a
    // fifth font replaces whichever was claimed earliest.
    FontTexts& slot = m_slots[size_t(m_nextSlot)];
    m_nextSlot = (m_nextSlot + 1) % kFonts;
    slot.font = font;
    slot.used = true;
    slot.texts.clear();
    return slot;
}

const TableTextCache::Entry& TableTextCache::entry(FontTexts& slot, const QString& text)
{
    auto it = slot.texts.find(text);
    if (it != slot.texts.end())
        return *it;
    // The whole slot is cleared at the limit rather than evicting single entries.
    if (slot.texts.size() >= kMaxTexts)
        slot.texts.clear();
    Entry e;
    QString line = text;
    // Line breaks become spaces so the text draws on one line; the cache key stays the unaltered
    // text.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    e.text.setText(line);
    e.text.setTextFormat(Qt::PlainText);
    e.text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Prepared with the slot's font so the width is known before drawing.
    e.text.prepare(QTransform(), slot.font);
    e.width = e.text.size().width();
    return *slot.texts.insert(text, std::move(e));
}

void TableTextCache::draw(QPainter& painter, const QRect& content, const QString& text, Qt::Alignment align)
{
    if (text.isEmpty() || content.width() <= 0)
        return;
    FontTexts& slot = textsFor(painter.font());
    const Entry* shown = &entry(slot, text);
    // The elided string is cached as its own key, so a column that stays too narrow reuses it
    // every frame.
    if (shown->width > content.width()) {
        const QString elided = QFontMetricsF(slot.font).elidedText(text, Qt::ElideRight, content.width());
        shown = &entry(slot, elided);
    }
    qreal x = content.left();
    // Example: content left 10, width 100, text width 40: right alignment gives x 70, centred
    // gives x 40, otherwise 10.
    if (align & Qt::AlignRight)
        x = content.left() + content.width() - shown->width;
    else if (align & Qt::AlignHCenter)
        x = content.left() + (content.width() - shown->width) / 2;
    const qreal y = content.top() + (content.height() - shown->text.size().height()) / 2;
    painter.drawStaticText(QPointF(x, y), shown->text);
}

} // namespace hl
