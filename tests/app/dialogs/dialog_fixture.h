/*
 * Provides the base for dialog tests. PreviewEngine wraps the fixture's ScriptedEngine and passes
 * each call straight through, except that torrent-file inspection answers a scripted preview or
 * failure, and inspections and adds can be held until InspectGate emits. DialogFixture shows a
 * screen widget for dialogs to open over, records every folder prompt, can restart the controller
 * over PreviewEngine and build an aggregator, and runs dialogs the way the app does. open() starts
 * a dialog's run task and result() awaits that task, so one result() follows each open().
 */
#pragma once

#include "state/aggregator_controller.h"
#include "support/controller_fixture.h"

#include "app/ui/dialogs/dialog_runner.h"
#include "app/ui/pickers.h"
#include "app/ui/ui_context.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoroSignal>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

namespace hl::test {

// Holds inspections of torrent files until the test lets them through.
class InspectGate : public QObject {
    Q_OBJECT
signals:
    // Wakes inspections held by hold.
    void released();
    // Wakes adds held by holdAdds.
    void addsReleased();
};

// The scripted engine with torrent-file inspection the tests choose: a
// preview, a failure, or an answer held back until release().
class PreviewEngine final : public TorrentEngine {
public:
    // Holds the engine by reference, so it must outlive this wrapper.
    explicit PreviewEngine(ScriptedEngine& inner) : m_inner(inner) {}

    // When empty, inspection answers a default TorrentPreview.
    std::optional<TorrentPreview> preview;
    QString failure; // when set, inspection fails with this text
    // While set, each inspection waits for release() before answering.
    bool hold = false;
    bool holdAdds = false; // adds wait for releaseAdds()
    // Every inspected path, recorded before any hold or failure, so a held or failed inspection
    // still shows here.
    QStringList inspected;

    // A signal wakes only the inspections already waiting; one that starts waiting later needs
    // another release().
    void release() { emit m_gate.released(); }
    void releaseAdds() { emit m_gate.addsReleased(); }

