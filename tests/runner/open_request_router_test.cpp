#include "runner/open_request_sink.h"

#include "support/controller_fixture.h"

using namespace hl;

namespace {

class RecordingSink final : public OpenRequestSink {
public:
    explicit RecordingSink(QList<OpenArgument>& seen) : m_seen(seen) {}
    void open(const OpenArgument& argument) override { m_seen.append(argument); }

private:
    QList<OpenArgument>& m_seen;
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
    EXPECT_EQ(router.pending().size(), 3);

    router.setSink(std::make_unique<RecordingSink>(seen));
    router.submit({fileArgument(QStringLiteral("/b.torrent"))});
    EXPECT_EQ(seen, QList<OpenArgument>({fileArgument(QStringLiteral("/a.torrent")),
                                         magnetArgument(QStringLiteral("magnet:?1")),
                                         magnetArgument(QStringLiteral("magnet:?2")),
                                         fileArgument(QStringLiteral("/b.torrent"))}));
    EXPECT_TRUE(router.pending().isEmpty());
}

TEST(OpenRequestRouter, AFloodBeforeStartUpIsBounded)
{
    OpenRequestRouter router;
    QList<OpenArgument> many(OpenRequestRouter::kMaxPending + 10, magnetArgument(QStringLiteral("magnet:?x")));
    router.submit(many);
    EXPECT_EQ(router.pending().size(), OpenRequestRouter::kMaxPending);
}

class ControllerOpenRequestSinkTest : public hl::test::ControllerFixture {};

TEST_F(ControllerOpenRequestSinkTest, RequestsLeaveTheTorrentControllerAsOpenRequests)
{
    started();
    ControllerOpenRequestSink sink(*controller);
    sink.open(fileArgument(QStringLiteral("/x/a.torrent")));
    sink.open(magnetArgument(QStringLiteral("magnet:?xt=urn:btih:abc")));
    EXPECT_EQ(openRequests, QList<OpenRequest>({OpenRequest(OpenTorrentFileRequest{QStringLiteral("/x/a.torrent")}),
                                                OpenRequest(OpenMagnetRequest{QStringLiteral("magnet:?xt=urn:btih:abc")})}));
}
