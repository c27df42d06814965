/*
 * Small builders for form layouts: a caption label, a caption stacked over a field, and two fields
 * side by side. Each returns a new widget under the given parent. The two container builders
 * reparent the widgets passed to them into the new box.
 */
#include "app/ui/widgets/form_fields.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

QLabel* fieldCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = QApplication::font();
    // One point below the application font, but never under 7 points: 9 gives 8 and 7.5 gives 7. A
    // pixel-sized font reports -1 here and so also ends at 7.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 1));
    label->setFont(f);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* captionedField(const QString& caption, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* label = fieldCaption(caption, box);
    // With the field as buddy, the caption's mnemonic moves focus to the field.
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    return box;
}

QWidget* fieldPair(QWidget* first, QWidget* second, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    first->setParent(box);
    second->setParent(box);
    layout->addWidget(first, 1);
    // Bottom alignment lines up a short second widget, such as a button, with the edit of a
    // captioned first field, not with its caption.
    layout->addWidget(second, second->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed ? 0 : 1,
                      Qt::AlignBottom);
    return box;
}

} // namespace hl
