/*
 * Builds a fixture in which each dialog of the app can be constructed over the preview engine with
 * sample data: one torrent in the engine, a two-file preview, one RSS provider with one rule, and
 * one fetched feed item. dialogs() lists named Makers; each builds a dialog and says when it is
 * ready for keys and which widget should hold the focus. show() opens a made dialog, activates it
 * and waits for its ready test. multiLinePrompt() and addUrlAsOpened() give two further variants
 * outside that list.
 */
#pragma once

#include "dialog_fixture.h"

#include "app/ui/dialogs/add_torrent_dialog.h"
#include "app/ui/dialogs/add_url_dialog.h"
#include "app/ui/dialogs/bandwidth_dialog.h"
#include "app/ui/dialogs/create_torrent_dialog.h"
#include "app/ui/dialogs/growing_text_edit.h"
#include "app/ui/dialogs/prompt_dialog.h"
#include "app/ui/dialogs/remove_confirm_dialog.h"
#include "app/ui/dialogs/seeding_dialog.h"
#include "app/ui/preferences/preferences_dialog.h"
#include "app/ui/providers/provider_dialog.h"
#include "app/ui/providers/rule_dialog.h"
#include "services/provider_fetch.h"
#include "state/aggregator_controller.h"
#include "app/ui/trackers/tracker_picker.h"
#include "app/ui/widgets/folder_field.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

