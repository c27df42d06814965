/*
 * Tests DefaultAppsSection's static status wording and its load and make-default flow against a
 * HandlerGate that holds every engine request until the test calls release(), so each test can see
 * the waiting state before an answer lands. sourceFor wires the section's two callbacks to one
 * gate. release() resumes every request waiting at that moment, and each one returns the gate's
 * current answer or throws its pending failure. The tests therefore set answer or failure first
 * and release second, then read the section's labels and buttons.
 */
#include "app/ui/preferences/default_apps_section.h"

#include "engine/engine_models.h"
#include "support/coro.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace hl;

namespace {

using Kind = DefaultAppsSection::Kind;

// Engine answers held until the test releases them.
class HandlerGate : public QObject {
    Q_OBJECT
public:
    // Returned by every resumed request unless failure is set; tests edit it before release() so
    // the held request picks up the new value.
    DefaultHandlers answer;
    QString failure; // when set, the next answer fails with it
    // Counted when load() is entered, before it suspends, so a refresh shows up here even while
    // its answer is still held.
    int loads = 0;
    // One entry per make() call, in call order: true from the magnet row, false from the torrent
    // row.
    QList<bool> made;

    QCoro::Task<DefaultHandlers> load()
    {
        ++loads;
        // Suspends until the next released() emission, so every request waiting at that moment
        // resumes on the same release().
        co_await qCoro(this, &HandlerGate::released);
        co_return take();
    }
    QCoro::Task<DefaultHandlers> make(bool magnet)
    {
        made.append(magnet);
        co_await qCoro(this, &HandlerGate::released);
        co_return take();
    }
    // Emitting alone only resumes the coroutines; processing events lets the section act on the
    // results before release() returns, so the next assertion sees updated widgets.
    void release()
    {
        emit released();
        QCoreApplication::processEvents();
    }

signals:
    void released();

private:
    DefaultHandlers take()
    {
        if (!failure.isEmpty()) {
            // Copied before clearing so only this request throws and later ones get answer again.
            const QString message = failure;
            failure.clear();
            throw EngineException(message);
        }
        return answer;
    }
};

// The lambdas hold a raw pointer to the gate, so the gate must outlive the section and any request
// still waiting on it.
DefaultAppsSection::Source sourceFor(HandlerGate& gate)
{
    HandlerGate* g = &gate;
    DefaultAppsSection::Source source;
    source.defaultHandlers = [g] { return g->load(); };
    source.makeDefaultHandler = [g](bool magnet) { return g->make(magnet); };
    return source;
}

} // namespace

// A nullopt answer means not yet known and gives the checking line; an empty torrentApp gives the
// no-app line, while a named app is quoted even when torrent is false.
TEST(DefaultAppsSection, StatusLines)
{
    EXPECT_EQ(DefaultAppsSection::statusText(Kind::magnet, std::nullopt), QStringLiteral("Checking…"));
    DefaultHandlers h;
    h.magnet = true;
    h.torrentApp = QStringLiteral("Transmission");
    EXPECT_EQ(DefaultAppsSection::statusText(Kind::magnet, h), QStringLiteral("Magnet links open in Harborline."));
    EXPECT_EQ(DefaultAppsSection::statusText(Kind::torrent, h), QStringLiteral(".torrent files open in Transmission."));
    h.torrentApp.clear();
    EXPECT_EQ(DefaultAppsSection::statusText(Kind::torrent, h), QStringLiteral("No app opens .torrent files yet."));
}

TEST(DefaultAppsSection, ChecksFirstThenShowsTheAnswer)
{
    HandlerGate gate;
    DefaultAppsSection section(sourceFor(gate));
    section.show();
    // The first load is already running right after show(), and both rows wait for it with their
    // buttons disabled.
    EXPECT_EQ(gate.loads, 1);
    for (const Kind kind : {Kind::magnet, Kind::torrent}) {
        EXPECT_EQ(section.statusLabel(kind)->text(), QStringLiteral("Checking…"));
        EXPECT_FALSE(section.makeDefaultButton(kind)->isEnabled());
    }

    gate.answer.magnet = true;
    gate.release();
    // With magnet true the magnet row shows the mark instead of its button, and the torrent row,
    // with no app named, offers an enabled button.
    EXPECT_EQ(section.statusLabel(Kind::magnet)->text(), QStringLiteral("Magnet links open in Harborline."));
    EXPECT_TRUE(section.defaultMark(Kind::magnet)->isVisible());
    EXPECT_FALSE(section.makeDefaultButton(Kind::magnet)->isVisible());
    EXPECT_EQ(section.statusLabel(Kind::torrent)->text(), QStringLiteral("No app opens .torrent files yet."));
    QPushButton* button = section.makeDefaultButton(Kind::torrent);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Set Harborline as Default"));
    EXPECT_FALSE(section.defaultMark(Kind::torrent)->isVisible());
}

