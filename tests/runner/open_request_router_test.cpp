/*
 * Tests OpenRequestRouter, which holds open requests and notices until a sink is set and then
 * passes them on in order. Before a sink is set, requests are bounded by kMaxPending and whatever
 * is left out is returned to the caller. Notices are bounded by kMaxPendingNotices, keeping the
 * newest. ControllerOpenRequestSink is tested separately: it turns arguments into the controller's
 * OpenRequests and notices into its notice stream.
 */
#include "runner/open_request_sink.h"

#include "support/controller_fixture.h"

using namespace hl;

namespace {

// Records each argument it is given and drops the choices. Notices are recorded only when a list
// is supplied.
class RecordingSink final : public OpenRequestSink {
public:
    explicit RecordingSink(QList<OpenArgument>& seen, QList<AppNotice>* notices = nullptr)
        : m_seen(seen), m_notices(notices)
    {
    }
    void open(const OpenArgument& argument, const OpenChoices&) override { m_seen.append(argument); }
    void notify(const AppNotice& notice) override
    {
        if (m_notices)
            m_notices->append(notice);
    }

private:
    QList<OpenArgument>& m_seen;
    QList<AppNotice>* m_notices;
};

OpenArgument fileArgument(const QString& path)
{
    return {OpenArgument::Kind::torrentFile, path};
}

OpenArgument magnetArgument(const QString& uri)
{
    return {OpenArgument::Kind::magnet, uri};
}

} // namespace

TEST(OpenRequestRouter, HoldsRequestsUntilStartUpIsDoneThenKeepsTheirOrder)
{
    QList<OpenArgument> seen;
    OpenRequestRouter router;
    router.submit({fileArgument(QStringLiteral("/a.torrent")), magnetArgument(QStringLiteral("magnet:?1"))});
    router.submit({magnetArgument(QStringLiteral("magnet:?2"))});
    EXPECT_TRUE(seen.isEmpty());
    // Two submits with no sink queue all three arguments in the order they were submitted.
    EXPECT_EQ(router.pending().size(), 3);

    router.setSink(std::make_unique<RecordingSink>(seen));
    // Once a sink is set, the held requests are flushed first, and a later submit goes straight
    // through after them.
    router.submit({fileArgument(QStringLiteral("/b.torrent"))});
    EXPECT_EQ(seen, QList<OpenArgument>({fileArgument(QStringLiteral("/a.torrent")),
                                         magnetArgument(QStringLiteral("magnet:?1")),
                                         magnetArgument(QStringLiteral("magnet:?2")),
                                         fileArgument(QStringLiteral("/b.torrent"))}));
    EXPECT_TRUE(router.pending().isEmpty());
}

TEST(OpenRequestRouter, AFloodBeforeStartUpIsBoundedAndWhatIsLeftOutIsReturned)
{
    OpenRequestRouter router;
    // Worked example: kMaxPending copies fill the queue, so the two extra magnets are returned in
    // order and the pending size stays at kMaxPending.
    QList<OpenArgument> many(OpenRequestRouter::kMaxPending, magnetArgument(QStringLiteral("magnet:?x")));
    many.append(magnetArgument(QStringLiteral("magnet:?over1")));
    many.append(magnetArgument(QStringLiteral("magnet:?over2")));
    EXPECT_EQ(router.submit(many), QList<OpenArgument>({magnetArgument(QStringLiteral("magnet:?over1")),
                                                         magnetArgument(QStringLiteral("magnet:?over2"))}));
    EXPECT_EQ(router.pending().size(), OpenRequestRouter::kMaxPending);
}

TEST(OpenRequestRouter, NoticesWaitForTheSinkAndTheNewestAreKept)
{
    OpenRequestRouter router;
    // Worked example: notices 0 to kMaxPendingNotices+1 are queued, the oldest two (0 and 1) are
    // dropped, so delivery starts at "2" and ends at kMaxPendingNotices+1.
    for (int i = 0; i < OpenRequestRouter::kMaxPendingNotices + 2; ++i)
        router.notify(AppNotice{QString::number(i), true});
    QList<OpenArgument> seen;
    QList<AppNotice> notices;
    router.setSink(std::make_unique<RecordingSink>(seen, &notices));
    ASSERT_EQ(notices.size(), OpenRequestRouter::kMaxPendingNotices);
    EXPECT_EQ(notices.first().message, QStringLiteral("2"));
    EXPECT_EQ(notices.last().message, QString::number(OpenRequestRouter::kMaxPendingNotices + 1));
    // With a sink present, a notice passes straight through and nothing stays pending.
    router.notify(AppNotice{QStringLiteral("later"), false});
    EXPECT_EQ(notices.last(), (AppNotice{QStringLiteral("later"), false}));
    EXPECT_TRUE(router.pendingNotices().isEmpty());
}

class ControllerOpenRequestSinkTest : public hl::test::ControllerFixture {};

TEST_F(ControllerOpenRequestSinkTest, RequestsLeaveTheTorrentControllerAsOpenRequests)
{
    started();
    ControllerOpenRequestSink sink(*controller);
    sink.open(fileArgument(QStringLiteral("/x/a.torrent")), {});
    sink.open(magnetArgument(QStringLiteral("magnet:?xt=urn:btih:abc")), {});
    // Each argument kind maps to its own request type, and with empty choices no preset is
    // attached.
    EXPECT_EQ(openRequests, QList<OpenRequest>({OpenRequest(OpenTorrentFileRequest{QStringLiteral("/x/a.torrent")}),
                                                OpenRequest(OpenMagnetRequest{QStringLiteral("magnet:?xt=urn:btih:abc")})}));
}

TEST_F(ControllerOpenRequestSinkTest, NoticesJoinTheControllersNoticeStream)
{
    started();
    notices.clear();
    ControllerOpenRequestSink sink(*controller);
    sink.notify(AppNotice{QStringLiteral("Could not open “x”: no such file."), true});
    EXPECT_EQ(notices, QList<AppNotice>({AppNotice{QStringLiteral("Could not open “x”: no such file."), true}}));
}
