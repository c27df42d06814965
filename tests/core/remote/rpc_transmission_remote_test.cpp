// Debian's transmission-remote as a real client of the remote methods,
// through the HTTP server, over the scripted engine.
#include "rpc_fixture.h"

#include "remote/rpc_http_server.h"

#include <QFileInfo>
#include <QProcess>

using namespace hl;
using namespace hl::test;

namespace {

// Looked for at this path only; without it SetUp skips every test here.
const QString kClient = QStringLiteral("/usr/bin/transmission-remote");

class RpcTransmissionRemote : public RpcFixture {
protected:
    void SetUp() override
    {
        RpcFixture::SetUp();
        if (!QFileInfo(kClient).isExecutable())
            GTEST_SKIP() << "transmission-remote is not installed";
    }

    void TearDown() override
    {
        // The server goes first: its handler holds a raw pointer to the fixture's rpc object,
        // which must outlive every request it serves.
        server.reset();
        RpcFixture::TearDown();
    }

    void serve()
    {
        startWithThree();
        TransmissionRpc* methods = rpc.get();
        // Each HTTP body goes to handle, and its return value is handed back to the server; the
        // raw pointer is captured, not the owning one.
        auto handler = [methods](QByteArray body) { return methods->handle(std::move(body)); };
        server = std::make_unique<RpcHttpServer>(handler);
        RpcServerConfig config;
        config.address = QHostAddress::LocalHost;
        // Port 0 lets the system choose a free port, which run reads back through serverPort.
        config.port = 0;
        // start reports success with a false-testing result.
        ASSERT_FALSE(server->start(config));
    }

    // Runs the client with the arguments; answers what it printed.
    QString run(QStringList arguments)
    {
        arguments.prepend(QStringLiteral("127.0.0.1:%1").arg(server->serverPort()));
        QProcess client;
        client.setProgram(kClient);
        client.setArguments(arguments);
        // Merged channels put the client's error text into the returned output and so into the
        // failure messages.
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start();
        EXPECT_TRUE(client.waitForStarted(10000));
        // qWaitFor keeps this thread's event loop turning for up to 30 s, so the server living in
        // this thread can answer while the client runs.
        EXPECT_TRUE(QTest::qWaitFor([&client] { return client.state() == QProcess::NotRunning; }, 30000))
            << arguments.join(QLatin1Char(' ')).toStdString();
        const QString output = QString::fromUtf8(client.readAll());
        EXPECT_EQ(client.exitCode(), 0) << output.toStdString();
        return output;
    }

    std::unique_ptr<RpcHttpServer> server;
};

} // namespace

TEST_F(RpcTransmissionRemote, ListsTheTorrentsAndTheSession)
{
    serve();
    // tick passes the scripted rates, peers and ETA on before the client asks; an ETA of 3600
    // seconds prints as 1 hrs.
    engine.list[0].downloadRate = 2048;
    engine.list[0].numSeeds = 1;
    engine.list[0].eta = 3600;
    engine.list[1].uploadRate = 1024;
    engine.list[1].numPeers = 1;
    tick();
    const QString list = run({QStringLiteral("-l")});
    for (const char* expected : {"alpha", "beta", "gamma", "Downloading", "Seeding", "Stopped", "1 hrs", "Done"})
        EXPECT_TRUE(list.contains(QLatin1String(expected))) << expected << "\n" << list.toStdString();

    const QString session = run({QStringLiteral("-si")});
    EXPECT_TRUE(session.contains(QStringLiteral("Harborline"))) << session.toStdString();
    EXPECT_TRUE(session.contains(QStringLiteral("/downloads"))) << session.toStdString();

    const QString info = run({QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-i")});
    EXPECT_TRUE(info.contains(hashA())) << info.toStdString();
}

TEST_F(RpcTransmissionRemote, DrivesTheTorrentsThroughTheController)
{
    serve();
    // -S stops and -s starts: they must reach the engine as pause of the first torrent's hash and
    // resume of the third's.
    run({QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-S")});
    EXPECT_EQ(engine.callsTo(QStringLiteral("pause")), QStringList{"pause " + hashA()});

    run({QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-s")});
    EXPECT_EQ(engine.callsTo(QStringLiteral("resume")), QStringList{"resume " + hashC()});

    // -d takes KB/s and the engine gets bytes: 100 × 1024 = 102400, with 0 for the upload side.
    run({QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-d"), QStringLiteral("100")});
    EXPECT_EQ(engine.callsTo(QStringLiteral("setLimits")), QStringList{"setLimits " + hashA() + " 102400 0"});

    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    run({QStringLiteral("-a"), magnet});
    EXPECT_EQ(engine.callsTo(QStringLiteral("addMagnet")), QStringList{"addMagnet " + magnet});
    // The added torrent is then known to the controller under the hash the engine answered with.
    EXPECT_NE(controller->byHash(engine.addAnswer), nullptr);

    run({QStringLiteral("-t"), QStringLiteral("2"), QStringLiteral("--remove-and-delete")});
    EXPECT_EQ(engine.callsTo(QStringLiteral("remove")), QStringList{"remove " + hashB() + " true"});
    EXPECT_EQ(controller->byHash(hashB()), nullptr);
}
