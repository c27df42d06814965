/*
 * Opens the relay's outgoing connections: dial either resolves the target and connects directly,
 * or connects to the upstream proxy and asks it for a tunnel by HTTP CONNECT or a SOCKS5 request.
 * TargetPolicy is applied twice, to the name as written and to every resolved address. With a
 * custom resolver, only an allowed address is passed on to the proxy. Resolving, connecting and
 * each handshake read have their own deadlines from RelayLimits, and failures surface as
 * RelayError.
 */
#include "net/upstream_connector.h"

#include "net/http_head.h"

#include <QCoreApplication>

namespace hl {

namespace {

// Translations come from the "LocalWebProxy" context.
QString tr(const char* text)
{
    return QCoreApplication::translate("LocalWebProxy", text);
}

RelayError proxyTimeout()
{
    return RelayError(RelayError::Kind::gatewayTimeout, tr("The proxy did not answer in time"));
}

// Maps the SOCKS5 reply codes to readable texts; an unknown code shows its number, e.g. 9 gives
// "error 9".
QString socks5Reason(int code)
{
    switch (code) {
    case 1:
        return tr("general failure");
    case 2:
        return tr("not allowed by ruleset");
    case 3:
        return tr("network unreachable");
    case 4:
        return tr("host unreachable");
    case 5:
        return tr("connection refused");
    case 6:
        return tr("TTL expired");
    case 7:
        return tr("command not supported");
    case 8:
        return tr("address type not supported");
    default:
        return tr("error %1").arg(code);
    }
}

} // namespace

UpstreamConnector::UpstreamConnector(RelaySession& session, RelayRoute route, RelayLimits limits, quint16 relayPort)
    : m_session(session), m_route(std::move(route)), m_limits(limits)
{
    // The loopback switch comes from the limits, but relayPort stays refused regardless.
    m_policy.allowLoopback = m_limits.allowLoopbackTargets;
    m_policy.relayPort = relayPort;
}

QString UpstreamConnector::basicAuthorization(const QString& user, const QString& password)
{
    // Without a user no header is sent, even when a password is set.
    if (user.isEmpty())
        return {};
    // The pair is encoded as UTF-8 before Base64; e.g. user "a" and password "b" give "Basic
    // YTpi".
    return QStringLiteral("Basic ") + QString::fromLatin1((user + u':' + password).toUtf8().toBase64());
}

RelaySession::Clock::time_point UpstreamConnector::handshakeDeadline() const
{
    // Computed anew for each read, so every handshake step gets the full upstreamTimeout instead
    // of sharing one budget.
    return RelaySession::Clock::now() + m_limits.upstreamTimeout;
}

void UpstreamConnector::checkTargetName(const QString& host, quint16 port) const
{
    if (m_policy.refusesHost(host, port))
        throw RelayError(RelayError::Kind::forbidden, tr("Addresses on this computer or its local link are refused"));
}

QCoro::Task<QList<QHostAddress>> UpstreamConnector::allowedAddresses(QString host, quint16 port)
{
    // The name is checked before resolving, so localhost names and refused literals cost no
    // lookup.
    checkTargetName(host, port);
    const auto deadline = RelaySession::Clock::now() + m_limits.resolveTimeout;
    const QList<QHostAddress> found = co_await m_session.resolve(host, m_route.resolve, deadline);
    QList<QHostAddress> allowed;
    for (const QHostAddress& address : found) {
        if (!m_policy.refusesAddress(address, port))
            allowed.append(address);
    }
    // Refusing only when nothing is left lets a name with both public and local addresses still be
    // reached through its public ones.
    if (allowed.isEmpty())
        throw RelayError(RelayError::Kind::forbidden,
                         tr("%1 leads to this computer or its local link, which is refused").arg(host));
    co_return allowed;
}

QCoro::Task<QHostAddress> UpstreamConnector::resolveTarget(QString host, quint16 port)
{
    const QList<QHostAddress> allowed = co_await allowedAddresses(host, port);
    // allowedAddresses throws instead of returning an empty list, so first() always has an
    // element.
    co_return allowed.first();
}

QCoro::Task<RelaySocketPtr> UpstreamConnector::connectAny(QList<QHostAddress> addresses, quint16 port)
{
    const auto deadline = RelaySession::Clock::now() + m_limits.connectTimeout;
    std::optional<RelayError> last;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        // Share what is left fairly, so that one silent address cannot use it all.
        const auto now = RelaySession::Clock::now();
        // With 9 s left and three addresses, the first attempt gets 3 s; if it fails after 1 s,
        // the second gets 8/2 = 4 s, and the last gets all that remains.
        const auto attemptDeadline = now + (deadline - now) / (addresses.size() - i);
        RelaySocketPtr socket(RelaySocket::connectTo(addresses[i], port));
        socket->setReadCap(m_limits.bufferBytes);
        m_session.watch(socket.get());
        const RelayError onTimeout(RelayError::Kind::gatewayTimeout, tr("Connection timed out"));
        try {
            co_await m_session.waitConnected(socket.get(), attemptDeadline, onTimeout);
        } catch (const RelayError& error) {
            // A closed error ends the whole attempt; any other failure is kept, and the next
            // address is tried.
            if (error.kind() == RelayError::Kind::closed)
                throw;
            last = error;
            continue;
        }
        co_return socket;
    }
    // Reports the last address's error; with an empty list, no attempt is made, and badGateway is
    // thrown.
    throw last.value_or(RelayError(RelayError::Kind::badGateway, tr("No address to connect to")));
}

