/*
 * Runs one HTTP announce probe by writing the GET by hand on a QTcpSocket or QSslSocket and
 * parsing the answer itself. Each hop moves through the stages connecting, sending, headers and
 * body, and each stage change re-arms the step timer. take() routes incoming bytes to readHeaders
 * or takeBody, which end in evaluate(), fail() or a redirect. A redirect closes the socket,
 * installs the next AnnounceHop and calls connectHop, which resets all per-response state. The
 * verdict rests on the status and the body's first byte.
 */
#include "services/tracker_probe/http_probe_run.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace hl::tracker_probe_detail {

HttpProbeRun::HttpProbeRun(QUrl url, std::optional<QNetworkProxy> proxy, TrackerProbeLimits limits)
    : ProbeRun(limits), m_proxy(std::move(proxy))
{
    // The same random hash and peer id go into m_parameters, so every redirect hop repeats these
    // exact bytes.
    const QByteArray infoHash = randomBytes(20);
    const QByteArray peerId = QByteArray(TrackerProbe::kPeerIdPrefix) + randomBytes(12);
    m_parameters = announceParameters(infoHash, peerId);
    // The first hop keeps the announce URL's own path and query; later hops take their target from
    // redirectedAnnounce.
    m_hop.target = TrackerProbe::announceTarget(url, infoHash, peerId);
    m_hop.url = std::move(url);
}

void HttpProbeRun::start()
{
    connectHop();
}

void HttpProbeRun::connectHop()
{
    m_stage = Stage::connecting;
    // All state of the previous response is reset, so a redirect's new connection parses its
    // answer from scratch.
    m_head.clear();
    m_status = 0;
    m_contentLength = -1;
    m_received = 0;
    m_chunked = false;
    m_chunkState = ChunkState::size;
    m_chunkLeft = 0;
    m_raw.clear();
    m_body.clear();

    const QUrl& url = m_hop.url;
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // An explicit port in the URL wins; otherwise 443 for https and 80 for http.
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    // Plain HTTP through an HTTP proxy: an absolute-URI request to the
    // proxy itself. Anything else tunnels (CONNECT or SOCKS5) via Qt.
    m_absoluteUri = !tls && m_proxy && m_proxy->type() == QNetworkProxy::HttpProxy;

    QTcpSocket* socket = nullptr;
    if (tls) {
        // With TLS the request may only be written after the handshake, so onConnected waits for
        // encrypted rather than connected.
        auto* ssl = new QSslSocket(this);
        connect(ssl, &QSslSocket::encrypted, this, [this] { onConnected(); });
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, [this] { onConnected(); });
    }
    m_socket = socket;
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { onBytesWritten(); });
    connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { onClosed(); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) { onError(error); });

    // This limit spans the connect, any proxy tunnel and the TLS handshake, until onConnected arms
    // the send limit.
    arm(m_limits.connect);
    if (m_absoluteUri) {
        // The socket talks to the proxy directly, without Qt applying the proxy a second time;
        // request() adds the absolute URI and any Basic credentials.
        socket->setProxy(QNetworkProxy::NoProxy);
        socket->connectToHost(m_proxy->hostName(), m_proxy->port());
    } else {
        socket->setProxy(m_proxy ? *m_proxy : QNetworkProxy(QNetworkProxy::NoProxy));
        if (tls)
            static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(), port);
        else
            socket->connectToHost(url.host(), port);
    }
}

