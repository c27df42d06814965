/*
 * Holds the single top-level window and its saved frame. Settings come from the m_userDefaults
 * factory, called afresh for each read or write, so a null store simply skips saving and
 * restoring. The constructor restores the saved geometry or falls back to initialFrame on the
 * primary screen; the frame is saved on close and again on aboutToQuit. closeEvent asks
 * hidesOnClose, which needs a shown tray item and a stored choice that is not false, and hides
 * instead of closing when both hold.
 */
#include "main_window.h"

#include "plugin/desktop/user_defaults.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QSettings>

#include <algorithm>

namespace hl {

namespace {

const QString kIconResource = QStringLiteral(":/harborline/icons/harborline.svg");

QString frameKey()
{
    return QString::fromLatin1(MainWindow::kFrameGroup) + QStringLiteral("/geometry");
}

} // namespace

// An empty userDefaults function is replaced by openUserDefaults, so m_userDefaults is always
// callable.
MainWindow::MainWindow(UserDefaults userDefaults, QWidget* parent)
    : QMainWindow(parent), m_userDefaults(userDefaults ? std::move(userDefaults) : UserDefaults(&openUserDefaults))
{
    setWindowTitle(QStringLiteral("Harborline"));
    setMinimumSize(960, 560);
    const QIcon icon = appIcon();
    if (!icon.isNull())
        setWindowIcon(icon);
    if (!restoreFrame()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a primary screen the frame is sized for a 1440 × 900 area.
        setGeometry(initialFrame(screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900)));
    }
    // Quitting from the tray menu never closes the window: keep its frame then too.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::saveFrame);
}

QRect MainWindow::initialFrame(const QRect& visibleArea)
{
    // On a 1920 × 1080 area this gives 1320 × 820 (0.9 would be 1728 × 972); on 1280 × 800 it
    // gives 1152 × 720.
    const int width = std::min(static_cast<int>(visibleArea.width() * 0.9), 1320);
    const int height = std::min(static_cast<int>(visibleArea.height() * 0.9), 820);
    QRect frame(0, 0, width, height);
    frame.moveCenter(visibleArea.center());
    return frame;
}

std::optional<bool> MainWindow::storedCloseToTray(const QSettings& userDefaults)
{
    const QVariant stored = userDefaults.value(QString::fromLatin1(kCloseToTrayKey));
    // A native store gives a Bool; a text value such as "yes" or a number counts as unset.
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // The settings file keeps booleans as the words true and false.
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

QIcon MainWindow::appIcon()
{
    return QFile::exists(kIconResource) ? QIcon(kIconResource) : QIcon();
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

bool MainWindow::hidesOnClose() const
{
    // Without a tray item nothing could bring a hidden window back.
    if (!m_trayShown || !m_trayShown())
        return false;
    const std::unique_ptr<QSettings> defaults = m_userDefaults();
    // With no store, or no stored choice, the window hides to the tray.
    return !defaults || storedCloseToTray(*defaults).value_or(true);
}

void MainWindow::showAndRaise()
{
    // showNormal undoes a minimized state, which show alone would leave as it is.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    // A dialog waiting for an answer stays in front of its window, even
    // where no window manager keeps it there.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->window() != this && modal->isVisible()) {
        modal->raise();
        modal->activateWindow();
    }
}

void MainWindow::saveFrame() const
{
    const std::unique_ptr<QSettings> defaults = m_userDefaults();
    if (!defaults)
        return;
    defaults->setValue(frameKey(), saveGeometry());
    defaults->sync();
}

bool MainWindow::restoreFrame()
{
    const std::unique_ptr<QSettings> defaults = m_userDefaults();
    if (!defaults)
        return false;
    const QVariant stored = defaults->value(frameKey());
    if (stored.typeId() != QMetaType::QByteArray)
        return false;
    const QByteArray frame = stored.toByteArray();
    // An empty or unreadable frame counts as nothing stored, so the constructor uses initialFrame.
    return !frame.isEmpty() && restoreGeometry(frame);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The frame is saved before deciding, so hiding and closing both keep it.
    saveFrame();
    if (hidesOnClose()) {
        // Ignoring the event keeps the window alive; hide only takes it off screen.
        event->ignore();
        hide();
        emit windowHiddenToTray();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace hl
