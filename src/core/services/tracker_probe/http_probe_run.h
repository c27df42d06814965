#pragma once

#include "services/tracker_probe/announce_redirect.h"
#include "services/tracker_probe/probe_run.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QNetworkProxy>
#include <QUrl>

#include <optional>

class QTcpSocket;

namespace hl::tracker_probe_detail {

// An HTTP announce over a socket of its own, written by hand so that the
// percent-encoding of the hash and peer id reaches the tracker unchanged.
// Redirects to http(s) addresses are followed with a fresh connection and
// the same announce bytes.
class HttpProbeRun final : public ProbeRun {
    Q_OBJECT
public:
    static constexpr int kMaxRedirects = 3;

    HttpProbeRun(QUrl url, std::optional<QNetworkProxy> proxy, TrackerProbeLimits limits);

    void start() override;

private:
    enum class Stage { connecting, sending, headers, body };
    enum class ChunkState { size, data, dataEnd };

    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

    // Opens the connection for the current hop, with fresh response state.
    void connectHop();
    void closeSocket();
    // Moves on to the Location of a redirect; false when it is not one to follow.
    bool followRedirect(const QByteArray& location);
    QByteArray request() const;
    void onConnected();
    void onBytesWritten();
    void onReadyRead();
    void take(const QByteArray& data);
    // Parses status and headers once complete; skips interim 1xx answers.
    void readHeaders();
    void takeBody(const QByteArray& data);
    void collect(const QByteArray& part);
    void evaluate();
    void onClosed();
    void onError(QAbstractSocket::SocketError error);
    void release() override;

    AnnounceHop m_hop;
    QByteArray m_parameters; // the announce bytes every hop carries
    int m_redirects = 0;
    std::optional<QNetworkProxy> m_proxy;
    bool m_absoluteUri = false;
    QTcpSocket* m_socket = nullptr;
    Stage m_stage = Stage::connecting;
    QByteArray m_head;
    int m_status = 0;
    qint64 m_contentLength = -1;
    qint64 m_received = 0;
    bool m_chunked = false;
    ChunkState m_chunkState = ChunkState::size;
    qint64 m_chunkLeft = 0;
    QByteArray m_raw;
    QByteArray m_body;
};

} // namespace hl::tracker_probe_detail
