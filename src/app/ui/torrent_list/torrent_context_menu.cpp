/*
 * Builds the context menu for the torrent list. The add helper creates each action, sets its
 * objectName and data to the item's value, sets its enabled state, and connects a handler that
 * runs only while the context still has torrents and its screen is shown. forClicked adds a second
 * check that the clicked torrent's hash still resolves. Items built with forClicked act on the
 * clicked hash, and the remaining items go through the controller or HlActions with the context.
 * torrentMenuAction finds an item again by its value.
 */
#include "app/ui/torrent_list/torrent_context_menu.h"

#include "app/ui/actions/hl_actions.h"
#include "app/ui/icons/icons.h"
#include "app/ui/widgets/table_menu_style.h"
#include "state/error_text.h"
#include "state/torrent_controller.h"

#include <QAction>
#include <QMenu>

#include <functional>

namespace hl {

namespace {

QString revealText()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("Show in Finder");
#else
    return QStringLiteral("Show in File Manager");
#endif
}

} // namespace

QMenu* buildTorrentMenu(const UiContext& context, const TorrentStatus& clicked, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName("torrentMenu");
    applyTableMenuStyle(menu);

    TorrentController* controller = context.torrents;
    // A null controller makes single false, which disables every single-torrent item.
    const bool single = controller && controller->selected().size() == 1;
    const QString hash = clicked.hash;

    const auto add = [&](const QString& value, Icon icon, const QString& text, bool enabled,
                         std::function<void()> run) {
        QAction* action = menu->addAction(makeIcon(icon), text);
        action->setObjectName(value);
        action->setData(value);
        action->setEnabled(enabled);
        // The context is copied into the handler, and both checks run when the item is triggered,
        // not when the menu is built.
        QObject::connect(action, &QAction::triggered, menu, [context, run = std::move(run)] {
            if (context.torrents && context.isScreenShown())
                run();
        });
    };
    // Items for the clicked torrent do nothing once it is gone.
    const auto forClicked = [controller, hash](std::function<void()> run) {
        return [controller, hash, run = std::move(run)] {
            // The hash is looked up when the item is triggered, so a torrent removed while the
            // menu is open makes the item do nothing.
            if (controller->byHash(hash))
                run();
        };
    };

    add("open", Icon::open, "Open", single, forClicked([controller, hash] { detach(controller->openContent(hash)); }));
    add("reveal", Icon::folder, revealText(), single, forClicked([controller, hash] { detach(controller->reveal(hash)); }));
    add("magnet", Icon::link, "Copy Magnet URI", true, [context] { HlActions::copyMagnet(context); });
    menu->addSeparator();
    add("force", Icon::forceStart, "Force Start", true, [controller] { detach(controller->forceStart()); });
    add("start", Icon::start, "Start", true, [controller] { detach(controller->start()); });
    add("pause", Icon::pause, "Pause", true, [controller] { detach(controller->pause()); });
    menu->addSeparator();
    add("qtop", Icon::queueTop, "Move to Top of Queue", true, [controller] { detach(controller->queueMove(QueueMove::top)); });
    add("qup", Icon::queueUp, "Move Up Queue", true, [controller] { detach(controller->queueMove(QueueMove::up)); });
    add("qdown", Icon::queueDown, "Move Down Queue", true, [controller] { detach(controller->queueMove(QueueMove::down)); });
    add("qbottom", Icon::queueBottom, "Move to Bottom of Queue", true,
        [controller] { detach(controller->queueMove(QueueMove::bottom)); });
    menu->addSeparator();
    add("label", Icon::label, "Label…", true, [context] { detach(HlActions::setLabel(context)); });
    add("limits", Icon::speed, "Bandwidth Allocation…", single, [context] { detach(HlActions::setLimits(context)); });
    add("seeding", Icon::upCircle, "Seeding Options…", true, [context] { detach(HlActions::showSeedingOptions(context)); });
    // Both the item's text and the value it sets come from the clicked status at build time;
    // triggering sets the opposite value.
    const bool sequential = clicked.sequential;
    add("seq", Icon::arrowDown, sequential ? "Disable Sequential Download" : "Sequential Download", single,
        forClicked([controller, hash, sequential] { detach(controller->setSequential(hash, !sequential)); }));
    add("move", Icon::moveData, "Move Data To…", true, [context] { detach(HlActions::moveStorage(context)); });
    add("trackers", Icon::trackers, "Add Trackers…", single, [context] { detach(HlActions::addTrackers(context)); });
    add("recheck", Icon::recheck, "Force Re-Check", true, [controller] { detach(controller->recheck()); });
    add("announce", Icon::announce, "Update Tracker", true, [controller] { detach(controller->reannounce()); });
    menu->addSeparator();
    add("remove", Icon::remove, "Remove", true, [context] { detach(HlActions::remove(context, false)); });
    add("removeData", Icon::remove, "Remove and Delete Data", true, [context] { detach(HlActions::remove(context, true)); });
    return menu;
}

QAction* torrentMenuAction(QMenu* menu, const QString& value)
{
    if (!menu)
        return nullptr;
    // A linear search by objectName that returns the first match; a null menu gives null.
    for (QAction* action : menu->actions())
        if (action->objectName() == value)
            return action;
    return nullptr;
}

} // namespace hl
