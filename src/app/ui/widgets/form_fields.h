#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace hl {

// The caption written above a text field, in the small secondary style.
QLabel* fieldCaption(const QString& text, QWidget* parent = nullptr);

// A column of the caption and the field, 4 pixels apart.
QWidget* captionedField(const QString& caption, QWidget* field, QWidget* parent = nullptr);

// Two fields side by side, 12 pixels apart, 4 above and below. The first
// stretches; the second too unless its horizontal policy is Fixed, and it
// sits on the bottom line.
QWidget* fieldPair(QWidget* first, QWidget* second, QWidget* parent);

} // namespace hl