    QString name() const override { return m_inner.name(); }
    // Reports itself as non-native whatever the wrapped engine says.
    bool isNative() const override { return false; }
    QCoro::Task<void> start(EngineSettings settings, QString stateDir) override
    {
        return m_inner.start(std::move(settings), std::move(stateDir));
    }
    QCoro::Task<void> applySettings(EngineSettings settings) override { return m_inner.applySettings(std::move(settings)); }
    QCoro::Task<void> shutdown() override { return m_inner.shutdown(); }
    QCoro::Task<QList<TorrentStatus>> torrents() override { return m_inner.torrents(); }
    QCoro::Task<SessionStats> stats() override { return m_inner.stats(); }
    QCoro::Task<TorrentDetails> details(QString hash) override { return m_inner.details(std::move(hash)); }
    QCoro::Task<QList<EngineEvent>> drainEvents() override { return m_inner.drainEvents(); }
    QCoro::Task<QString> addTorrentFile(QString path, AddTorrentOptions options) override
    {
        // holdAdds is read when the add starts; clearing it later does not free an add that is
        // already waiting.
        if (holdAdds)
            co_await qCoro(&m_gate, &InspectGate::addsReleased);
        QString hash = co_await m_inner.addTorrentFile(std::move(path), std::move(options));
        co_return hash;
    }
    QCoro::Task<QString> addMagnet(QString uri, AddTorrentOptions options) override
    {
        if (holdAdds)
            co_await qCoro(&m_gate, &InspectGate::addsReleased);
        QString hash = co_await m_inner.addMagnet(std::move(uri), std::move(options));
        co_return hash;
    }
    QCoro::Task<TorrentPreview> inspectTorrentFile(QString path) override
    {
        inspected.append(path);
        if (hold)
            co_await qCoro(&m_gate, &InspectGate::released);
        // The failure is checked after the hold, so a held inspection can still end in an error.
        if (!failure.isEmpty())
            throw EngineException(failure);
        co_return preview.value_or(TorrentPreview());
    }
    QCoro::Task<void> remove(QString hash, bool deleteFiles) override { return m_inner.remove(std::move(hash), deleteFiles); }
    QCoro::Task<void> pause(QString hash) override { return m_inner.pause(std::move(hash)); }
    QCoro::Task<void> resume(QString hash) override { return m_inner.resume(std::move(hash)); }
    QCoro::Task<void> forceStart(QString hash) override { return m_inner.forceStart(std::move(hash)); }
    QCoro::Task<void> recheck(QString hash) override { return m_inner.recheck(std::move(hash)); }
    QCoro::Task<void> reannounce(QString hash) override { return m_inner.reannounce(std::move(hash)); }
    QCoro::Task<void> scrape(QString hash) override { return m_inner.scrape(std::move(hash)); }
    QCoro::Task<std::int64_t> scrapeUnfinished() override { return m_inner.scrapeUnfinished(); }
    QCoro::Task<void> setLimits(QString hash, std::int64_t download, std::int64_t upload) override
    {
        return m_inner.setLimits(std::move(hash), download, upload);
    }
    QCoro::Task<void> setFilePriorities(QString hash, QList<FilePriority> priorities) override
    {
        return m_inner.setFilePriorities(std::move(hash), std::move(priorities));
    }
    QCoro::Task<void> setFileLevels(QString hash, QList<int> levels) override
    {
        return m_inner.setFileLevels(std::move(hash), std::move(levels));
    }
    QCoro::Task<void> setSequential(QString hash, bool enabled) override { return m_inner.setSequential(std::move(hash), enabled); }
    QCoro::Task<void> moveStorage(QString hash, QString path) override
    {
        return m_inner.moveStorage(std::move(hash), std::move(path));
    }
    QCoro::Task<void> addTrackers(QString hash, QList<QString> urls) override
    {
        return m_inner.addTrackers(std::move(hash), std::move(urls));
    }
    QCoro::Task<void> queue(QString hash, QueueMove move) override { return m_inner.queue(std::move(hash), move); }
    // Creation passes straight through, so holdCreate and createProgressByPath belong to the
    // scripted engine.
    QCoro::Task<QString> createTorrent(CreateTorrentOptions options) override { return m_inner.createTorrent(std::move(options)); }
    QCoro::Task<QString> defaultDownloadDir() override { return m_inner.defaultDownloadDir(); }
    QCoro::Task<void> revealInFinder(QString path) override { return m_inner.revealInFinder(std::move(path)); }
    QCoro::Task<void> openPath(QString path) override { return m_inner.openPath(std::move(path)); }
    QCoro::Task<void> setBadge(QString label) override { return m_inner.setBadge(std::move(label)); }
    QCoro::Task<void> updateTray(QList<QString> lines, QString tooltip) override
    {
        return m_inner.updateTray(std::move(lines), std::move(tooltip));
    }
    QCoro::Task<void> setCloseToTray(bool enabled) override { return m_inner.setCloseToTray(enabled); }
    QCoro::Task<DefaultHandlers> defaultHandlers() override { return m_inner.defaultHandlers(); }
    QCoro::Task<DefaultHandlers> makeDefaultHandler(bool magnet) override { return m_inner.makeDefaultHandler(magnet); }
    QCoro::Task<std::optional<QByteArray>> snapshotWebView(std::int64_t width) override
    {
        return m_inner.snapshotWebView(width);
    }
    QCoro::Task<bool> setWebProxy(std::optional<QString> host, std::int64_t port) override
    {
        return m_inner.setWebProxy(std::move(host), port);
    }
    QCoro::Task<QList<QString>> drainPeerIps() override { return m_inner.drainPeerIps(); }
    QCoro::Task<void> setPeerBlocks(QHash<QString, int> verdicts) override { return m_inner.setPeerBlocks(std::move(verdicts)); }

private:
    ScriptedEngine& m_inner;
    // One gate per wrapper, so its signals reach only this engine's waits.
    InspectGate m_gate;
};

// A started controller over the preview engine, a screen to open dialogs
// over, and a folder picker that records what it was asked.
class DialogFixture : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // A shown 900 by 600 widget, passed to each dialog's constructor.
        screen = std::make_unique<QWidget>();
        screen->resize(900, 600);
        screen->show();
        // Records each start folder and returns pickerAnswer; nullopt stands for a cancelled
        // picker.
        pickers::setFolderPicker([this](QWidget*, QString start, QString) {
            pickerStarts.append(start);
            return pickerAnswer;
        });
    }

    void TearDown() override
    {
        // The aggregator is disposed, pending writes settled, then destroyed, all before the
        // controller base tears down.
        if (aggregator)
            aggregator->dispose();
        settleWrites();
        aggregator.reset();
        pickers::setFolderPicker(nullptr);
        // The clipboard is cleared so a copy made in one test cannot show up in the next.
        QApplication::clipboard()->clear();
        ControllerFixture::TearDown();
        // The screen goes last, after the controller base has torn down.
        screen.reset();
    }

    // Like make() and started(), but over the preview engine.
    TorrentController& startWithPreviews(AppSettings initial = baseSettings())
    {
        // An earlier controller is disposed before the settings and controller are rebuilt over
        // the preview engine.
        if (controller)
            controller->dispose();
        controller.reset();
        settings = std::make_unique<SettingsController>(*store, std::move(initial));
        // Time comes from clockNow, so tests decide what now is.
        controller = std::make_unique<TorrentController>(previews, *settings, *store, [this] { return clockNow; });
        // Every notice the controller raises is appended to notices.
        QObject::connect(controller.get(), &TorrentController::notice,
                         [this](const AppNotice& n) { notices.append(n); });
        test::await(controller->init());
        return *controller;
    }

    // aggregator is null until startAggregator() runs.
    UiContext context() const { return UiContext{controller.get(), settings.get(), screen.get(), aggregator.get()}; }

    // An aggregator over the controller, with timers off and nothing fetched.
    AggregatorController& startAggregator(const QList<TorrentProvider>& providers, const QList<FollowRule>& rules = {})
    {
        // Providers and rules are written to the store before the aggregator is built and
        // initialised.
        ProviderList list;
        for (const TorrentProvider& p : providers)
            list.providers.append(p.toJson());
        for (const FollowRule& r : rules)
            list.rules.append(r.toJson());
        test::await(store->saveProviders(list));
        AggregatorOptions options;
        options.clock = [this] { return clockNow; };
        // With timers off, nothing is fetched until a test hands in a refresh.
        options.startTimers = false;
        aggregator = std::make_unique<AggregatorController>(*settings, *store, *controller, options);
        test::await(aggregator->init());
        return *aggregator;
    }

    // Shows the dialog as the app does and answers its result once closed.
    template <class Dialog>
    void open(Dialog* dialog)
    {
        // Replaces any earlier run; processEvents lets the dialog show before the test acts on it.
        running = std::make_unique<QCoro::Task<int>>(runDialog(dialog));
        QCoreApplication::processEvents();
    }
    // The dialog's result code, once it closed (waiting for the close).
    int result()
    {
        // Moves the task out, so result() is called at most once per open().
        return test::await(std::move(*running));
    }

    static void click(QAbstractButton* button)
    {
        // A failed ASSERT here returns from click() only; the calling test goes on.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Wraps the base fixture's ScriptedEngine engine, which is built before this member.
    PreviewEngine previews{engine};
    std::unique_ptr<AggregatorController> aggregator;
    std::unique_ptr<QWidget> screen;
    // The run task of the dialog opened last.
    std::unique_ptr<QCoro::Task<int>> running;
    QStringList pickerStarts;
    // Starts empty, so the folder picker acts as cancelled until a test sets it.
    std::optional<QString> pickerAnswer;
};

} // namespace hl::test