void HttpProbeRun::closeSocket()
{
    if (!m_socket)
        return;
    // Disconnecting before abort keeps the abort's own signals from reaching onClosed or onError.
    // deleteLater is used because this can run inside one of that socket's signals.
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

bool HttpProbeRun::followRedirect(const QByteArray& location)
{
    QByteArray reference = location.trimmed();
    if (const qsizetype fragment = reference.indexOf('#'); fragment >= 0)
        reference.truncate(fragment);
    // Nothing left after trimming and cutting the fragment means no usable Location; false lets
    // readHeaders judge the redirect response itself.
    if (reference.isEmpty())
        return false;
    // Checked before counting, so with kMaxRedirects at 3 the fourth redirect fails the probe.
    if (m_redirects >= kMaxRedirects) {
        fail(QCoreApplication::translate("TrackerProbe", "too many redirects"));
        return true;
    }
    std::optional<AnnounceHop> next = redirectedAnnounce(m_hop.url, reference, m_parameters);
    if (!next) {
        fail(QCoreApplication::translate("TrackerProbe", "redirect to an unsupported address"));
        return true;
    }
    ++m_redirects;
    closeSocket();
    m_hop = std::move(*next);
    connectHop();
    return true;
}

QByteArray HttpProbeRun::request() const
{
    const QUrl& url = m_hop.url;
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 literal is bracketed: ::1 with port 8080 gives [::1]:8080.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());

    QByteArray out = "GET ";
    if (m_absoluteUri)
        out += url.scheme().toLower().toUtf8() + "://" + host;
    out += m_hop.target + " HTTP/1.1\r\n";
    out += "Host: " + host + "\r\n";
    out += QByteArray("User-Agent: ") + TrackerProbe::kUserAgent + "\r\n";
    out += "Accept: */*\r\n";
    if (m_absoluteUri && !m_proxy->user().isEmpty()) {
        const QByteArray credentials = (m_proxy->user() + QLatin1Char(':') + m_proxy->password()).toUtf8();
        out += "Proxy-Authorization: Basic " + credentials.toBase64() + "\r\n";
    }
    // Connection: close lets the closing of the connection end a body sent without a length or
    // chunks, which onClosed relies on.
    out += "Connection: close\r\n\r\n";
    return out;
}

void HttpProbeRun::onConnected()
{
    if (done() || m_stage != Stage::connecting)
        return;
    m_stage = Stage::sending;
    arm(m_limits.send);
    m_socket->write(request());
}

void HttpProbeRun::onBytesWritten()
{
    // The wait for headers starts only once the whole request has left the socket buffer.
    if (done() || m_stage != Stage::sending || m_socket->bytesToWrite() > 0)
        return;
    m_stage = Stage::headers;
    arm(m_limits.headers);
}

void HttpProbeRun::onReadyRead()
{
    if (done())
        return;
    take(m_socket->readAll());
}

void HttpProbeRun::take(const QByteArray& data)
{
    if (done() || data.isEmpty())
        return;
    if (m_stage == Stage::connecting)
        return;
    // Data can arrive before bytesWritten reports the end of sending; it is taken as the start of
    // the headers.
    if (m_stage == Stage::sending) {
        m_stage = Stage::headers;
        arm(m_limits.headers);
    }
    if (m_stage == Stage::headers) {
        m_head += data;
        readHeaders();
        return;
    }
    // Every body read restarts the between-chunks limit, so a slow but steady body does not time
    // out.
    arm(m_limits.betweenChunks);
    takeBody(data);
}

void HttpProbeRun::readHeaders()
{
    while (!done() && m_stage == Stage::headers) {
        qsizetype end = m_head.indexOf("\r\n\r\n");
        qsizetype skip = 4;
        // A blank line of bare LFs is also accepted; skip is the length of the separator that was
        // found.
        if (end < 0) {
            end = m_head.indexOf("\n\n");
            skip = 2;
        }
        if (end < 0) {
            // Without a separator the head may grow to kMaxHeadBytes (64 KiB) before the answer is
            // rejected.
            if (m_head.size() > kMaxHeadBytes)
                fail(QStringLiteral("invalid response"));
            return;
        }
        const QList<QByteArray> lines = m_head.left(end).split('\n');
        const QByteArray rest = m_head.mid(end + skip);
        m_head.clear();

        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool numeric = false;
        const int status = statusLine.value(1).toInt(&numeric);
        // 'HTTP/1.1 200 OK' splits into HTTP/1.1, 200 and OK. A first word not starting with
        // HTTP/, or a status outside 100..999, fails.
        if (!statusLine.value(0).startsWith("HTTP/") || !numeric || status < 100 || status > 999) {
            fail(QStringLiteral("invalid response"));
            return;
        }
        // Interim 1xx heads are dropped, and the loop parses the next head from the bytes that
        // follow.
        if (status < 200) {
            m_head = rest;
            continue;
        }
        m_status = status;
        QByteArray location;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool valid = false;
                const qint64 length = value.toLongLong(&valid);
                if (valid && length >= 0)
                    m_contentLength = length;
            } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
                m_chunked = true;
            } else if (name == "location") {
                location = value;
            }
        }
        // A redirect without a usable Location is judged like any other answer.
        if (isRedirectStatus(status) && followRedirect(location))
            return;
        // With chunked transfer any Content-Length is ignored; the zero-size chunk ends the body.
        if (m_chunked)
            m_contentLength = -1;
        m_stage = Stage::body;
        arm(m_limits.betweenChunks);
        // 204 and 304 carry no body, and a zero length ends it at once, so evaluate judges an
        // empty body.
        if (status == 204 || status == 304 || m_contentLength == 0) {
            evaluate();
            return;
        }
        // Bytes read past the head in the same read are the start of the body.
        takeBody(rest);
    }
}

