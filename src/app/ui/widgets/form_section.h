#pragma once

#include <QLabel>

namespace hl {

// The heading of a group of settings: the small title style in the primary
// colour, 14 pixels of space above and 6 below.
class FormSection : public QLabel {
    Q_OBJECT
public:
    explicit FormSection(const QString& title, QWidget* parent = nullptr);
};

} // namespace hl
