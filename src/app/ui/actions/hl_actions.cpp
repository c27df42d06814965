/*
 * Carries out user commands that need a dialog, a picker or the clipboard before they reach the
 * torrent controller. Most commands return quietly when the context has no torrent controller or
 * nothing relevant is selected. Dialogs run through runDialog and are read through a QPointer,
 * since they may be destroyed while awaited. Adds go straight to the controller when the add
 * dialog is switched off, and otherwise through the shared AddQueue, whose tickets are awaited so
 * the command ends when the add does. Preferences and create-torrent screens are reached through
 * openers registered at run time.
 */
#include "app/ui/actions/hl_actions.h"

#include "app/ui/dialogs/add_queue.h"
#include "app/ui/dialogs/add_url_dialog.h"
#include "app/ui/dialogs/bandwidth_dialog.h"
#include "app/ui/dialogs/dialog_runner.h"
#include "app/ui/dialogs/prompt_dialog.h"
#include "app/ui/dialogs/remove_confirm_dialog.h"
#include "app/ui/dialogs/seeding_dialog.h"
#include "app/ui/pickers.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QStringList>

namespace hl::HlActions {

namespace {

// Function-local statics: each opener exists from first use and stays empty until its setter fills
// it.
PreferencesOpener& preferencesOpener()
{
    static PreferencesOpener opener;
    return opener;
}

CreateTorrentOpener& createTorrentOpener()
{
    static CreateTorrentOpener opener;
    return opener;
}

QString notLinkText(const QString& text)
{
    // Longer texts are cut to 119 characters plus an ellipsis, so the shown part never exceeds
    // 120; e.g. 200 characters show as 119 and "…".
    constexpr qsizetype kShownChars = 120;
    const QString trimmed = text.trimmed();
    const QString shown = trimmed.size() > kShownChars ? trimmed.left(kShownChars - 1) + QStringLiteral("…") : trimmed;
    return QCoreApplication::translate("HlActions", "Not a magnet link or web address: %1").arg(shown);
}

// The first selected torrent still listed, in selection order.
// A direct add takes the preset's choices; the settings decide the rest.
AddRequest presetRequest(const AddPreset& preset)
{
    // Only folder and start state come from the preset; every other field keeps AddRequest's
    // defaults.
    AddRequest request;
    request.savePath = preset.savePath;
    request.startPaused = preset.startPaused;
    return request;
}

std::optional<TorrentStatus> firstSelected(const TorrentController& controller)
{
    // The controller's order of selectedTorrents decides which one is first.
    const QList<TorrentStatus> selected = controller.selectedTorrents();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.constFirst();
}

} // namespace

// A replaced opener is used from the next command on; an empty one makes its command do nothing.
void setPreferencesOpener(PreferencesOpener opener) { preferencesOpener() = std::move(opener); }
void setCreateTorrentOpener(CreateTorrentOpener opener) { createTorrentOpener() = std::move(opener); }

QCoro::Task<void> remove(UiContext context, bool deleteFiles)
{
    TorrentController* controller = context.torrents;
    if (!controller)
        co_return;
    const QList<TorrentStatus> selected = controller->selectedTorrents();
    // Nothing selected: no dialog and no remove call.
    if (selected.isEmpty())
        co_return;
    bool deleteData = false;
    // The dialog is skipped only when confirmation is off and files are to be kept; deleteData
    // then stays false.
    if (controller->prefs().confirmOnDelete || deleteFiles) {
        QList<QString> names;
        for (const TorrentStatus& torrent : selected)
            names.append(torrent.name);
        auto* dialog = new RemoveConfirmDialog(names, deleteFiles, context.dialogParent());
        // The dialog may be destroyed while it is awaited, so the guard is checked before it is
        // read.
        QPointer<RemoveConfirmDialog> guard(dialog);
        const int code = co_await runDialog(dialog);
        if (code != QDialog::Accepted || !guard)
            co_return;
        // The choice made in the dialog, not the deleteFiles argument, decides whether data is
        // deleted.
        deleteData = guard->deleteFiles();
    }
    co_await controller->remove(deleteData);
}

void copyMagnet(const UiContext& context)
{
    TorrentController* controller = context.torrents;
    if (!controller)
        return;
    QStringList links;
    // Hashes with no magnet link are skipped; several links are joined one per line.
    for (const QString& hash : controller->selected()) {
        const QString link = controller->magnetFor(hash);
        if (!link.isEmpty())
            links.append(link);
    }
    const QString text = links.join(QLatin1Char('\n'));
    // If no hash had a link, the clipboard is left alone and no notice is posted.
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
    controller->notify(QStringLiteral("Magnet link copied"));
}

QCoro::Task<void> createTorrent(UiContext context)
{
    // Does nothing until a create-torrent opener is registered.
    if (createTorrentOpener())
        co_await createTorrentOpener()(context);
}

QCoro::Task<void> addFromUrl(UiContext context)
{
    if (!context.torrents)
        co_return;
    // Empty text with typed origin opens a blank dialog; a null ticket leaves nothing to wait on.
    const std::shared_ptr<AddTicket> ticket =
        AddQueue::of(context).enqueue(context, AddQueue::Item{AddQueue::Item::Kind::links, QString(), AddOrigin::typed});
    if (ticket)
        co_await ticket->wait();
}

QCoro::Task<void> addFromUrl(UiContext context, QString initial, AddOrigin origin, AddPreset preset)
{
    // Guarded because the controller could be destroyed across the awaits below.
    QPointer<TorrentController> controller(context.torrents);
    if (!controller)
        co_return;
    QStringList lines;
    // Each line is checked on its own: refused lines get a notice while the allowed ones still go
    // ahead.
    for (const QString& line : AddUrlDialog::linesOf(initial)) {
        if (add_links::isAllowed(line, origin))
            lines.append(add_links::normalised(line));
        else
            controller->notify(notLinkText(line), true);
    }
    if (lines.isEmpty())
        co_return;
    // Links from a web page always go through the dialog, so a page can
    // never add a torrent the user has not seen.
    if (!controller->prefs().showAddDialog && origin != AddOrigin::pageLink) {
        for (const QString& line : lines) {
            // Rechecked before each add, since the controller may be gone after the previous
            // await.
            if (!controller)
                co_return;
            // A copy, because the loop's line is const and addFromUri takes its address by move.
            QString address = line;
            AddRequest request = presetRequest(preset);
            co_await controller->addFromUri(std::move(address), std::move(request), add_links::uriOrigin(origin));
        }
        co_return;
    }
    const std::shared_ptr<AddTicket> ticket = AddQueue::of(context).enqueue(
        context, AddQueue::Item{AddQueue::Item::Kind::links, lines.join(QLatin1Char('\n')), origin, preset});
    if (ticket)
        co_await ticket->wait();
}

QCoro::Task<void> addTorrentFiles(UiContext context)
{
    TorrentController* controller = context.torrents;
    if (!controller)
        co_return;
    const QList<QString> files = pickers::pickFiles(context.dialogParent(), QStringLiteral("Add Torrent"),
                                                    QStringLiteral("Torrent files (*.torrent)"));
    if (files.isEmpty())
        co_return;
    // Without the add dialog, files are added one after another, stopping once the screen is no
    // longer shown.
    if (!controller->prefs().showAddDialog) {
        for (const QString& path : files) {
            if (!context.isScreenShown())
                break;
            co_await openTorrentPath(context, path);
        }
        co_return;
    }
    // All at once, so the first dialog tells how many follow and can answer for them.
    QList<std::shared_ptr<AddTicket>> tickets;
    AddQueue& queue = AddQueue::of(context);
    for (const QString& path : files) {
        // A file the queue returns no ticket for is not waited on.
        if (auto ticket = queue.enqueue(context, AddQueue::Item{AddQueue::Item::Kind::torrentFile, path}))
            tickets.append(std::move(ticket));
    }
    // Completes only when every queued file has been added or cancelled.
    for (const std::shared_ptr<AddTicket>& ticket : tickets)
        co_await ticket->wait();
}

QCoro::Task<void> openTorrentPath(UiContext context, QString path, AddPreset preset)
{
    TorrentController* controller = context.torrents;
    if (!controller)
        co_return;
    // Direct add with the preset's folder and start state; no queue is involved.
    if (!controller->prefs().showAddDialog) {
        AddRequest request = presetRequest(preset);
        co_await controller->addTorrentFile(path, std::move(request));
        co_return;
    }
    const std::shared_ptr<AddTicket> ticket = AddQueue::of(context).enqueue(
        context, AddQueue::Item{AddQueue::Item::Kind::torrentFile, std::move(path), AddOrigin::typed, preset});
    if (ticket)
        co_await ticket->wait();
}

QCoro::Task<void> preferences(UiContext context, int page)
{
    if (preferencesOpener())
        co_await preferencesOpener()(context, page);
}

QCoro::Task<void> siteNetworkSettings(UiContext context)
{
    co_await preferences(context, 10);
}

QCoro::Task<void> setLimits(UiContext context)
{
    TorrentController* controller = context.torrents;
    if (!controller)
        co_return;
    // Only the first selected torrent gets the limits, even when several are selected.
    const std::optional<TorrentStatus> torrent = firstSelected(*controller);
    if (!torrent)
        co_return;
    auto* dialog = new BandwidthDialog(*torrent, context.dialogParent());
    QPointer<BandwidthDialog> guard(dialog);
    const int code = co_await runDialog(dialog);
    if (code != QDialog::Accepted || !guard)
        co_return;
    const std::int64_t down = guard->downloadKBs();
    const std::int64_t up = guard->uploadKBs();
    // Both limits are read from the dialog before the controller call, which targets that
    // torrent's hash.
    co_await controller->setLimits(torrent->hash, down, up);
}

QCoro::Task<void> addTrackers(UiContext context)
{
    TorrentController* controller = context.torrents;
    if (!controller)
        co_return;
    const std::optional<TorrentStatus> torrent = firstSelected(*controller);
    if (!torrent)
        co_return;
    PromptOptions options;
    options.label = QStringLiteral("One announce URL per line");
    options.title = QStringLiteral("Add trackers");
    options.hint = QStringLiteral("udp://tracker.example.org:1337/announce");
    options.multiline = true;
    const std::optional<QString> answer = co_await prompt(context, options);
    if (!answer)
        co_return;
    QList<QString> urls;
    // Surrounding spaces and blank lines are dropped; e.g. " a\n\n b " gives [a, b].
    for (const QString& line : answer->split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            urls.append(trimmed);
    }
    // An answer with no non-blank line makes no controller call.
    if (urls.isEmpty())
        co_return;
    co_await controller->addTrackers(torrent->hash, urls);
}

QCoro::Task<void> setLabel(UiContext context)
{
    TorrentController* controller = context.torrents;
    if (!controller || controller->selected().isEmpty())
        co_return;
    PromptOptions options;
    options.label = QStringLiteral("Label (empty to clear)");
    options.title = QStringLiteral("Set label");
    // The dialog starts from the first selected torrent's label and offers every known label as a
    // suggestion.
    options.initial = controller->labelOf(controller->selected().constFirst());
    options.suggestions = controller->allLabels();
    const std::optional<QString> answer = co_await prompt(context, options);
    if (!answer)
        co_return;
    // Trimmed; an empty answer clears the label, while cancelling leaves it unchanged.
    co_await controller->setLabel(answer->trimmed());
}

QCoro::Task<void> moveStorage(UiContext context)
{
    TorrentController* controller = context.torrents;
    if (!controller || controller->selected().isEmpty())
        co_return;
    const std::optional<QString> folder =
        pickers::pickFolder(context.dialogParent(), QString(), QStringLiteral("Move Here"));
    // A cancelled picker leaves storage where it is.
    if (!folder)
        co_return;
    co_await controller->moveStorage(*folder);
}

QCoro::Task<void> showSeedingOptions(UiContext context)
{
    TorrentController* controller = context.torrents;
    if (!controller)
        co_return;
    const QList<QString> hashes = controller->selected();
    if (hashes.isEmpty())
        co_return;
    auto* dialog = new SeedingDialog(context, hashes, context.dialogParent());
    // The result code is not read here.
    co_await runDialog(dialog);
}

QCoro::Task<std::optional<QString>> prompt(UiContext context, PromptOptions options)
{
    auto* dialog = new PromptDialog(options, context.dialogParent());
    QPointer<PromptDialog> guard(dialog);
    // Cancelling, or a dialog destroyed while awaited, gives nullopt; accepting gives the text,
    // which may be empty.
    const int code = co_await runDialog(dialog);
    if (code != QDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return guard->text();
}

QCoro::Task<void> toggleDetailsPanel(UiContext context)
{
    TorrentController* controller = context.torrents;
    if (!controller)
        co_return;
    // The panel flips before the settings write, so the screen responds at once; without a
    // settings controller the choice is not stored.
    const bool visible = !controller->detailsVisible();
    controller->setDetailsVisible(visible);
    if (!context.settings)
        co_return;
    // Only showDetailsPanel differs in the copied settings.
    AppSettings next = context.settings->settings().copyWith([visible](AppSettings& s) { s.showDetailsPanel = visible; });
    co_await context.settings->update(std::move(next));
}

} // namespace hl::HlActions
