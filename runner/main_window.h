#pragma once

#include <QMainWindow>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace hl {

// The one window. Its content is the app library's root once start-up has
// run. Closing it hides it while the tray item can bring it back and the
// user keeps "HLCloseToTray"; otherwise it closes and the app quits.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using UserDefaults = std::function<std::unique_ptr<QSettings>()>;
    using TrayShown = std::function<bool()>;

    static constexpr const char* kCloseToTrayKey = "HLCloseToTray";
    static constexpr const char* kFrameGroup = "HarborlineMainWindow";

    // Reads and writes the close-to-tray choice and the frame through
    // userDefaults (the store shared with the engine plug-in by default).
    explicit MainWindow(UserDefaults userDefaults = {}, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    void showStartupError(const QString& message);

    // Answers whether a tray item is on show right now; none means no tray.
    void setTrayShown(TrayShown trayShown) { m_trayShown = std::move(trayShown); }
    bool hidesOnClose() const;

    // Brings the window back from the tray (or from behind other windows).
    void showAndRaise();
    void saveFrame() const;

    // First-launch frame: 0.9 of the visible area, at most 1320 × 820, centred.
    static QRect initialFrame(const QRect& visibleArea);
    // The stored choice; absent when never set or not a boolean.
    static std::optional<bool> storedCloseToTray(const QSettings& userDefaults);
    // The application's icon from the resources; null when it is missing.
    static QIcon appIcon();

signals:
    // Emitted each time a close request hid the window instead of closing it.
    void windowHiddenToTray();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool restoreFrame();

    UserDefaults m_userDefaults;
    TrayShown m_trayShown;
};

} // namespace hl
