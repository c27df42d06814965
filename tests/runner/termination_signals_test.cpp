/*
 * Checks that raising SIGTERM, SIGINT or SIGHUP in the process produces exactly one
 * terminationRequested signal carrying that number. It also checks that only one
 * TerminationSignals per process installs, and that a new one can install after the first is
 * destroyed.
 */
#include "runner/termination_signals.h"

#include <QSignalSpy>

#include <csignal>

namespace hl {
namespace {

TEST(TerminationSignals, EachSignalArrivesOnTheEventLoop)
{
    TerminationSignals termination;
    ASSERT_TRUE(termination.isInstalled());
    QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);

    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        spy.clear();
        ASSERT_EQ(::raise(signalNumber), 0);
        // spy.wait runs the event loop for up to five seconds, which the signal needs in order to
        // be reported.
        ASSERT_TRUE(spy.wait(5000)) << signalNumber;
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), signalNumber);
    }
}

TEST(TerminationSignals, AfterDestructionASecondInstanceInstallsAgain)
{
    {
        TerminationSignals first;
        EXPECT_TRUE(first.isInstalled());
        TerminationSignals second;
        EXPECT_FALSE(second.isInstalled()); // one per process
    }
    TerminationSignals again;
    EXPECT_TRUE(again.isInstalled());
    QSignalSpy spy(&again, &TerminationSignals::terminationRequested);
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(spy.wait(5000));
}

} // namespace
} // namespace hl
