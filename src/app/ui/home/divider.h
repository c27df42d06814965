#pragma once

#include <QWidget>

namespace hl {

// A thin line in the theme's divider colour; follows theme switches.
class Divider : public QWidget {
    Q_OBJECT
public:
    Divider(int width, int height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace hl
