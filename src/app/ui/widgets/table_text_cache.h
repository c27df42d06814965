#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

#include <array>

class QPainter;

namespace hl {

// Shaped texts for table cells. Shaping a text is most of what a cell costs
// to paint, and most cell texts are the same from one frame to the next
// (names, paths, dates), so each font keeps its recently drawn texts ready
// to draw. Only for the UI thread.
class TableTextCache {
public:
    static TableTextCache& instance();

    // Draws the text on one line inside the rectangle, cut with an ellipsis
    // when too wide, in the painter's pen and font.
    void draw(QPainter& painter, const QRect& content, const QString& text, Qt::Alignment align);

private:
    struct Entry {
        QStaticText text;
        qreal width = 0;
    };
    struct FontTexts {
        QFont font;
        bool used = false;
        QHash<QString, Entry> texts;
    };

    FontTexts& textsFor(const QFont& font);
    const Entry& entry(FontTexts& slot, const QString& text);

    static constexpr int kFonts = 4;
    static constexpr qsizetype kMaxTexts = 6000;
    std::array<FontTexts, kFonts> m_slots;
    int m_nextSlot = 0;
};

} // namespace hl
