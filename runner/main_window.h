#pragma once

#include <QMainWindow>
#include <QRect>

namespace hl {

// The one window. Its content is the app library's root once start-up has run.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    void setContent(QWidget* content);
    void showStartupError(const QString& message);

    // First-launch frame: 0.9 of the visible area, at most 1320 × 820, centred.
    static QRect initialFrame(const QRect& visibleArea);
};

} // namespace hl
