/*
 * Checks how the add actions treat text according to where it came from. add_links::isLink decides
 * what counts as a magnet or http(s) address. isAllowed accepts typed text whatever it is, but
 * accepts system, page-link and feed-item text only when isLink does. normalised trims the text
 * and lower-cases a magnet scheme only. The fixture tests then call HlActions::addFromUrl and read
 * the scripted engine's recorded calls and the shown messages to see what is added and what is
 * refused. That includes a page link, which opens the add-URL dialog even when the dialog is
 * switched off.
 */
#include "app/ui/actions/add_links.h"
#include "app/ui/actions/hl_actions.h"
#include "app/ui/dialogs/add_queue.h"
#include "app/ui/dialogs/add_url_dialog.h"
#include "home_fixture.h"

namespace hl::test {
namespace {

// Gives every magnet below a 40-character hex hash after the btih prefix.
const QString kHash = QString(40, QLatin1Char('e'));

// Typed text is allowed even as a local path or a file: address, while text from any outside
// origin is allowed exactly when isLink accepts it. Scheme case and surrounding spaces do not stop
// a link; ftp, file, a misspelt scheme, a bare word and an empty string do.
TEST(AddLinks, OnlyTheUsersOwnTextMayBeMoreThanALink)
{
    struct Case {
        QString text;
        bool link;
    };
    const QList<Case> cases = {
        {QStringLiteral("magnet:?xt=urn:btih:") + kHash, true},
        {QStringLiteral("MAGNET:?xt=urn:btih:") + kHash, true},
        {QStringLiteral("Magnet:?xt=urn:btih:") + kHash, true},
        {QStringLiteral("http://127.0.0.1/x.torrent"), true},
        {QStringLiteral("HTTPS://127.0.0.1/x.torrent"), true},
        {QStringLiteral("  https://127.0.0.1/x.torrent  "), true},
        {QStringLiteral("/home/someone/x.torrent"), false},
        {QStringLiteral("~/x.torrent"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("ftp://127.0.0.1/x.torrent"), false},
        {QStringLiteral("httpx://127.0.0.1/x.torrent"), false},
        {QStringLiteral("magnet"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        // Names the failing text in the output, since one loop covers every case.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(add_links::isLink(c.text), c.link);
        EXPECT_TRUE(add_links::isAllowed(c.text, AddOrigin::typed));
        // Every outside origin must agree with isLink for every case, so one origin that let a
        // local path through would fail here.
        for (AddOrigin outside : {AddOrigin::system, AddOrigin::pageLink, AddOrigin::feedItem})
            EXPECT_EQ(add_links::isAllowed(c.text, outside), c.link);
    }
    // The magnet scheme is folded to lower case and the leading space dropped, while the hash
    // keeps its case.
    EXPECT_EQ(add_links::normalised(QStringLiteral(" MAGNET:?xt=urn:btih:") + kHash),
              QStringLiteral("magnet:?xt=urn:btih:") + kHash);
    // An http address is returned unchanged, scheme, host and path alike, so only magnets are
    // case-normalised.
    EXPECT_EQ(add_links::normalised(QStringLiteral("HTTP://Host/A")), QStringLiteral("HTTP://Host/A"));
}

class AddOriginTest : public HomeFixture {};

// The same text can be added or refused depending on the origin passed in: a local path is added
// when typed and refused from the system, and a mixed-case magnet from the system reaches the
// engine in lower-case form.
TEST_F(AddOriginTest, AddFromUrlTakesTheOriginFromItsCaller)
{
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:") + kHash;
    struct Case {
        QString name;
        AddOrigin origin;
        QString text;
        QString engineCall; // what reaches the engine; empty when refused
    };
    const QList<Case> cases = {
        {QStringLiteral("a typed local path"), AddOrigin::typed, QStringLiteral("/tmp/local.torrent"),
         QStringLiteral("addTorrentFile /tmp/local.torrent")},
        {QStringLiteral("a local path from the system"), AddOrigin::system, QStringLiteral("/tmp/local.torrent"), {}},
        {QStringLiteral("a local path on a page"), AddOrigin::pageLink, QStringLiteral("/etc/passwd"), {}},
        {QStringLiteral("a file address in a feed"), AddOrigin::feedItem, QStringLiteral("file:///etc/x.torrent"), {}},
        {QStringLiteral("a magnet in a feed"), AddOrigin::feedItem, magnet, QStringLiteral("addMagnet ") + magnet},
        {QStringLiteral("a magnet from the system"), AddOrigin::system, QStringLiteral("Magnet:?xt=urn:btih:") + kHash,
         QStringLiteral("addMagnet ") + magnet},
    };
    // With the add dialog off, an accepted item goes straight to the engine, so the engine's calls
    // show what was accepted.
    AppSettings noDialog = baseSettings();
    noDialog.showAddDialog = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Each case rebuilds the engine and controller and clears recorded calls and notices, so
        // only this case's adds and messages are compared.
        resetAll();
        withTorrents(0, noDialog);
        show();
        engine.calls.clear();
        ControllerFixture::notices.clear();
        await(HlActions::addFromUrl(page->context(), c.text, c.origin));
        // Both kinds of add are collected, so a refused case fails if either one was made.
        QStringList adds = engine.callsTo(QStringLiteral("addMagnet")) + engine.callsTo(QStringLiteral("addTorrentFile"));
        if (c.engineCall.isEmpty()) {
            EXPECT_TRUE(adds.isEmpty());
            // A refusal yields exactly one message, quoting the text as it was given.
            EXPECT_EQ(messages(), QStringList({QStringLiteral("Not a magnet link or web address: ") + c.text}));
        } else {
            EXPECT_EQ(adds, QStringList({c.engineCall}));
        }
    }
}

// A page's link is never added unseen: with the add dialog switched off, it
// still opens the dialog, with the magnet's scheme in lower case.
TEST_F(AddOriginTest, APageLinkAlwaysOpensTheAddDialog)
{
    AppSettings noDialog = baseSettings();
    noDialog.showAddDialog = false;
    withTorrents(0, noDialog);
    show();
    engine.calls.clear();
    // The task is kept rather than awaited, because it stays pending while the dialog waits for an
    // answer.
    QCoro::Task<void> adding = HlActions::addFromUrl(page->context(), QStringLiteral("MAGNET:?xt=urn:btih:") + kHash,
                                                     AddOrigin::pageLink);
    AddUrlDialog* dialog = nullptr;
    // The dialog opens asynchronously, so this polls the queue for up to 5 s until its dialog
    // exists and is visible.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = qobject_cast<AddUrlDialog*>(AddQueue::of(page->context()).dialog());
        return dialog && dialog->isVisible();
    }, 5000));
    EXPECT_EQ(dialog->addresses(), QStringList{QStringLiteral("magnet:?xt=urn:btih:") + kHash});
    // Nothing reaches the engine while the dialog is open, even though the dialog setting is off.
    EXPECT_TRUE(engine.callsTo(QStringLiteral("addMagnet")).isEmpty());
    // Rejecting the dialog lets the task finish; the magnet must still not have been added
    // afterwards.
    dialog->reject();
    await(std::move(adding));
    EXPECT_TRUE(engine.callsTo(QStringLiteral("addMagnet")).isEmpty());
}

// Multi-line page-link text is split: the local path is refused with a notice, and only the
// magnet, lower-cased, is offered in the dialog.
TEST_F(AddOriginTest, WithTheDialogOnlyTheLinksOfOutsideTextAreOffered)
{
    withTorrents(0);
    show();
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:") + kHash;
    auto task = HlActions::addFromUrl(page->context(), QStringLiteral("/etc/passwd\nMAGNET:?xt=urn:btih:") + kHash,
                                      AddOrigin::pageLink);
    auto* dialog = openDialog<AddUrlDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->addresses(), QList<QString>({magnet}));
    EXPECT_TRUE(messages().contains(QStringLiteral("Not a magnet link or web address: /etc/passwd")));
    dialog->reject();
    await(std::move(task));
    // Neither the refused path nor anything else was added as a file after the dialog was
    // rejected.
    EXPECT_EQ(engine.countOf(QStringLiteral("addTorrentFile")), 0);
}

} // namespace
} // namespace hl::test
