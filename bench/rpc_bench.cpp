// The remote control at 10,000 torrents, over HTTP on loopback:
// - torrent-get of the ten fields a remote list shows, for every torrent,
//   timed at the client (request sent to the last byte of the answer) and
//   at the server (the handler's call to its answer, JSON writing included);
// - the longest stall of the UI thread while a client polls that request
//   every 500 ms, next to the longest gap with the controller's own polling
//   alone.
// The client runs on a thread of its own with a plain blocking socket, so
// that reading and checking its answers never lands on the UI thread.
#include "bench_support.h"
#include "remote/rpc_http_server.h"
#include "remote/transmission_rpc.h"
#include "services/credential_store.h"
#include "services/settings_store.h"
#include "state/settings_controller.h"
#include "state/torrent_controller.h"
#include "support/scripted_engine.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace hl;

using hl::bench::StallMeter;
using hl::bench::spinFor;

namespace {

constexpr int kTorrents = 10000;
constexpr int kWarmUps = 3;
constexpr int kTimedRequests = 31;
constexpr int kPollIntervalMs = 500;
constexpr int kPollRounds = 20; // ~10 s
constexpr int kIdleMs = 3000;
const QByteArray kUser = QByteArrayLiteral("bench");
const QByteArray kPassword = QByteArrayLiteral("bench-password");

const QByteArray kTorrentGet = QByteArrayLiteral(
    R"({"method":"torrent-get","arguments":{"fields":["id","name","status","percentDone","rateDownload",)"
    R"("rateUpload","eta","totalSize","uploadRatio","downloadDir"]},"tag":1})");

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

double millisSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QString hashOf(int i)
{
    return QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
}

QList<TorrentStatus> library()
{
    static const TorrentState states[] = {TorrentState::downloading, TorrentState::seeding, TorrentState::paused,
                                          TorrentState::queued, TorrentState::finished};
    QList<TorrentStatus> list;
    list.reserve(kTorrents);
    for (int i = 0; i < kTorrents; ++i) {
        TorrentStatus s = test::ScriptedEngine::torrent(
            hashOf(i), QStringLiteral("Torrent %1 %2").arg(i).arg(i % 7 == 0 ? "ubuntu" : "film"), states[i % 5]);
        s.savePath = QStringLiteral("/srv/downloads/%1").arg(i % 4 == 0 ? "linux" : "media");
        s.totalSize = 1000000LL + i * 7919LL;
        s.downloadRate = (i * 37) % 5000;
        s.uploadRate = (i * 13) % 3000;
        s.eta = i % 5 == 0 ? 600 + i : -1;
        s.ratio = 0.5 + (i % 10) / 10.0;
        s.queuePosition = i;
        list.append(s);
    }
    return list;
}

// A keep-alive HTTP/1.1 client on a blocking socket, to be used on one
// thread only. It learns the session token from the first 409.
class BlockingRpcClient {
public:
    struct Answer {
        int status = 0;
        QByteArray body;
    };

    explicit BlockingRpcClient(quint16 port) : m_port(port) {}

    // The answer to the body, after the token handshake when needed.
    std::optional<Answer> call(const QByteArray& body)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::optional<Answer> answer = exchange(body);
            if (!answer || answer->status != 409)
                return answer;
        }
        return std::nullopt;
    }

private:
    std::optional<Answer> exchange(const QByteArray& body)
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            m_socket.abort();
            m_socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (!m_socket.waitForConnected(5000))
                return std::nullopt;
        }
        QByteArray request = "POST /transmission/rpc HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port)
                             + "\r\nAuthorization: Basic " + (kUser + ':' + kPassword).toBase64()
                             + "\r\nContent-Type: application/json\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\n";
        if (!m_sessionId.isEmpty())
            request += "X-Transmission-Session-Id: " + m_sessionId + "\r\n";
        request += "\r\n" + body;
        m_socket.write(request);
        if (!m_socket.waitForBytesWritten(10000))
            return std::nullopt;

        QByteArray head;
        qsizetype headEnd = -1;
        while ((headEnd = m_buffer.indexOf("\r\n\r\n")) < 0) {
            if (!m_socket.waitForReadyRead(30000))
                return std::nullopt;
            m_buffer += m_socket.readAll();
        }
        head = m_buffer.left(headEnd);
        m_buffer.remove(0, headEnd + 4);

        Answer answer;
        qsizetype length = 0;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> statusLine = lines.value(0).split(' ');
        answer.status = statusLine.value(1).toInt();
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "x-transmission-session-id")
                m_sessionId = value;
        }
        while (m_buffer.size() < length) {
            if (!m_socket.waitForReadyRead(30000))
                return std::nullopt;
            m_buffer += m_socket.readAll();
        }
        answer.body = m_buffer.left(length);
        m_buffer.remove(0, length);
        return answer;
    }

    quint16 m_port;
    QTcpSocket m_socket;
    QByteArray m_buffer;
    QByteArray m_sessionId;
};

// How many torrents a torrent-get answer lists; -1 when it is no success.
qsizetype listedTorrents(const QByteArray& body)
{
    const auto reply = nlohmann::json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (reply.is_discarded() || reply.value("result", std::string()) != "success")
        return -1;
    const auto& torrents = reply["arguments"]["torrents"];
    return torrents.is_array() ? static_cast<qsizetype>(torrents.size()) : -1;
}

