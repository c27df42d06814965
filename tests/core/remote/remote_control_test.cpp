/*
 * Tests RemoteControl, which owns the RPC endpoint and opens, closes or moves it as the
 * controller's settings change. SetUp starts the fixture's controller before it builds
 * RemoteControl over the controller and settings and calls start(). TearDown destroys
 * RemoteControl before the fixture tears down, so it never outlives them. Each test changes
 * settings through update() and then checks isListening(), statusText() and error(). It also
 * checks the first line a raw POST gets on the port; 409 Conflict is what a live endpoint answers
 * to a request without a session id.
 */
#include "remote/remote_control.h"
#include "support/controller_fixture.h"

#include <QSignalSpy>
#include <QTcpSocket>

namespace hl {
namespace {

// Two fixed loopback ports, so a test can move the endpoint from A to B and check that A stops
// answering.
constexpr int kPortA = 47391;
constexpr int kPortB = 47392;

class RemoteControlTest : public test::ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        // The controller is started before RemoteControl is built over it.
        started();
        remote = std::make_unique<RemoteControl>(*controller, *settings);
        remote->start();
    }

    void TearDown() override
    {
        // RemoteControl goes first, because it was given the fixture's controller and settings,
        // which the fixture tears down next.
        remote.reset();
        ControllerFixture::TearDown();
    }

    // What the endpoint answers a bare POST: its status line.
    static QByteArray firstLineFrom(int port)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        // Returns an empty array when nothing accepts within 3 s, which the tests read as a closed
        // port.
        if (!socket.waitForConnected(3000))
            return {};
        // A two-byte body and no session id header, so a live endpoint answers with its handshake
        // status before any handler runs.
        socket.write("POST /transmission/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}");
        QByteArray answer;
        QDeadlineTimer deadline(5000);
        // Events are processed in 10 ms steps so that objects on this thread can accept and answer
        // while the socket is read. The loop ends at the first CRLF or after 5 s.
        while (!answer.contains("\r\n") && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            socket.waitForReadyRead(10);
            answer += socket.readAll();
        }
        // If no CRLF came, indexOf gives -1 and left(-1) returns everything read so far; on a
        // timeout with no bytes that is empty.
        return answer.left(answer.indexOf("\r\n"));
    }

    std::unique_ptr<RemoteControl> remote;
};

// The endpoint starts off, comes up on the configured port, moves when the port changes, ignores
// unrelated settings and goes down when switched off.
TEST_F(RemoteControlTest, ListensOnlyWhileSwitchedOnAndFollowsThePort)
{
    EXPECT_FALSE(remote->isListening());
    EXPECT_EQ(remote->statusText(), QStringLiteral("Remote control is off."));

    QSignalSpy changed(remote.get(), &RemoteControl::changed);
    update([](AppSettings& s) {
        s.rpcEnabled = true;
        s.rpcPort = kPortA;
    });
    ASSERT_TRUE(remote->isListening()) << remote->error().toStdString();
    EXPECT_EQ(remote->statusText(), QStringLiteral("Listening on 127.0.0.1:%1").arg(kPortA));
    // At least one changed signal; the exact count is left open.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(firstLineFrom(kPortA), QByteArray("HTTP/1.1 409 Conflict"));

    update([](AppSettings& s) { s.rpcPort = kPortB; });
    EXPECT_EQ(remote->port(), kPortB);
    // Empty means the connect failed or nothing came back within the time limits.
    EXPECT_EQ(firstLineFrom(kPortA), QByteArray()) << "the old port is closed";
    EXPECT_EQ(firstLineFrom(kPortB), QByteArray("HTTP/1.1 409 Conflict"));

    // Settings that do not concern it leave the endpoint alone.
    changed.clear();
    // downloadLimitKBs does not concern the endpoint, so neither a changed signal nor a drop in
    // listening is expected.
    update([](AppSettings& s) { s.downloadLimitKBs = 10; });
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(remote->isListening());

    update([](AppSettings& s) { s.rpcEnabled = false; });
    EXPECT_FALSE(remote->isListening());
    EXPECT_EQ(firstLineFrom(kPortB), QByteArray());
}

// An address beyond this computer needs both a username and a password, an unparsable address is
// refused, and an empty address counts as loopback.
TEST_F(RemoteControlTest, AnOpenAddressWithoutALoginDoesNotStartAndSaysWhy)
{
    struct Case {
        const char* address;
        const char* user;
        const char* password;
        bool listens;
    };
    const Case cases[] = {
        {"0.0.0.0", "", "", false},
        {"0.0.0.0", "me", "", false},
        {"not an address", "me", "pw", false},
        {"0.0.0.0", "me", "pw", true},
        {"", "", "", true}, // empty reads as this computer only
    };
    for (const Case& c : cases) {
        update([&c](AppSettings& s) {
            s.rpcEnabled = true;
            s.rpcPort = kPortA;
            s.rpcAddress = QString::fromLatin1(c.address);
            s.rpcUsername = QString::fromLatin1(c.user);
            s.rpcPassword = QString::fromLatin1(c.password);
        });
        EXPECT_EQ(remote->isListening(), c.listens) << c.address << " " << c.user;
        // error() is empty exactly when the endpoint listens; when it does not, the status text is
        // that error.
        EXPECT_EQ(remote->error().isEmpty(), c.listens) << c.address;
        if (!c.listens)
            EXPECT_EQ(remote->statusText(), remote->error());
        // Every case's password is empty or pw, so no status text may contain pw.
        EXPECT_FALSE(remote->statusText().contains(QStringLiteral("pw"))) << "the password is never shown";
    }
}

TEST_F(RemoteControlTest, DisposedItStaysClosed)
{
    update([](AppSettings& s) {
        s.rpcEnabled = true;
        s.rpcPort = kPortA;
    });
    ASSERT_TRUE(remote->isListening());
    remote->dispose();
    EXPECT_FALSE(remote->isListening());
    update([](AppSettings& s) { s.rpcPort = kPortB; });
    EXPECT_FALSE(remote->isListening());
}

} // namespace
} // namespace hl