void HttpProbeRun::takeBody(const QByteArray& data)
{
    if (done() || data.isEmpty())
        return;
    if (!m_chunked) {
        QByteArray part = data;
        // Bytes past Content-Length are dropped: with a length of 100 and 60 received, a 50-byte
        // read adds only 40.
        if (m_contentLength >= 0)
            part.truncate(qsizetype(std::min<qint64>(part.size(), m_contentLength - m_received)));
        m_received += part.size();
        collect(part);
        // Without a length, the body ends only at the cap in collect or when the connection
        // closes.
        if (!done() && m_contentLength >= 0 && m_received >= m_contentLength)
            evaluate();
        return;
    }
    m_raw += data;
    while (!done()) {
        if (m_chunkState == ChunkState::size) {
            const qsizetype lineEnd = m_raw.indexOf("\r\n");
            if (lineEnd < 0) {
                if (m_raw.size() > 1024)
                    fail(QStringLiteral("invalid response"));
                return;
            }
            QByteArray sizeText = m_raw.left(lineEnd);
            m_raw.remove(0, lineEnd + 2);
            if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
                sizeText.truncate(semicolon);
            bool valid = false;
            // The size is hex, and any extension after ';' is cut off: '1a;x=y' gives 26.
            const qint64 size = sizeText.trimmed().toLongLong(&valid, 16);
            if (!valid || size < 0) {
                fail(QStringLiteral("invalid response"));
                return;
            }
            // Trailers are not read; a zero size ends the body at once.
            if (size == 0) {
                evaluate();
                return;
            }
            m_chunkLeft = size;
            m_chunkState = ChunkState::data;
        } else if (m_chunkState == ChunkState::data) {
            if (m_raw.isEmpty())
                return;
            const qsizetype n = qsizetype(std::min<qint64>(m_raw.size(), m_chunkLeft));
            collect(m_raw.left(n));
            m_raw.remove(0, n);
            m_chunkLeft -= n;
            if (m_chunkLeft == 0)
                m_chunkState = ChunkState::dataEnd;
        } else {
            // Waits for both bytes after a chunk's data, then drops them without checking what
            // they are.
            if (m_raw.size() < 2)
                return;
            m_raw.remove(0, 2);
            m_chunkState = ChunkState::size;
        }
    }
}

void HttpProbeRun::collect(const QByteArray& part)
{
    m_body += part;
    // Passing bodyCap ends reading early, because evaluate looks only at the first byte.
    if (m_body.size() > m_limits.bodyCap)
        evaluate();
}

void HttpProbeRun::evaluate()
{
    // Any 5xx fails whatever the body. Below that, a body starting with 'd' succeeds for any
    // status, so a 404 with such a body passes.
    if (m_status >= 500)
        fail(QStringLiteral("HTTP %1").arg(m_status));
    else if (!m_body.isEmpty() && m_body.at(0) == 'd')
        succeed();
    else
        fail(QStringLiteral("not a tracker (HTTP %1)").arg(m_status));
}

void HttpProbeRun::onClosed()
{
    if (done())
        return;
    // take() can start a redirect through followRedirect and replace m_socket, so the closed
    // socket is kept to compare against.
    QTcpSocket* closed = m_socket;
    take(closed->readAll());
    if (done() || m_socket != closed)
        return; // finished, or gone on to a redirect's address
    // In the body stage a close ends a body of unknown length, and what arrived is judged; in
    // earlier stages it is a failure.
    if (m_stage == Stage::body)
        evaluate();
    else
        fail(m_socket->error() == QAbstractSocket::UnknownSocketError
                 ? QStringLiteral("The remote host closed the connection")
                 : socketError(m_socket));
}

void HttpProbeRun::onError(QAbstractSocket::SocketError error)
{
    if (done())
        return;
    // A remote close is handled like disconnected, so buffered bytes are still read and judged.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    if (error == QAbstractSocket::SocketTimeoutError) {
        timeOut();
        return;
    }
    fail(socketError(m_socket));
}

void HttpProbeRun::release()
{
    if (!m_socket)
        return;
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    // Unlike closeSocket, this does not delete the socket; as a child of the run, it is deleted
    // along with the run.
    m_socket->abort();
}

} // namespace hl::tracker_probe_detail
