#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace hl {

// The caption written above a text field, in the small secondary style.
QLabel* fieldCaption(const QString& text, QWidget* parent = nullptr);

// A column of the caption and the field, 4 pixels apart.
QWidget* captionedField(const QString& caption, QWidget* field, QWidget* parent = nullptr);

} // namespace hl
