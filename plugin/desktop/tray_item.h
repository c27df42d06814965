#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace hl {

// The tray icon with its menu: the status lines (not clickable), Start All,
// Pause All, Show Harborline and Quit Harborline. It only reports the user's
// choices; what they do is the owner's business.
class TrayItem : public QObject {
    Q_OBJECT
public:
    TrayItem();
    ~TrayItem() override;

    void update(const QStringList& lines, const QString& tooltip);
    QMenu* menu() const { return m_menu.get(); }
    QString toolTip() const;
    // Whether the icon is actually on show in the desktop's tray.
    bool isVisible() const;

signals:
    void startAllChosen();
    void pauseAllChosen();
    void showChosen();
    void quitChosen();

private:
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QStringList m_shownLines;
};

} // namespace hl