// Server-side times of the handler, kept on the UI thread.
struct ServerTimes {
    std::vector<double> ms;
};

QCoro::Task<QByteArray> timedHandle(TransmissionRpc* rpc, ServerTimes* times, QByteArray body)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray reply = co_await rpc->handle(std::move(body));
    times->ms.push_back(millisSince(timer));
    co_return reply;
}

// What the client thread measured.
struct ClientFigures {
    std::vector<double> ms;
    qsizetype answerBytes = 0;
    qsizetype listed = -1;
    int failures = 0;
};

// Runs the client on its own thread while the UI thread's event loop serves
// it; `rounds` requests, each `pacingMs` after the previous one started (0:
// back to back), the first `warmUps` untimed.
ClientFigures runClient(quint16 port, int warmUps, int rounds, int pacingMs)
{
    ClientFigures figures;
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread client([&] {
        BlockingRpcClient rpc(port);
        QElapsedTimer schedule;
        schedule.start();
        for (int round = 0; round < warmUps + rounds; ++round) {
            if (pacingMs > 0) {
                const qint64 due = static_cast<qint64>(round) * pacingMs;
                const qint64 wait = due - schedule.elapsed();
                if (wait > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            }
            QElapsedTimer timer;
            timer.start();
            const std::optional<BlockingRpcClient::Answer> answer = rpc.call(kTorrentGet);
            const double ms = millisSince(timer);
            if (!answer || answer->status != 200) {
                ++figures.failures;
                continue;
            }
            if (round >= warmUps)
                figures.ms.push_back(ms);
            if (round == warmUps + rounds - 1) {
                figures.answerBytes = answer->body.size();
                figures.listed = listedTorrents(answer->body);
            }
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    client.join();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SettingsStoreOptions options;
    options.dir = dir.path();
    options.credentials = std::make_shared<MemoryCredentialStore>();
    std::unique_ptr<SettingsStore> store = hl::waitFor(SettingsStore::open(options));

    AppSettings settings;
    settings.defaultSavePath = dir.path();
    SettingsController settingsController(*store, settings);

    test::ScriptedEngine engine;
    engine.list = library();
    TorrentController controller(engine, settingsController, *store);
    hl::waitFor(controller.init());

    TransmissionRpc rpc(controller, settingsController);
    ServerTimes serverTimes;
    RpcHttpServer server([&rpc, &serverTimes](QByteArray body) {
        return timedHandle(&rpc, &serverTimes, std::move(body));
    });
    RpcServerConfig config;
    config.address = QHostAddress::LocalHost;
    config.port = 0;
    config.username = QString::fromLatin1(kUser);
    config.password = QString::fromLatin1(kPassword);
    if (const std::optional<QString> error = server.start(config)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(*error));
        return 1;
    }

    std::printf("torrents: %d\n", kTorrents);
    std::printf("fields: 10\n");
    std::printf("controller_poll_ms: %lld\n", static_cast<long long>(controller.pollIntervalMs()));

    // (a) Back to back, one keep-alive connection.
    const ClientFigures timed = runClient(server.serverPort(), kWarmUps, kTimedRequests, 0);
    const std::vector<double> serverTimed(serverTimes.ms.begin() + std::min<std::size_t>(kWarmUps, serverTimes.ms.size()),
                                          serverTimes.ms.end());
    std::printf("answer_KB: %.0f\n", static_cast<double>(timed.answerBytes) / 1000.0);
    std::printf("torrents_listed: %lld\n", static_cast<long long>(timed.listed));
    std::printf("requests: %zu\n", timed.ms.size());
    std::printf("server_ms_p50: %.2f\n", percentile(serverTimed, 0.5));
    std::printf("torrent_get_ms_p90: %.2f\n", percentile(timed.ms, 0.9));
    std::printf("torrent_get_ms_p50: %.2f\n", percentile(timed.ms, 0.5));

    // (b) The UI thread's gaps: first with the controller's own polling
    // alone, then while a client polls every 500 ms.
    StallMeter meter;
    meter.start();
    spinFor(kIdleMs);
    const double idleGap = meter.longestMs();
    serverTimes.ms.clear();
    meter.resetLongest();
    const ClientFigures polled = runClient(server.serverPort(), 0, kPollRounds, kPollIntervalMs);
    const double stall = meter.longestMs();
    meter.stop();
    std::printf("poll_requests: %zu\n", polled.ms.size());
    std::printf("poll_server_ms_max: %.2f\n", percentile(serverTimes.ms, 1.0));
    std::printf("poll_client_ms_p50: %.2f\n", percentile(polled.ms, 0.5));
    std::printf("idle_gap_ms_max: %.1f\n", idleGap);
    std::printf("stall_ms_max: %.1f\n", stall);

    server.stop();
    controller.dispose();
    hl::waitFor(controller.shutdown());
    const bool ok = timed.failures == 0 && polled.failures == 0 && timed.listed == kTorrents
                    && polled.listed == kTorrents;
    if (!ok)
        std::fprintf(stderr, "failures: %d timed, %d polled; listed %lld\n", timed.failures, polled.failures,
                     static_cast<long long>(timed.listed));
    return ok ? 0 : 1;
}
