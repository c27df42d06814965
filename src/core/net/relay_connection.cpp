/*
 * Serves one browser connection to the relay. negotiate() reads and checks the request head and
 * credential, connects to the target by the route, and throws RelayError on any failure.
 * serveRelayConnection turns such an error into an HTTP status and a report, answers and closes;
 * on success it writes any answer for the browser, splices the two sockets and waits on the
 * session until the splice ends. Every wait goes through the session, with deadlines taken from
 * RelayLimits.
 */
#include "net/relay_connection.h"

#include "net/http_head.h"
#include "net/relay_splice.h"
#include "net/upstream_connector.h"

#include <QCoreApplication>
#include <QUrl>

namespace hl {

namespace {

using Clock = RelaySession::Clock;

QString tr(const char* text)
{
    return QCoreApplication::translate("LocalWebProxy", text);
}

// Kind::closed has no status of its own and falls to 502, but serveRelayConnection drops closed
// connections before any answer is built.
QByteArray statusLine(RelayError::Kind kind)
{
    switch (kind) {
    case RelayError::Kind::gatewayTimeout:
        return "HTTP/1.1 504 Gateway Timeout";
    case RelayError::Kind::forbidden:
        return "HTTP/1.1 403 Forbidden";
    case RelayError::Kind::badRequest:
        return "HTTP/1.1 400 Bad Request";
    case RelayError::Kind::headerTooLarge:
        return "HTTP/1.1 431 Request Header Fields Too Large";
    case RelayError::Kind::authenticationRequired:
        return "HTTP/1.1 407 Proxy Authentication Required";
    case RelayError::Kind::badGateway:
    case RelayError::Kind::closed:
        break;
    }
    return "HTTP/1.1 502 Bad Gateway";
}

QByteArray errorAnswer(const QByteArray& statusLine, const QString& report, bool askForCredential)
{
    // Content-Length counts the bytes of the UTF-8 body, not its characters.
    const QByteArray body = tr("Harborline site network: %1\n").arg(report).toUtf8();
    QByteArray answer = statusLine + "\r\n";
    // Only a 407 asks for Basic credentials, letting the browser send the request again with them.
    if (askForCredential)
        answer += "Proxy-Authenticate: Basic realm=\"Harborline\"\r\n";
    answer += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
              "\r\nConnection: close\r\n\r\n" + body;
    return answer;
}

bool credentialMatches(const std::optional<QString>& sent, const QString& expected)
{
    if (!sent)
        return false;
    // simplified() trims and collapses spaces, so "basic   abc" still gives two parts; the scheme
    // is compared without regard to case, the token exactly.
    const QStringList parts = sent->simplified().split(u' ');
    const QStringList wanted = expected.split(u' ');
    if (parts.size() != 2 || wanted.size() != 2 || parts[0].compare(wanted[0], Qt::CaseInsensitive) != 0)
        return false;
    // Compared in full whatever the first difference, so that the time
    // taken says nothing about the credential.
    const QByteArray a = parts[1].toLatin1();
    const QByteArray b = wanted[1].toLatin1();
    // A length mismatch is recorded without returning early; the loop still runs over the shorter
    // length.
    unsigned difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        difference |= unsigned(quint8(a[i]) ^ quint8(b[i]));
    return difference == 0;
}

// Writes the answer, closes the sending direction and, for a short while,
// reads and drops what the browser still sends, so that closing does not
// reset the connection before the answer is read.
QCoro::Task<void> answerAndClose(RelaySession& session, RelaySocket* browser, QByteArray answer,
                                 std::chrono::milliseconds timeout)
{
    constexpr qsizetype kMaxDrained = 1024 * 1024;
    // Anything the browser already sent is dropped before the answer goes out.
    browser->take();
    browser->write(answer);
    browser->finishSending();
    const auto deadline = Clock::now() + timeout;
    qsizetype drained = 0;
    std::function<bool()> finished = [&] {
        drained += browser->take().size();
        // The drain ends when the browser closes or stops sending, or once more than 1 MiB has
        // been dropped, so a browser that keeps sending cannot hold the connection until the
        // timeout.
        return !browser->isOpen() || browser->peerFinished() || drained > kMaxDrained;
    };
    // Running out of time throws this error; it is caught below and the coroutine simply returns.
    const RelayError onTimeout(RelayError::Kind::closed, QString());
    try {
        co_await session.waitUntil(finished, deadline, onTimeout);
    } catch (const RelayError&) {
        // the answer was given its chance
    }
}

struct Negotiated {
    RelaySocketPtr remote;
    QByteArray toBrowser; // the answer for the browser before the splice, if any
};

QCoro::Task<Negotiated> negotiate(RelaySession& session, RelaySocket* browser, const RelayConnectionSetup& setup,
                                  QString& targetLabel)
{
    const RelayLimits& limits = setup.limits;
    const RelayError headTimeout(RelayError::Kind::closed, tr("The browser sent no request in time"));
    // A browser that sends no head in time gets the closed kind, which serveRelayConnection drops
    // without an answer.
    const QByteArray raw =
        co_await session.readHead(browser, limits.maxHeadBytes, Clock::now() + limits.headTimeout, headTimeout);
    const HttpHeadParse parsed = parseRequestHead(raw);
    if (!parsed.head)
        throw RelayError(RelayError::Kind::badRequest, parsed.error);
    const HttpRequestHead& head = *parsed.head;
    // The credential is checked before the route, so a client without it learns nothing about the
    // route.
    if (!credentialMatches(headerValue(head.headerLines, QStringLiteral("Proxy-Authorization")), setup.authorization))
        throw RelayError(RelayError::Kind::authenticationRequired, tr("The relay requires its credential"));
    // A route that cannot be used carries its reason; every request then gets 502 with that text.
    if (!setup.route.unavailable.isEmpty())
        throw RelayError(RelayError::Kind::badGateway, setup.route.unavailable);

    UpstreamConnector connector(session, setup.route, limits, setup.relayPort);
    Negotiated result;
    if (head.method == QStringLiteral("CONNECT")) {
        // A CONNECT target without a port means 443, so "example.com" gives example.com:443.
        const HostPort target = splitAuthority(head.target, 443);
        if (target.host.isEmpty())
            throw RelayError(RelayError::Kind::badRequest, tr("Bad request line"));
        // Set before the dial, so that a failed dial is reported with its target.
        targetLabel = joinAuthority(target.host, target.port);
        result.remote = co_await connector.dial(target.host, target.port);
        // This answer reaches the browser only after the dial has succeeded, written by
        // serveRelayConnection before the splice.
        result.toBrowser = "HTTP/1.1 200 Connection Established\r\n\r\n";
        co_return result;
    }

    const QUrl url(head.target, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("http") || url.host().isEmpty())
        throw RelayError(RelayError::Kind::badGateway, tr("Only http:// and CONNECT requests are supported"));
    const QString host = url.host();
    const quint16 port = quint16(url.port(80));
    targetLabel = joinAuthority(host, port);
    // The hop-by-hop headers and the relay's own credential are dropped for both paths below.
    QStringList lines = forwardedHeaderLines(head.headerLines);
    const std::optional<UpstreamProxy>& upstream = setup.route.upstream;

    // With a custom resolver, an HTTP upstream gets a CONNECT tunnel to the
    // address found here rather than the absolute URL: a proxy must take the
    // host from that URL, so putting the address there would lose the site's
    // name (and with it name-based hosting), while leaving the name there
    // would let the proxy resolve it.
    if (!upstream || upstream->type == UpstreamProxy::Type::socks5 || setup.route.resolve) {
        // The target or tunnel receives the origin form, as "GET /path?q HTTP/1.1", the way an
        // origin server expects it.
        result.remote = co_await connector.dial(host, port);
        const QString requestLine = head.method + u' ' + originFormTarget(url) + u' ' + head.version;
        result.remote->write(buildRequestHead(requestLine, lines));
        co_return result;
    }

    connector.checkTargetName(host, port);
    // Without a custom resolver, the HTTP upstream gets the absolute URL and resolves the name
    // itself.
    result.remote = co_await connector.connectToUpstream();
    const QString authorization = UpstreamConnector::basicAuthorization(upstream->user, upstream->password);
    if (!authorization.isEmpty())
        lines.insert(lines.size() - 1, QStringLiteral("Proxy-Authorization: ") + authorization);
    const QString requestLine = head.method + u' ' + head.target + u' ' + head.version;
    result.remote->write(buildRequestHead(requestLine, lines));
    co_return result;
}

} // namespace

QByteArray relayBusyAnswer()
{
    // A 503 with no credential prompt.
    return errorAnswer("HTTP/1.1 503 Service Unavailable", tr("Too many open connections, try again shortly"), false);
}

QCoro::Task<void> serveRelayConnection(std::shared_ptr<RelaySession> session, RelaySocketPtr browser,
                                       RelayConnectionSetup setup)
{
    RelaySocket* browserSocket = browser.get();
    session->watch(browserSocket);
    browserSocket->setReadCap(setup.limits.bufferBytes);

    QString targetLabel;
    Negotiated negotiated;
    std::optional<RelayError> failure;
    try {
        negotiated = co_await negotiate(*session, browserSocket, setup, targetLabel);
    } catch (const RelayError& error) {
        failure = error;
    } catch (const std::exception& error) {
        failure = RelayError(RelayError::Kind::badGateway, QString::fromUtf8(error.what()));
    }

    if (failure) {
        // Only these cases end without an answer; every other failure gets an HTTP error response.
        if (failure->kind() == RelayError::Kind::closed || session->cancelled())
            co_return; // the browser went away, stayed silent, or the relay stopped
        const QString report = targetLabel.isEmpty()
                                   ? failure->text()
                                   : tr("Could not reach %1: %2").arg(targetLabel, failure->text());
        // A 407 is the usual first reply before a browser sends its credential, so it is not
        // reported as a failure.
        if (failure->kind() != RelayError::Kind::authenticationRequired && setup.report)
            setup.report(report);
        const QByteArray answer = errorAnswer(statusLine(failure->kind()), report,
                                              failure->kind() == RelayError::Kind::authenticationRequired);
        co_await answerAndClose(*session, browserSocket, answer, setup.limits.answerTimeout);
        co_return;
    }

    RelaySocketPtr remote = std::move(negotiated.remote);
    // For plain http this is empty, the request having already gone to the remote; for CONNECT it
    // is the 200 answer.
    browserSocket->write(negotiated.toBrowser);
    std::weak_ptr<RelaySession> weak = session;
    // A weak pointer, so the splice's callback does not keep the session alive.
    auto onFinished = [weak] {
        if (auto alive = weak.lock())
            alive->wake();
    };
    RelaySplice splice(browserSocket, remote.get(), setup.limits.bufferBytes, setup.limits.idleAfterHalfClose,
                       onFinished);
    session->unwatchAll();
    splice.start();
    // Checked each time the session is woken, which onFinished does when the splice ends.
    std::function<bool()> spliceDone = [&splice] { return splice.isFinished(); };
    const RelayError never(RelayError::Kind::closed, QString());
    try {
        // time_point::max() sets no deadline, so only the end of the splice or an error thrown by
        // the session ends this wait.
        co_await session->waitUntil(spliceDone, Clock::time_point::max(), never);
    } catch (const RelayError&) {
        // stopped with the relay: the sockets close below
    }
}

} // namespace hl
