#pragma once

#include "app/ui/actions/add_links.h"
#include "app/ui/ui_context.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace hl {

struct PromptOptions {
    QString label;
    QString title;
    QString hint;
    QString initial;
    bool multiline = false;
    QList<QString> suggestions;
};

// The user commands that need a dialog, a picker or the clipboard before they
// reach the torrent controller. Every screen calls these, so a command
// behaves the same wherever it starts. Each completes when the command is
// done or cancelled; failures are posted as notices by the controller.
namespace HlActions {

QCoro::Task<void> remove(UiContext context, bool deleteFiles = false);
void copyMagnet(const UiContext& context);
QCoro::Task<void> createTorrent(UiContext context);
// The add-URL dialog with nothing filled in (it may offer the clipboard).
QCoro::Task<void> addFromUrl(UiContext context);
// Adds from text of the given origin: lines from outside the user's typing
// that are not magnet links or web addresses are refused with a notice.
// Links from a web page always open the add dialog, whatever the settings.
// The preset fills the dialog's folder and start state, or goes with a direct add.
QCoro::Task<void> addFromUrl(UiContext context, QString initial, AddOrigin origin, AddPreset preset = {});
QCoro::Task<void> addTorrentFiles(UiContext context);
QCoro::Task<void> openTorrentPath(UiContext context, QString path, AddPreset preset = {});
QCoro::Task<void> preferences(UiContext context, int page = 0);
QCoro::Task<void> siteNetworkSettings(UiContext context);
QCoro::Task<void> setLimits(UiContext context);
QCoro::Task<void> addTrackers(UiContext context);
QCoro::Task<void> setLabel(UiContext context);
QCoro::Task<void> moveStorage(UiContext context);
QCoro::Task<void> showSeedingOptions(UiContext context);
QCoro::Task<std::optional<QString>> prompt(UiContext context, PromptOptions options);

// Shows or hides the details panel and stores the choice as showDetailsPanel.
QCoro::Task<void> toggleDetailsPanel(UiContext context);

// Screens that arrive with later parts of the app register how they open.
using PreferencesOpener = std::function<QCoro::Task<void>(UiContext context, int page)>;
using CreateTorrentOpener = std::function<QCoro::Task<void>(UiContext context)>;
void setPreferencesOpener(PreferencesOpener opener);
void setCreateTorrentOpener(CreateTorrentOpener opener);

} // namespace HlActions

} // namespace hl
