#pragma once

#include <QKeySequence>
#include <QList>

#include <functional>
#include <QObject>

class QAction;
class QMenu;
class QMenuBar;

namespace hl {

class HomePage;

// The home page's menu bar. Enabled states and the View item's text follow
// the selection and the details panel.
class HomeMenuBar : public QObject {
    Q_OBJECT
public:
    explicit HomeMenuBar(HomePage& page);

    QMenuBar* menuBar() const { return m_bar; }
    QAction* action(const QString& objectName) const;
    QMenu* menu(const QString& title) const;
    void refresh();

private:
    QAction* add(QMenu* menu, const QString& objectName, const QString& text, std::function<void()> run,
                 const QKeySequence& keys = {});

    HomePage& m_page;
    QMenuBar* m_bar;
    QList<QAction*> m_selectionActions;
    QAction* m_toggleDetails = nullptr;
};

} // namespace hl
