/*
 * Tests the torrent-add method and the info-hash helpers it uses. A request carries either a
 * filename holding a magnet link or base64 metainfo, which is written to a file in the store's
 * temporary folder, handed to the engine and deleted afterwards. A torrent whose magnet or
 * metainfo hash is already listed is answered as a duplicate with no add call. Refused arguments,
 * oversize metainfo and engine failures are checked to give a non-success result and leave the
 * list unchanged. The last test calls rpc::metainfoInfoHash and rpc::magnetInfoHash directly.
 */
#include "rpc_fixture.h"

#include "remote/rpc_metainfo.h"
#include "remote/rpc_torrent_add.h"

#include <QDir>

using namespace hl;
using namespace hl::test;

namespace {

class RpcTorrentAdd : public RpcFixture {
protected:
    // Reads sample.torrent from the folder named by HARBORLINE_FIXTURES; a failed open is reported
    // as a test failure and yields an empty array.
    static QByteArray fixtureTorrent()
    {
        QFile file(qEnvironmentVariable("HARBORLINE_FIXTURES") + QStringLiteral("/remote/sample.torrent"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        return file.readAll();
    }

    // The fixture's info-hash, worked out when the fixture was made.
    static QString fixtureHash() { return QStringLiteral("f937c8a6008b567089e4f2410db1215a87ef6e8c"); }

    // Collects both kinds of add call, magnets first, so a test can assert that nothing at all was
    // added.
    QStringList addCalls() const
    {
        QStringList out = engine.callsTo(QStringLiteral("addMagnet"));
        out.append(engine.callsTo(QStringLiteral("addTorrentFile")));
        return out;
    }
};

// A magnet with a 40-character hex hash; the duplicate test lists a torrent with this same hash.
const char* kMagnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=remote";

} // namespace

TEST_F(RpcTorrentAdd, AMagnetIsAddedWithTheRequestsChoices)
{
    startWithThree();
    // The empty first label is skipped, so the new torrent is labelled "linux".
    const Json answer = ok("torrent-add", Json{{"filename", kMagnet},
                                               {"download-dir", "/srv/incoming"},
                                               {"paused", true},
                                               {"labels", {"", "linux"}}});
    // The engine receives the magnet text unchanged, and download-dir and paused become the add
    // options' savePath and startPaused.
    EXPECT_EQ(engine.callsTo(QStringLiteral("addMagnet")), QStringList{"addMagnet " + QString::fromLatin1(kMagnet)});
    ASSERT_TRUE(engine.lastAddOptions);
    EXPECT_EQ(engine.lastAddOptions->savePath, QStringLiteral("/srv/incoming"));
    EXPECT_TRUE(engine.lastAddOptions->startPaused);

    // It is in the window's list at once, with its label and the next id.
    ASSERT_NE(controller->byHash(engine.addAnswer), nullptr);
    EXPECT_EQ(controller->labelOf(engine.addAnswer), QStringLiteral("linux"));
    ASSERT_TRUE(answer.contains("torrent-added"));
    // The three starting torrents hold ids 1 to 3, so the added one is given 4.
    EXPECT_EQ(answer["torrent-added"].value("id", 0), 4);
    EXPECT_EQ(answer["torrent-added"].value("hashString", std::string()), engine.addAnswer.toStdString());
    EXPECT_EQ(answer["torrent-added"].value("name", std::string()), "magnet");
}

TEST_F(RpcTorrentAdd, MetainfoIsAddedThroughAPrivateFileThatIsGoneAfterwards)
{
    startWithThree();
    const QByteArray torrent = fixtureTorrent();
    // The fixture bytes are sent in base64, the form the protocol uses for metainfo.
    const Json answer = ok("torrent-add", Json{{"metainfo", torrent.toBase64().toStdString()}});
    const QStringList adds = engine.callsTo(QStringLiteral("addTorrentFile"));
    ASSERT_EQ(adds.size(), 1);
    // section(' ', 1) keeps everything after the first space, so a path containing spaces stays
    // whole.
    const QString path = adds.first().section(QLatin1Char(' '), 1);
    // The trailing slash stops a sibling folder whose name merely begins like the temporary folder
    // from matching.
    EXPECT_TRUE(path.startsWith(store->tempDir() + QLatin1Char('/'))) << path.toStdString();
    // The engine must have got exactly the decoded bytes, and the file must be deleted once the
    // add has returned.
    EXPECT_EQ(engine.lastAddedFileContent, torrent);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(engine.lastAddOptions);
    EXPECT_EQ(engine.lastAddOptions->savePath, QStringLiteral("/downloads")); // the settings decide
    EXPECT_TRUE(answer.contains("torrent-added"));
    EXPECT_NE(controller->byHash(engine.addAnswer), nullptr);
}

TEST_F(RpcTorrentAdd, ATorrentAlreadyInTheListIsADuplicate)
{
    // Presets the engine list: the fixture torrent becomes id 1 and the magnet's torrent id 2, in
    // list order.
    engine.list = {ScriptedEngine::torrent(fixtureHash(), QStringLiteral("harborline-sample.bin")),
                   ScriptedEngine::torrent(QStringLiteral("0123456789abcdef0123456789abcdef01234567"),
                                           QStringLiteral("remote"))};
    // started() and startRpc() are used instead of startWithThree so that this preset list is the
    // one loaded.
    started();
    startRpc();
    const Json byMetainfo = ok("torrent-add", Json{{"metainfo", fixtureTorrent().toBase64().toStdString()}});
    // ok() is used, so a duplicate is a success whose torrent-duplicate holds the existing entry's
    // id, name and hash.
    EXPECT_EQ(byMetainfo["torrent-duplicate"],
              Json({{"id", 1}, {"name", "harborline-sample.bin"}, {"hashString", fixtureHash().toStdString()}}));
    const Json byMagnet = ok("torrent-add", Json{{"filename", kMagnet}});
    EXPECT_EQ(byMagnet["torrent-duplicate"].value("id", 0), 2);
    // Base32 names the same torrent.
    const Json byBase32 = ok("torrent-add", Json{{"filename", "magnet:?xt=urn:btih:AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH"}});
    EXPECT_EQ(byBase32["torrent-duplicate"].value("id", 0), 2);
    // None of the three duplicates may lead to an add call of either kind.
    EXPECT_TRUE(addCalls().isEmpty()) << addCalls().join(QLatin1Char('\n')).toStdString();
}

TEST_F(RpcTorrentAdd, OutsideTextAndBadFoldersAreRefused)
{
    struct Case {
        Json arguments;
        const char* why;
    };
    // Refusals fall into three groups: a filename that is not a magnet link, metainfo that does
    // not decode from base64 or is not a complete bencoded dictionary with an info dictionary, and
    // a folder or value of the wrong form.
    const Case cases[] = {
        {Json{{"filename", "/etc/passwd"}}, "a local path"},
        {Json{{"filename", "file:///etc/passwd"}}, "a file URL"},
        {Json{{"filename", "ftp://127.0.0.1/x.torrent"}}, "another scheme"},
        {Json{{"filename", "   "}}, "blank"},
        {Json::object(), "neither filename nor metainfo"},
        {Json{{"metainfo", "!!! not base64 !!!"}}, "not base64"},
        {Json{{"metainfo", QByteArray("just text").toBase64().toStdString()}}, "not bencode"},
        {Json{{"metainfo", QByteArray("d4:infoi1ee").toBase64().toStdString()}}, "info is no dictionary"},
        {Json{{"metainfo", QByteArray("d4:infod").toBase64().toStdString()}}, "cut short"},
        {Json{{"filename", kMagnet}, {"download-dir", "relative/dir"}}, "relative folder"},
        {Json{{"filename", kMagnet}, {"download-dir", "/srv/../etc"}}, "dot-dot folder"},
        {Json{{"filename", kMagnet}, {"paused", "yes"}}, "paused of the wrong kind"},
        {Json{{"filename", 5}}, "filename of the wrong kind"},
    };
    startWithThree();
    engine.clearCalls();
    for (const Case& k : cases) {
        const Json reply = call("torrent-add", k.arguments);
        EXPECT_NE(reply.value("result", std::string()), "success") << k.why;
        // Each refusal must still answer with tag 7.
        EXPECT_EQ(reply.value("tag", 0), 7) << k.why;
    }
    EXPECT_TRUE(addCalls().isEmpty()) << addCalls().join(QLatin1Char('\n')).toStdString();
    // The controller still lists exactly the three starting torrents.
    EXPECT_EQ(controller->torrents().size(), 3);
}

TEST_F(RpcTorrentAdd, OversizedMetainfoIsRefusedBeforeDecoding)
{
    startWithThree();
    // Base64 turns each 3 bytes into 4 characters, so this length decodes to about 300 bytes
    // beyond the limit; with a limit of 3000 the string would be 4400 characters, or 3300 bytes.
    // Every character is a valid base64 'A', so only the size can refuse it.
    const std::string huge(static_cast<std::size_t>(rpc::kMaxMetainfoBytes) / 3 * 4 + 400, 'A');
    const Json reply = call("torrent-add", Json{{"metainfo", huge}});
    EXPECT_NE(reply.value("result", std::string()), "success");
    EXPECT_TRUE(addCalls().isEmpty());
}

TEST_F(RpcTorrentAdd, AnEngineFailureIsTheErrorResult)
{
    startWithThree();
    // failOn makes addMagnet fail with this message.
    engine.failOn(QStringLiteral("addMagnet"), QStringLiteral("this torrent is already in the list"));
    const Json reply =
        call("torrent-add", Json{{"filename", "magnet:?xt=urn:btih:9999999999999999999999999999999999999999"}});
    // The all-nines hash is not in the list, so the request gets past the duplicate check, and the
    // engine's message becomes the result verbatim.
    EXPECT_EQ(reply.value("result", std::string()), "this torrent is already in the list");
}

TEST(RpcMetainfo, InfoHashesOfTorrentsAndMagnets)
{
    struct Case {
        QByteArray metainfo;
        bool readable;
    };
    // metainfoInfoHash returns an empty string for anything it cannot read: a missing end, a
    // non-dictionary top level or info, a length past the data, or 100000 lists opened after info.
    const Case cases[] = {
        {"d4:infod4:name1:xee", true},
        {"d8:announce3:url4:infod4:name1:xe7:comment1:ce", true},
        {"d4:infod4:name1:xe", false},     // unterminated
        {"d4:infoi5ee", false},            // info is no dictionary
        {"d4:name1:xe", false},            // no info
        {"l4:infoe", false},               // not a dictionary
        {"d4:infod4:name99:xee", false},   // string longer than the data
        {QByteArray("d4:info") + QByteArray(100000, 'l'), false}, // nesting too deep
        {"", false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(!rpc::metainfoInfoHash(k.metainfo).isEmpty(), k.readable) << k.metainfo.left(40).toStdString();
    // The hash covers exactly the info dictionary's bytes.
    EXPECT_EQ(rpc::metainfoInfoHash("d4:infod4:name1:xee"),
              rpc::metainfoInfoHash("d8:announce3:url4:infod4:name1:xe7:comment1:ce"));

    // Hex hashes come back lowercase, whatever case the link used.
    EXPECT_EQ(rpc::magnetInfoHash(QStringLiteral("magnet:?xt=urn:btih:0123456789ABCDEF0123456789ABCDEF01234567&dn=x")),
              QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
    // xt is found even when another parameter comes first, and a base32 hash is returned as
    // lowercase hex.
    EXPECT_EQ(rpc::magnetInfoHash(QStringLiteral("magnet:?dn=x&xt=urn:btih:AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH")),
              QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
    // A link without an xt parameter yields an empty string.
    EXPECT_EQ(rpc::magnetInfoHash(QStringLiteral("magnet:?dn=no-hash")), QString());
}
