/*
 * Shows a tray icon whose menu lists the status lines as disabled entries, followed by the four
 * choices, each wired to its own signal; a click or double click on the icon also emits
 * showChosen. update() sets the tooltip, then either retitles the existing status entries or
 * rebuilds the whole menu. The constructor builds the first menu, with no lines, before showing
 * the icon.
 */
#include "plugin/desktop/tray_item.h"

#include "plugin/desktop/app_icon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace hl {

TrayItem::TrayItem() : m_menu(std::make_unique<QMenu>()), m_icon(std::make_unique<QSystemTrayIcon>())
{
    m_icon->setIcon(desktop::harborlineIcon());
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit showChosen();
    });
    update({}, QStringLiteral("Harborline"));
    m_icon->show();
}

TrayItem::~TrayItem()
{
    // The icon refers to the menu; it goes first.
    m_icon.reset();
}

QString TrayItem::toolTip() const
{
    return m_icon->toolTip();
}

bool TrayItem::isVisible() const
{
    return m_icon->isVisible();
}

void TrayItem::update(const QStringList& lines, const QString& tooltip)
{
    m_icon->setToolTip(tooltip);
    // Rebuilding the menu makes an open menu flicker; only do it when the
    // number of lines changes, and otherwise retitle the line entries.
    const QList<QAction*> actions = m_menu->actions();
    // The status entries are the first actions in the menu, so equal counts allow renaming in
    // place: three lines replacing three are retitled, while two replacing three rebuild the menu.
    // The constructor's first call finds the menu empty and builds it.
    if (!m_menu->isEmpty() && lines.size() == m_shownLines.size()) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            actions.at(i)->setText(lines.at(i));
        m_shownLines = lines;
        return;
    }
    m_menu->clear();
    for (const QString& line : lines)
        m_menu->addAction(line)->setEnabled(false);
    if (!lines.isEmpty())
        m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Start All")), &QAction::triggered, this, &TrayItem::startAllChosen);
    connect(m_menu->addAction(QStringLiteral("Pause All")), &QAction::triggered, this, &TrayItem::pauseAllChosen);
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("Show Harborline")), &QAction::triggered, this, &TrayItem::showChosen);
    connect(m_menu->addAction(QStringLiteral("Quit Harborline")), &QAction::triggered, this, &TrayItem::quitChosen);
    m_shownLines = lines;
}

} // namespace hl