TEST(DefaultAppsSection, MakingTheDefaultDisablesBothButtonsUntilTheAnswer)
{
    HandlerGate gate;
    gate.answer.torrentApp = QStringLiteral("KTorrent");
    DefaultAppsSection section(sourceFor(gate));
    section.show();
    // Releases the first load; KTorrent as torrentApp leaves both rows with their buttons enabled.
    gate.release();
    ASSERT_TRUE(section.makeDefaultButton(Kind::magnet)->isEnabled());

    QTest::mouseClick(section.makeDefaultButton(Kind::torrent), Qt::LeftButton);
    EXPECT_EQ(gate.made, QList<bool>{false});
    // One click marks the whole section busy, so neither row can start a second change while
    // make(false) waits.
    EXPECT_TRUE(section.isBusy());
    EXPECT_FALSE(section.makeDefaultButton(Kind::magnet)->isEnabled());
    EXPECT_FALSE(section.makeDefaultButton(Kind::torrent)->isEnabled());

    gate.answer.torrent = true;
    gate.release();
    EXPECT_FALSE(section.isBusy());
    EXPECT_EQ(section.statusLabel(Kind::torrent)->text(), QStringLiteral(".torrent files open in Harborline."));
    EXPECT_TRUE(section.defaultMark(Kind::torrent)->isVisible());
    EXPECT_TRUE(section.makeDefaultButton(Kind::magnet)->isEnabled());
}

TEST(DefaultAppsSection, AFailedChangeIsShownUnderTheRows)
{
    HandlerGate gate;
    DefaultAppsSection section(sourceFor(gate));
    section.show();
    gate.release();
    QTest::mouseClick(section.makeDefaultButton(Kind::magnet), Qt::LeftButton);
    EXPECT_EQ(gate.made, QList<bool>{true});
    // Set after the click because take() runs only when the held request resumes.
    gate.failure = QStringLiteral("xdg-mime failed");
    gate.release();
    EXPECT_TRUE(section.errorLabel()->isVisible());
    EXPECT_EQ(section.errorLabel()->text(), QStringLiteral("Could not change the default app: xdg-mime failed"));
    EXPECT_TRUE(section.makeDefaultButton(Kind::magnet)->isEnabled());
}

// A failed load shows its message without the change prefix and leaves both rows checking; only a
// switch to ApplicationActive starts a new load, and a good answer hides the error again.
TEST(DefaultAppsSection, AFailedFirstLoadKeepsCheckingUntilTheAppIsActiveAgain)
{
    HandlerGate gate;
    DefaultAppsSection section(sourceFor(gate));
    section.show();
    gate.failure = QStringLiteral("no desktop database");
    gate.release();
    EXPECT_EQ(section.errorLabel()->text(), QStringLiteral("no desktop database"));
    EXPECT_TRUE(section.errorLabel()->isVisible());
    EXPECT_EQ(section.statusLabel(Kind::torrent)->text(), QStringLiteral("Checking…"));
    EXPECT_FALSE(section.makeDefaultButton(Kind::torrent)->isEnabled());

    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(gate.loads, 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(gate.loads, 2);
    gate.answer.magnetApp = QStringLiteral("Firefox");
    gate.release();
    EXPECT_EQ(section.statusLabel(Kind::magnet)->text(), QStringLiteral("Magnet links open in Firefox."));
    EXPECT_TRUE(section.makeDefaultButton(Kind::torrent)->isEnabled());
    EXPECT_FALSE(section.errorLabel()->isVisible());
}

TEST(DefaultAppsSection, AnAnswerAfterTheSectionIsGoneIsDropped)
{
    HandlerGate gate;
    auto section = std::make_unique<DefaultAppsSection>(sourceFor(gate));
    section.reset();
    // Construction alone starts the load, without show().
    EXPECT_EQ(gate.loads, 1);
    gate.release(); // must not touch the deleted section
}

#include "default_apps_test.moc"
