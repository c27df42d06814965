/*
 * Gives each test a SettingsStore opened in a fresh temporary folder, plus helpers that build a
 * SettingsController and a TorrentController over that store, the scripted engine and a clock read
 * from clockNow. A test calls make or started before tick, later or update, because these reach
 * through the controller pointers. Signals from the controller are collected into notices,
 * openRequests and changes. TearDown lets pending saves land before disposing the controller. The
 * member order destroys the controller before the settings, engine, store and folder it uses.
 */
#pragma once

#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "support/coro.h"
#include "support/scripted_engine.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hl::test {

// A torrent controller over a scripted engine, a store in a temporary folder
// and a clock the test moves by hand.
class ControllerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the folder is unusable the test stops here with store still null, which settleWrites
        // checks for.
        ASSERT_TRUE(dir.isValid());
        SettingsStoreOptions options;
        options.dir = dir.path();
        options.credentials = std::make_shared<MemoryCredentialStore>();
        store = test::await(SettingsStore::open(options));
    }

    void TearDown() override
    {
        settleWrites();
        if (controller)
            controller->dispose();
        controller.reset();
        settings.reset();
    }

    // Lets saves nobody awaits land and their callers resume while the
    // controller still exists, so nothing resumes into a destroyed one.
    void settleWrites()
    {
        if (!store)
            return;
        EXPECT_TRUE(QTest::qWaitFor([this] { return !store->writer().isWriting(); }, 10000)) << "a save never landed";
        // Two passes let callers resumed by the finished write, and whatever they post, run before
        // TearDown disposes the controller.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    static AppSettings baseSettings()
    {
        AppSettings s;
        s.defaultSavePath = QStringLiteral("/downloads");
        return s;
    }

    // Creates the controller (not initialised) with the given settings.
    TorrentController& make(AppSettings initial = baseSettings())
    {
        // Disposes any earlier controller before replacing it, so make can be called again within
        // one test.
        if (controller)
            controller->dispose();
        controller.reset();
        settings = std::make_unique<SettingsController>(*store, std::move(initial));
        // The lambda reads clockNow on each call, so the existing controller sees every later move
        // of clockNow.
        controller = std::make_unique<TorrentController>(engine, *settings, *store, [this] { return clockNow; });
        QObject::connect(controller.get(), &TorrentController::notice,
                         [this](const AppNotice& n) { notices.append(n); });
        QObject::connect(controller.get(), &TorrentController::openRequest,
                         [this](const OpenRequest& r) { openRequests.append(r); });
        QObject::connect(controller.get(), &TorrentController::changed, [this] { ++changes; });
        return *controller;
    }

    TorrentController& started(AppSettings initial = baseSettings())
    {
        make(std::move(initial));
        test::await(controller->init());
        return *controller;
    }

    void tick() { test::await(controller->tick()); }

    // Moves the clock past the policy pacing and polls once.
    void later(int seconds = 3)
    {
        // With the default of three seconds, a clock at 12:00:00 reads 12:00:03 before the tick
        // runs.
        clockNow = clockNow.addSecs(seconds);
        tick();
    }

    void update(const std::function<void(AppSettings&)>& change)
    {
        test::await(settings->update(settings->settings().copyWith(change)));
    }

    QStringList messages() const
    {
        QStringList out;
        for (const AppNotice& n : notices)
            out.append(n.message);
        return out;
    }

    QByteArray readFile(const QString& name) const
    {
        QFile f(dir.filePath(name));
        // A missing or unreadable file reads as empty, which readJson turns into a default Json
        // without parsing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    Json readJson(const QString& name) const
    {
        const QByteArray bytes = readFile(name);
        return bytes.isEmpty() ? Json() : Json::parse(bytes.toStdString(), nullptr, false);
    }

    void writeFile(const QString& name, const QByteArray& content) const
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Runs the event loop until the condition holds (for saves nobody awaits).
    static bool eventually(const std::function<bool()>& condition)
    {
        // Returns false once five seconds pass without the condition holding.
        return QTest::qWaitFor(condition, 5000);
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    ScriptedEngine engine;
    std::unique_ptr<SettingsController> settings;
    std::unique_ptr<TorrentController> controller;
    QDateTime clockNow{QDate(2024, 3, 5), QTime(12, 0)};
    QList<AppNotice> notices;
    QList<OpenRequest> openRequests;
    int changes = 0;
};

} // namespace hl::test
