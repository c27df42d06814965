#pragma once

#include <QLabel>

namespace hl {

// The strip above the toolbar while torrents are simulated.
class DemoBanner : public QLabel {
    Q_OBJECT
public:
    explicit DemoBanner(QWidget* parent = nullptr);

    static QString text();
};

} // namespace hl
