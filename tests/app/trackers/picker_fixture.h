/*
 * Provides a gtest fixture that drives a real TrackerPicker widget against a settings store in a
 * temporary folder and a probe whose answers each test scripts. SetUp opens the store with
 * in-memory credentials and points the probe's clock at the fixture's `now`. open() then builds
 * the picker with that probe and the same clock, records every tickedChanged payload in `reports`,
 * shows the widget and waits for loading. The remaining helpers locate rows and headers by object
 * name and property, simulate clicks, and read or write JSON files in the folder. TearDown
 * destroys the picker first and then waits for pending writes.
 */
#pragma once

#include "app/ui/trackers/tracker_picker.h"
#include "app/ui/trackers/tracker_picker_parts.h"
#include "models/tracker_presets.h"
#include "services/credential_store.h"
#include "services/settings_store.h"
#include "support/coro.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCoroSignal>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace hl::test {

// A probe whose answers the test chooses, optionally held back until
// release(). Unknown URLs answer as responding in 50 ms.
class ScriptedProbe : public QObject {
    Q_OBJECT
public:
    // Health returned per URL by run; a URL missing here gets ok with 50 ms.
    QHash<QString, TrackerHealth> answers;
    // While true, every run suspends until the next released emission, so one release() resumes
    // all probes waiting at that moment.
    bool hold = false;
    // Each URL is appended before any waiting, so tests can count probes that are still held in
    // flight.
    QStringList calls;
    // Must be set before run is called; it stamps any answer whose time is not valid.
    std::function<QDateTime()> now;

    void release() { emit released(); }

    // The closure captures this, so the probe must stay alive while the picker can still call it;
    // the fixture declares `probe` before `picker`, so the picker is destroyed first.
    TrackerProbeFn fn()
    {
        return [this](QString url) { return run(std::move(url)); };
    }

signals:
    void released();

private:
    QCoro::Task<TrackerHealth> run(QString url)
    {
        calls.append(url);
        if (hold) {
            auto waiter = qCoro(this, &ScriptedProbe::released);
            co_await waiter;
        }
        TrackerHealth health;
        if (answers.contains(url)) {
            health = answers.value(url);
        } else {
            health.ok = true;
            health.ms = 50;
        }
        // A time preset in `answers` is kept; otherwise the record is stamped with the fixture
        // clock, so it reads as fresh.
        if (!health.at.isValid())
            health.at = now();
        co_return health;
    }
};

inline TrackerHealth responding(std::int64_t ms)
{
    TrackerHealth h;
    h.ok = true;
    h.ms = ms;
    return h;
}

inline TrackerHealth dead(const QString& error = QStringLiteral("no answer"))
{
    TrackerHealth h;
    h.ok = false;
    h.error = error;
    return h;
}

// Leaves ok and ms at TrackerHealth's defaults and sets only the error text; the tests use it for
// trackers that can't be checked.
inline TrackerHealth unknown(const QString& error)
{
    TrackerHealth h;
    h.error = error;
    return h;
}

class PickerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStoreOptions options;
        options.dir = dir.path();
        options.credentials = std::make_shared<MemoryCredentialStore>();
        // Blocks until the store has opened; the tests need it before a picker can be built.
        store = test::await(SettingsStore::open(options));
        probe.now = [this] { return now; };
    }

    void TearDown() override
    {
        // The picker is destroyed first, so any save it queues is already running before the
        // writer is polled.
        picker.reset();
        // Saves nobody awaited land before the folder goes away.
        if (store) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !store->writer().isWriting(); }, 5000));
        }
    }

    static const QList<TrackerPreset>& builtIns() { return builtInTrackers(); }
    static QString builtIn(int i) { return builtInTrackers().at(i).url; }

    // Opens the picker and waits until it has read its files.
    TrackerPicker& open()
    {
        // The picker and the probe read the same `now`, so moving `now` ages stored records for
        // both.
        picker = std::make_unique<TrackerPicker>(*store, probe.fn(), [this] { return now; });
        QObject::connect(picker.get(), &TrackerPicker::tickedChanged,
                         [this](const QList<QString>& urls) { reports.append(urls); });
        picker->resize(760, 560);
        picker->show();
        // This is EXPECT rather than ASSERT, so on a timeout the test carries on with a picker
        // that has not loaded.
        EXPECT_TRUE(QTest::qWaitFor([this] { return picker->model().isLoaded(); }, 5000));
        settle();
        return *picker;
    }

    // Lets queued work (repaints, row rebuilds, probe results) run.
    static void settle()
    {
        // Five passes give work that queues further work some rounds to run; a deeper chain can
        // still be pending afterwards.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    static bool eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

    // Waits until no probe is in flight and the health file was written.
    void waitChecked()
    {
        EXPECT_TRUE(eventually([this] { return !picker->model().isCheckingAny(); }));
        // Only checks that the file exists; a file left from an earlier write also satisfies it.
        EXPECT_TRUE(eventually([this] { return QFile::exists(dir.filePath(QStringLiteral("tracker_health.json"))); }));
        settle();
    }

    void writeFile(const QString& name, const Json& value) const
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(value.dump(2)));
    }

    Json readJson(const QString& name) const
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return Json();
        // Parsing runs with exceptions off, so bad content yields a discarded value instead of
        // throwing; a missing file yields a null Json.
        return Json::parse(f.readAll().toStdString(), nullptr, false);
    }

    // Health records as stored, each stamped at the given time.
    static Json healthFile(const QHash<QString, QDateTime>& stamps)
    {
        Json out = Json::object();
        for (auto it = stamps.cbegin(); it != stamps.cend(); ++it) {
            // Every record reads as responding in 20 ms; only the time differs.
            TrackerHealth h = responding(20);
            h.at = it.value();
            out[it.key().toStdString()] = h.toJson();
        }
        return out;
    }

    // Finds rows by object name anywhere under the picker; the tests treat findChildren order as
    // display order.
    QList<QWidget*> rows() const { return picker->findChildren<QWidget*>(QStringLiteral("trackerRow")); }

    QStringList rowUrls() const
    {
        QStringList urls;
        for (QWidget* row : rows())
            urls.append(row->property("url").toString());
        return urls;
    }

    QWidget* row(const QString& url) const
    {
        for (QWidget* r : rows())
            if (r->property("url").toString() == url)
                return r;
        return nullptr;
    }

    QWidget* header(const QString& category) const
    {
        for (QWidget* h : picker->findChildren<QWidget*>(QStringLiteral("trackerCategory")))
            if (h->property("category").toString() == category)
                return h;
        return nullptr;
    }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        return picker->findChild<T*>(name);
    }

    // A press on the row's text, away from its buttons.
    void tapRow(const QString& url)
    {
        QWidget* r = row(url);
        ASSERT_NE(r, nullptr) << url.toStdString();
        QWidget* text = r->findChild<QWidget*>(QStringLiteral("trackerText"));
        ASSERT_NE(text, nullptr);
        // The event goes to the row itself, at the centre of the text widget's geometry, which Qt
        // gives in the coordinates of the text widget's parent.
        QTest::mouseClick(r, Qt::LeftButton, {}, text->geometry().center());
        settle();
    }

    void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    }

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    ScriptedProbe probe;
    // A fixed clock; tests move it to age stored health.
    QDateTime now{QDate(2024, 3, 5), QTime(12, 0)};
    std::unique_ptr<TrackerPicker> picker;
    // Every tickedChanged payload, oldest first.
    QList<QList<QString>> reports;
};

} // namespace hl::test
