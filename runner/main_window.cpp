#include "main_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <algorithm>

namespace hl {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Harborline"));
    setMinimumSize(960, 560);
    const QScreen* screen = QGuiApplication::primaryScreen();
    setGeometry(initialFrame(screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900)));
}

QRect MainWindow::initialFrame(const QRect& visibleArea)
{
    const int width = std::min(static_cast<int>(visibleArea.width() * 0.9), 1320);
    const int height = std::min(static_cast<int>(visibleArea.height() * 0.9), 820);
    QRect frame(0, 0, width, height);
    frame.moveCenter(visibleArea.center());
    return frame;
}

void MainWindow::setContent(QWidget* content)
{
    setCentralWidget(content);
}

void MainWindow::showStartupError(const QString& message)
{
    auto* label = new QLabel(QStringLiteral("Harborline could not start: %1").arg(message), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    setCentralWidget(label);
}

} // namespace hl