namespace hl::test {

// Its info-hash, forty 'c' characters, matches catalogPreview()'s hash.
inline const QString kCatalogMagnet = QStringLiteral("magnet:?xt=urn:btih:cccccccccccccccccccccccccccccccccccccccc");

// Answers every probe as healthy at once, leaving the time stamp at its default.
inline QCoro::Task<TrackerHealth> catalogProbe(QString)
{
    TrackerHealth health;
    health.ok = true;
    health.ms = 20;
    co_return health;
}

inline TorrentPreview catalogPreview()
{
    TorrentPreview p;
    p.hash = QStringLiteral("cccccccccccccccccccccccccccccccccccccccc");
    p.name = QStringLiteral("Big Buck Bunny");
    p.totalSize = 2048;
    // Two 1024-byte files under one folder make up the 2048-byte total.
    for (int i = 0; i < 2; ++i) {
        TorrentFileEntry f = ScriptedEngine::file(i, 1024, 0);
        f.path = QStringLiteral("Big Buck Bunny/part%1.mkv").arg(i);
        p.files.append(f);
    }
    return p;
}

inline TorrentProvider catalogProvider()
{
    TorrentProvider p;
    p.id = QStringLiteral("films");
    p.name = QStringLiteral("Open Movie Releases");
    p.kind = ProviderKind::rss;
    p.url = QStringLiteral("http://127.0.0.1:9/rss");
    p.enabled = false;
    // Not followed: the rules leave its items alone, the rule preview shows them.
    p.followed = false;
    return p;
}

inline FollowRule catalogRule()
{
    FollowRule r;
    r.id = QStringLiteral("bunny");
    r.name = QStringLiteral("Bunny");
    r.pattern = QStringLiteral("bunny");
    return r;
}

// Every dialog of the app built over the preview engine, ready to show.
class DialogCatalog : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // The torrent is added before the controller starts, so the first tick lists Torrent A for
        // the dialogs that act on it.
        engine.list.append(ScriptedEngine::torrent(QString(40, QLatin1Char('a')), QStringLiteral("Torrent A")));
        // Every inspection in these tests answers with this preview.
        previews.preview = catalogPreview();
        startWithPreviews();
        test::await(controller->tick());
        // The aggregator is built only after the controller, which it takes by reference.
        startAggregator({catalogProvider()}, {catalogRule()});
        FetchResult fetched;
        FeedItem item;
        item.providerId = catalogProvider().id;
        item.providerName = catalogProvider().name;
        item.title = QStringLiteral("Big Buck Bunny 1080p");
        item.magnet = kCatalogMagnet;
        fetched.items = {item};
        fetched.check = successfulCheck(fetched.items, 90, clockNow);
        // The item is handed in as the provider's refresh, so it is present with no network fetch.
        test::await(aggregator->takeRefresh(catalogProvider().id, fetched));
        // Every save prompt answers /out/film.
        pickers::setSavePicker([](QWidget*, QString, QString) { return std::optional<QString>(QStringLiteral("/out/film")); });
    }

    void TearDown() override
    {
        pickers::setSavePicker(nullptr);
        DialogFixture::TearDown();
    }

    // Opens the dialog as the app does, makes it the active window and waits
    // until its content is ready for keys.
    void show(QDialog* dialog, const std::function<bool()>& ready)
    {
        open(dialog);
        // Activating the dialog and waiting until it is the active window makes later key presses
        // reach it.
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        // An empty ready test means the dialog is ready as soon as it is active.
        if (ready) {
            ASSERT_TRUE(eventually(ready));
        }
        QApplication::processEvents();
    }

    struct Made {
        QDialog* dialog;
        // May be empty, meaning no wait after activation.
        std::function<bool()> ready;
        // The widget that has the focus when the key is pressed; none keeps the opening focus.
        std::function<QWidget*()> focus;
    };
    using Maker = std::function<Made(DialogCatalog&)>;

    // Each maker builds one dialog over the catalog fixture; add torrent waits until it reaches
    // Phase::ready, create torrent until its tracker list loads, and the add URL entry moves the
    // focus to the folder field's line edit.
    static QList<QPair<QString, Maker>> dialogs()
    {
        return {
            {QStringLiteral("add torrent"), [](DialogCatalog& f) {
                 auto* d = new AddTorrentDialog(f.context(), QStringLiteral("/tmp/bunny.torrent"), f.screen.get());
                 return Made{d, [d] { return d->phase() == AddTorrentDialog::Phase::ready; }, {}};
             }},
            {QStringLiteral("add URL, in the save folder"), [](DialogCatalog& f) {
                 auto* d = new AddUrlDialog(f.context(), kCatalogMagnet, f.screen.get());
                 return Made{d, {}, [d] { return static_cast<QWidget*>(d->folderField()->lineEdit()); }};
             }},
            {QStringLiteral("create torrent"), [](DialogCatalog& f) {
                 auto* d = new CreateTorrentDialog(f.context(), f.screen.get(), catalogProbe);
                 // The source is prefilled and start seeding turned off before the dialog is
                 // shown.
                 d->sourceField()->setText(QStringLiteral("/data/film"));
                 d->startSeedingCheck()->setChecked(false);
                 return Made{d, [d] { return d->trackerPicker()->model().isLoaded(); }, {}};
             }},
            {QStringLiteral("bandwidth"), [](DialogCatalog& f) {
                 // Bandwidth uses the engine's one torrent, Torrent A.
                 return Made{new BandwidthDialog(f.engine.list.constFirst(), f.screen.get()), {}, {}};
             }},
            {QStringLiteral("prompt"), [](DialogCatalog& f) {
                 PromptOptions options;
                 options.label = QStringLiteral("Label");
                 options.title = QStringLiteral("Set label");
                 options.suggestions = {QStringLiteral("Movies")};
                 return Made{new PromptDialog(options, f.screen.get()), {}, {}};
             }},
            {QStringLiteral("remove confirmation"), [](DialogCatalog& f) {
                 return Made{new RemoveConfirmDialog({QStringLiteral("Torrent A")}, false, f.screen.get()), {}, {}};
             }},
            {QStringLiteral("seeding options"), [](DialogCatalog& f) {
                 // Seeding options act on Torrent A by its hash of forty 'a' characters.
                 return Made{new SeedingDialog(f.context(), {QString(40, QLatin1Char('a'))}, f.screen.get()), {}, {}};
             }},
            {QStringLiteral("preferences"), [](DialogCatalog& f) {
                 return Made{new PreferencesDialog(f.context(), 2, f.screen.get()), {}, {}};
             }},
            {QStringLiteral("provider editor"), [](DialogCatalog& f) {
                 return Made{new ProviderDialog(f.context(), catalogProvider(), f.screen.get()), {}, {}};
             }},
            {QStringLiteral("rule editor"), [](DialogCatalog& f) {
                 return Made{new RuleDialog(f.context(), catalogRule(), f.screen.get()), {}, {}};
             }},
        };
    }

    static Maker multiLinePrompt()
    {
        // A multi-line prompt prefilled with one announce URL.
        return [](DialogCatalog& f) {
            PromptOptions options;
            options.label = QStringLiteral("One announce URL per line");
            options.title = QStringLiteral("Add trackers");
            options.multiline = true;
            options.initial = QStringLiteral("udp://a.example:1337/announce");
            return Made{new PromptDialog(options, f.screen.get()), {}, {}};
        };
    }

    static Maker addUrlAsOpened()
    {
        // No focus chooser, so the focus stays where the dialog opens it, unlike the add URL entry
        // in dialogs().
        return [](DialogCatalog& f) { return Made{new AddUrlDialog(f.context(), kCatalogMagnet, f.screen.get()), {}, {}}; };
    }
};

} // namespace hl::test
