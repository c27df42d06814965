/*
 * Opens the dialog on its remote-control page, with a started RemoteControl added to the context.
 * One test checks that turning remote control on and applying makes the endpoint listen on the
 * typed port. The other checks that an address open beyond loopback is refused until a user name
 * and password are given. The password is expected in the settings but not in their JSON form.
 */
#include "preferences_fixture.h"

#include "remote/remote_control.h"

#include <QLabel>

namespace hl {
namespace {

// Index of the remote-control page, and a fixed port the endpoint is asked to use.
constexpr int kRemotePage = 12;
constexpr int kPort = 47395;

class RemotePageTest : public test::PreferencesFixture {
protected:
    void TearDown() override
    {
        // The dialog goes first, because its context holds a raw pointer to the RemoteControl.
        dialog.reset();
        remote.reset();
        PreferencesFixture::TearDown();
    }

    PreferencesDialog& openWithRemote(AppSettings initial = baseSettings())
    {
        started(initial);
        // The remote is started before the dialog exists, and the context copy is given the remote
        // pointer that context() leaves out.
        remote = std::make_unique<RemoteControl>(*controller, *settings);
        remote->start();
        UiContext ctx = context();
        ctx.remote = remote.get();
        dialog = std::make_unique<PreferencesDialog>(ctx, kRemotePage, screen.get());
        dialog->show();
        QApplication::processEvents();
        return *dialog;
    }

    std::unique_ptr<RemoteControl> remote;
};

TEST_F(RemotePageTest, SwitchingItOnStartsTheEndpointAndTheStatusSaysWhere)
{
    openWithRemote();
    QLabel* status = find<QLabel>(QStringLiteral("remoteStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Remote control is off."));

    flip(QStringLiteral("Allow remote control"));
    retype(numEdit(QStringLiteral("rpcPort")), QString::number(kPort));
    QLabel* endpoint = find<QLabel>(QStringLiteral("rpcEndpoint"));
    // The endpoint text follows the typed port before Apply.
    EXPECT_EQ(endpoint->text(), QStringLiteral("Clients connect to http://127.0.0.1:%1/transmission/rpc").arg(kPort));
    clickApply();
    ASSERT_TRUE(applied());
    EXPECT_TRUE(remote->isListening()) << remote->error().toStdString();
    EXPECT_EQ(status->text(), QStringLiteral("Listening on 127.0.0.1:%1").arg(kPort));
    EXPECT_TRUE(settings->settings().rpcEnabled);
    EXPECT_EQ(settings->settings().rpcPort, kPort);
}

TEST_F(RemotePageTest, AnOpenAddressAsksForALoginAndThePasswordGoesToTheKeyring)
{
    openWithRemote();
    flip(QStringLiteral("Allow remote control"));
    retype(numEdit(QStringLiteral("rpcPort")), QString::number(kPort));
    retype(find<QLineEdit>(QStringLiteral("rpcAddress")), QStringLiteral("0.0.0.0"));
    QLabel* needsLogin = find<QLabel>(QStringLiteral("rpcNeedsLogin"));
    EXPECT_TRUE(needsLogin->text().contains(QStringLiteral("only with a username and password")))
        << needsLogin->text().toStdString();
    EXPECT_TRUE(needsLogin->property("warning").toBool());
    clickApply();
    ASSERT_TRUE(applied());
    EXPECT_FALSE(remote->isListening());
    EXPECT_EQ(find<QLabel>(QStringLiteral("remoteStatus"))->text(), remote->error());

    QTest::keyClicks(find<QLineEdit>(QStringLiteral("rpcUsername")), QStringLiteral("remote"));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("rpcPassword")), QStringLiteral("s3cret words"));
    EXPECT_FALSE(needsLogin->property("warning").toBool());
    clickOk();
    ASSERT_TRUE(applied());
    EXPECT_TRUE(remote->isListening()) << remote->error().toStdString();
    EXPECT_EQ(settings->settings().rpcPassword, QStringLiteral("s3cret words"));
    // The serialised settings must not contain the password.
    EXPECT_FALSE(settings->settings().toJson().dump().find("s3cret") != std::string::npos);
}

} // namespace
} // namespace hl
