#pragma once

#include "channel/messenger.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace hl {

class TrayItem;

// The desktop side of the engine plug-in: the downloads folder, the file
// manager, the launcher badge, default handlers, the close-to-tray choice and
// the tray item, and the web views' proxy and snapshots (through the app's
// registered web view host). Lives on the GUI thread; calls made from another thread are
// moved onto it.
class DesktopServices : public QObject {
    Q_OBJECT
public:
    explicit DesktopServices(Messenger& messenger, QObject* parent = nullptr);
    ~DesktopServices() override;

    static bool handles(const QString& method);
    void handle(const MethodCall& call, std::shared_ptr<MethodResponder> responder);

    // The stored close-to-tray choice; absent when never set or not a boolean.
    static std::optional<bool> closeToTray();

    // The desktop services of the registered engine plug-in, if any, so that
    // the runner can follow the tray item.
    static DesktopServices* current();
    // Whether the tray item exists and is on show.
    bool isTrayShown() const;

    QStringList trayLines() const { return m_trayLines; }
    QString trayTooltip() const { return m_trayTooltip; }

    // Runs a tray menu entry as if chosen: "startAll", "pauseAll", "show", "quit".
    void triggerTrayAction(const QString& action);

    // The bus used for the file manager and the launcher badge; the session
    // bus unless replaced (tests run their own bus).
    void setBus(const QDBusConnection& bus);

    // How long xdg-mime may take before it counts as failed.
    void setToolTimeoutMs(int timeoutMs) { m_toolTimeoutMs = timeoutMs; }

signals:
    void showWindowRequested();

private:
    QDBusConnection bus();
    void defaultDownloadDir(const std::shared_ptr<MethodResponder>& responder);
    void openPath(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder);
    void revealInFinder(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder);
    void setBadge(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder);
    void defaultHandlers(const std::shared_ptr<MethodResponder>& responder);
    void setDefaultHandler(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder);
    void updateTray(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder);
    void setCloseToTray(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder);
    void setWebProxy(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder);
    void snapshotWebView(const ChannelValue& arguments, const std::shared_ptr<MethodResponder>& responder);

    Messenger& m_messenger;
    std::optional<QDBusConnection> m_bus;
    int m_toolTimeoutMs = 5000;
    QStringList m_trayLines;
    QString m_trayTooltip;
    std::unique_ptr<TrayItem> m_tray;
};

} // namespace hl