QCoro::Task<RelaySocketPtr> UpstreamConnector::dial(QString host, quint16 port)
{
    if (!m_route.upstream) {
        QList<QHostAddress> addresses = co_await allowedAddresses(host, port);
        co_return co_await connectAny(addresses, port);
    }

    // With a proxy, the name is still checked as written, even when the proxy will resolve it.
    checkTargetName(host, port);
    QString target = host;
    // With a custom resolver, only the first allowed address reaches the proxy. Otherwise the
    // proxy gets the name and resolves it, and only the name check applies.
    if (m_route.resolve) {
        const QHostAddress address = co_await resolveTarget(host, port);
        target = address.toString();
    }
    RelaySocketPtr socket = co_await connectToUpstream();
    if (m_route.upstream->type == UpstreamProxy::Type::http)
        co_await httpConnect(socket.get(), target, port);
    else
        co_await socks5Connect(socket.get(), target, port);
    co_return socket;
}

QCoro::Task<RelaySocketPtr> UpstreamConnector::connectToUpstream()
{
    // value() throws when there is no upstream; dial calls this only when one is set.
    const UpstreamProxy upstream = m_route.upstream.value();
    const QString label = joinAuthority(upstream.host, upstream.port);
    std::optional<RelayError> failure;
    try {
        const auto deadline = RelaySession::Clock::now() + m_limits.resolveTimeout;
        // The proxy's own addresses are not filtered by the target rules, so a proxy on this
        // machine can be used.
        const QList<QHostAddress> addresses = co_await m_session.resolve(upstream.host, m_route.resolve, deadline);
        co_return co_await connectAny(addresses, upstream.port);
    } catch (const RelayError& error) {
        if (error.kind() == RelayError::Kind::closed)
            throw;
        failure = error;
    }
    // Adds the proxy's host:port to the text while keeping the kind; e.g. a timeout stays
    // gatewayTimeout.
    throw RelayError(failure->kind(), tr("Could not connect to the proxy %1: %2").arg(label, failure->text()));
}

QCoro::Task<void> UpstreamConnector::httpConnect(RelaySocket* socket, QString host, quint16 port)
{
    const QString target = joinAuthority(host, port);
    QStringList lines{QStringLiteral("Host: ") + target};
    const QString authorization = basicAuthorization(m_route.upstream->user, m_route.upstream->password);
    if (!authorization.isEmpty())
        lines.append(QStringLiteral("Proxy-Authorization: ") + authorization);
    socket->write(buildRequestHead(QStringLiteral("CONNECT %1 HTTP/1.1").arg(target), lines));

    const RelayError timeout = proxyTimeout();
    QByteArray answer;
    std::optional<RelayError> failure;
    try {
        answer = co_await m_session.readHead(socket, m_limits.maxHeadBytes, handshakeDeadline(), timeout);
    } catch (const RelayError& error) {
        // Timeouts and cancellation pass through unchanged. Any other read error means the proxy
        // closed the connection or sent too much, and is reported as badGateway.
        if (m_session.cancelled() || error.kind() == RelayError::Kind::gatewayTimeout)
            throw;
        failure = error;
    }
    if (failure) {
        const QString text = failure->kind() == RelayError::Kind::headerTooLarge
                                 ? tr("The proxy sent an answer that is too large")
                                 : tr("The proxy closed the connection");
        throw RelayError(RelayError::Kind::badGateway, text);
    }
    const int status = responseStatus(answer);
    if (status == 407 || status == 401) // some proxies (tinyproxy) answer a bad login with 401
        throw RelayError(RelayError::Kind::badGateway, tr("Proxy requires a valid username and password"));
    // Only a 2xx status opens the tunnel; e.g. a 403 answer is reported with its first line.
    if (status < 200 || status > 299)
        throw RelayError(RelayError::Kind::badGateway,
                         tr("Proxy refused the connection (%1)").arg(responseFirstLine(answer)));
}

QCoro::Task<void> UpstreamConnector::socks5Connect(RelaySocket* socket, QString host, quint16 port)
{
    const UpstreamProxy& upstream = *m_route.upstream;
    const bool login = !upstream.user.isEmpty();
    const RelayError timeout = proxyTimeout();
    // RFC 1928 greeting: version 5, then the offered methods: no authentication alone, or also
    // username/password when a user is set.
    socket->write(login ? QByteArray("\x05\x02\x00\x02", 4) : QByteArray("\x05\x01\x00", 3));

    const QByteArray choice = co_await m_session.readExact(socket, 2, handshakeDeadline(), timeout);
    if (quint8(choice[0]) != 5)
        throw RelayError(RelayError::Kind::badGateway, tr("Not a SOCKS5 proxy"));
    // Method 2 is username/password (RFC 1929) and 0 is no authentication; any other choice is
    // refused.
    const quint8 method = quint8(choice[1]);
    if (method == 2) {
        if (!login)
            throw RelayError(RelayError::Kind::badGateway, tr("SOCKS5 proxy requires a username and password"));
        const QByteArray user = upstream.user.toUtf8();
        const QByteArray password = upstream.password.toUtf8();
        // RFC 1929 stores each length in one byte, hence the 255-byte limit on the UTF-8 forms.
        if (user.size() > 255 || password.size() > 255)
            throw RelayError(RelayError::Kind::badGateway, tr("Proxy username or password too long"));
        QByteArray request;
        request.append(char(1)).append(char(user.size())).append(user);
        request.append(char(password.size())).append(password);
        socket->write(request);
        const QByteArray verdict = co_await m_session.readExact(socket, 2, handshakeDeadline(), timeout);
        // Only the status byte is checked; zero means success.
        if (verdict[1] != 0)
            throw RelayError(RelayError::Kind::badGateway, tr("SOCKS5 authentication failed"));
    } else if (method != 0) {
        throw RelayError(RelayError::Kind::badGateway, tr("SOCKS5 proxy accepts none of our authentication methods"));
    }

    // CONNECT request: version 5, command 1 (connect), a reserved zero byte, then the address type
    // and address.
    QByteArray request("\x05\x01\x00", 3);
    QHostAddress literal;
    const bool isLiteral = literal.setAddress(host);
    bool isV4 = false;
    const quint32 v4 = isLiteral ? literal.toIPv4Address(&isV4) : 0;
    if (isV4) {
        request.append(char(1));
        for (int shift = 24; shift >= 0; shift -= 8)
            request.append(char((v4 >> shift) & 0xff));
    } else if (isLiteral && literal.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR bytes = literal.toIPv6Address();
        request.append(char(4)).append(reinterpret_cast<const char*>(bytes.c), 16);
    } else {
        // Any other text goes as a domain name, type 3, with a one-byte length, and the proxy
        // resolves it.
        const QByteArray name = host.toUtf8();
        if (name.size() > 255)
            throw RelayError(RelayError::Kind::badGateway, tr("Host name too long"));
        request.append(char(3)).append(char(name.size())).append(name);
    }
    // Network byte order; e.g. 443 is sent as 0x01 0xBB.
    request.append(char(port >> 8)).append(char(port & 0xff));
    socket->write(request);

    const QByteArray reply = co_await m_session.readExact(socket, 4, handshakeDeadline(), timeout);
    if (quint8(reply[0]) != 5)
        throw RelayError(RelayError::Kind::badGateway, tr("Bad SOCKS5 reply"));
    if (reply[1] != 0)
        throw RelayError(RelayError::Kind::badGateway,
                         tr("SOCKS5 proxy could not connect to %1 (%2)").arg(host, socks5Reason(quint8(reply[1]))));
    qsizetype addressBytes = 0;
    // The bound address is 4 bytes for type 1 and 16 for type 4; type 3 gives its length in one
    // more byte.
    switch (quint8(reply[3])) {
    case 1:
        addressBytes = 4;
        break;
    case 4:
        addressBytes = 16;
        break;
    case 3: {
        const QByteArray length = co_await m_session.readExact(socket, 1, handshakeDeadline(), timeout);
        addressBytes = quint8(length[0]);
        break;
    }
    default:
        throw RelayError(RelayError::Kind::badGateway, tr("Bad SOCKS5 reply"));
    }
    // The bound address and its two port bytes are read and discarded, so the tunnel's data starts
    // with the target's first byte.
    co_await m_session.readExact(socket, addressBytes + 2, handshakeDeadline(), timeout);
}

} // namespace hl
