/*
 * Runs one HTTP exchange with bounds on time, body size and unread buffering, and reports how it
 * ended instead of throwing. boundedGet is boundedSend with GET and no body. boundedSend sends the
 * request and connects handlers for headers, incoming data and two timers through a local context
 * object. It then waits for the reply to finish and fills the result from the reply's attributes.
 * The lambdas share the coroutine's locals by reference: result, the stopped flag and the
 * headersSeen flag. The first reason to stop is kept and later ones are ignored.
 */
#include "services/bounded_get.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <QCoroNetworkReply>

#include <algorithm>
#include <limits>
#include <memory>

namespace hl {

namespace {

// Deletion is deferred to the event loop, so the reply is not destroyed while one of its own
// signals is still being delivered.
struct DeleteLater {
    void operator()(QObject* object) const
    {
        if (object != nullptr)
            object->deleteLater();
    }
};

// A redirect policy set on the request overrides the client's default. Only the manual policy
// hands a 3xx back to the caller unfollowed.
bool clientFollowsRedirects(const QNetworkAccessManager* client, const QNetworkRequest& request)
{
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    const int chosen = policy.isValid() ? policy.toInt() : int(client->redirectPolicy());
    return chosen != QNetworkRequest::ManualRedirectPolicy;
}

} // namespace

QCoro::Task<BoundedGetResult> boundedGet(QNetworkAccessManager* client, QNetworkRequest request,
                                         BoundedGetLimits limits)
{
    return boundedSend(client, std::move(request), QByteArrayLiteral("GET"), QByteArray(), std::move(limits));
}

QCoro::Task<BoundedGetResult> boundedSend(QNetworkAccessManager* client, QNetworkRequest request, QByteArray verb,
                                          QByteArray body, BoundedGetLimits limits)
{
    BoundedGetResult result;
    // duration_cast truncates, so a deadline 0.4 ms away gives 0 and counts as already passed.
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - std::chrono::steady_clock::now());
    // Nothing is sent once the deadline has passed: status stays 0 and the body stays empty.
    if (remaining.count() <= 0) {
        result.stop = BoundedGetStop::deadlinePassed;
        co_return result;
    }

    const bool followedByClient = clientFollowsRedirects(client, request);
    // A negative maxBodyBytes becomes 0, so the first body byte already exceeds the cap.
    const std::int64_t maxBody = std::max<std::int64_t>(0, limits.maxBodyBytes);
    // Only a GET without a body uses get(); a GET carrying a body goes through sendCustomRequest.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(verb == "GET" && body.isEmpty()
                                                          ? client->get(request)
                                                          : client->sendCustomRequest(request, verb, body));
    QNetworkReply* r = reply.get();
    r->setReadBufferSize(kBoundedGetReadBuffer);

    // Every connection below goes through this context, so none outlives the exchange.
    QObject context;
    QTimer headersTimer;
    headersTimer.setSingleShot(true);
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    bool stopped = false; // no more data is taken once set
    bool headersSeen = false;

    // The abort runs from the event loop rather than inside the reply's own
    // signal, where finishing would resume this coroutine mid-emission.
    auto halt = [&] {
        // The flag is set first so that onHeaders and takeBody ignore any data arriving before the
        // abort lands, and both timers stop so no second reason can fire.
        stopped = true;
        headersTimer.stop();
        deadlineTimer.stop();
        QMetaObject::invokeMethod(&context, [r] { r->abort(); }, Qt::QueuedConnection);
    };
    auto stop = [&](BoundedGetStop why) {
        // For example, a deadline that fires after bodyTooLarge leaves the reason as bodyTooLarge.
        if (stopped)
            return;
        result.stop = why;
        halt();
    };
    // Halts without a reason, so stop stays none and the non-2xx status is read from the finished
    // reply below.
    auto endAtHeaders = [&] {
        if (!stopped)
            halt();
    };
    // With maxBody 1000, an answer of 5000 from capForBody gives 1000 and an answer of -3 gives 0.
    auto capNow = [&] {
        if (!limits.capForBody)
            return maxBody;
        return std::clamp<std::int64_t>(limits.capForBody(result.body), 0, maxBody);
    };
    auto takeBody = [&] {
        while (!stopped && r->bytesAvailable() > 0) {
            // One byte past the cap is enough to know it was passed.
            const std::int64_t room = capNow() - result.body.size() + 1;
            // With cap 100 and a 90-byte body, room is 11. If the cap shrank below the body size,
            // room drops to 0 or less, but one byte is still read so the overflow is noticed.
            const QByteArray chunk = r->read(std::max<std::int64_t>(1, std::min(room, kBoundedGetReadBuffer)));
            // An empty read means nothing was delivered after all; breaking avoids spinning on
            // bytesAvailable.
            if (chunk.isEmpty())
                break;
            result.body += chunk;
            // The cap is asked again after appending, since capForBody may tighten on the new
            // bytes. If it falls from 1000 to 50 with 300 bytes read, the body is cut to 51.
            if (const std::int64_t cap = capNow(); result.body.size() > cap) {
                result.body.truncate(qsizetype(cap + 1));
                stop(BoundedGetStop::bodyTooLarge);
            }
        }
    };
    auto onHeaders = [&] {
        if (stopped || headersSeen)
            return;
        const QVariant statusValue = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status the headers have not arrived yet; a later signal calls this again.
        if (!statusValue.isValid())
            return;
        const int status = statusValue.toInt();
        const bool redirect = (status >= 300 && status <= 399)
            || r->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
        if (redirect && followedByClient)
            return; // an intermediate answer: the client goes on by itself
        headersSeen = true;
        // The headers timer covers only the final headers; from here only the deadline bounds the
        // exchange.
        headersTimer.stop();
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            result.declaredLength = length.toLongLong();
        // A non-2xx answer is never read; its body is cleared after finishing.
        if (status < 200 || status > 299) {
            endAtHeaders();
            return;
        }
        // A declared length over the cap is refused before any body byte is taken.
        if (result.declaredLength > maxBody)
            stop(BoundedGetStop::declaredTooLarge);
    };

    // The lambdas capture coroutine locals by reference; the context's destruction at the end of
    // the coroutine disconnects them all.
    QObject::connect(&headersTimer, &QTimer::timeout, &context, [&] { stop(BoundedGetStop::headersTimedOut); });
    QObject::connect(&deadlineTimer, &QTimer::timeout, &context, [&] { stop(BoundedGetStop::deadlinePassed); });
    QObject::connect(r, &QNetworkReply::metaDataChanged, &context, [&] { onHeaders(); });
    QObject::connect(r, &QNetworkReply::readyRead, &context, [&] {
        // Checking the headers first makes the status and declared length decide before any body
        // byte is taken.
        onHeaders();
        takeBody();
    });
    // QTimer counts in int milliseconds.
    const std::chrono::milliseconds longest{std::numeric_limits<int>::max()};
    // A negative timeout becomes 0, which fires on the next pass of the event loop.
    headersTimer.start(std::clamp(limits.headersTimeout, std::chrono::milliseconds(0), longest));
    deadlineTimer.start(std::min(remaining, longest));

    // Only a reply still running is awaited.
    if (!r->isFinished()) {
        auto awaitable = qCoro(r);
        auto finished = awaitable.waitForFinished();
        co_await finished;
    }
    // A final pass picks up headers and data still buffered when the reply finished; the timers
    // stop so no reason can be recorded after this.
    onHeaders();
    takeBody();
    headersTimer.stop();
    deadlineTimer.stop();
    if (result.stop != BoundedGetStop::none)
        co_return result;

    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means the exchange failed below HTTP, and the network layer's message is
    // reported.
    if (!status.isValid()) {
        result.networkError = r->errorString();
        co_return result;
    }
    result.status = status.toInt();
    result.redirect = (result.status >= 300 && result.status <= 399)
        || r->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
    if (result.redirect)
        result.location = r->rawHeader("Location");
    result.contentType = r->rawHeader("Content-Type");
    const bool success = result.status >= 200 && result.status <= 299;
    if (!success) {
        result.body.clear();
    } else if (r->error() != QNetworkReply::NoError) {
        // A body cut short (a reset, a closed connection) is not a download.
        result.networkError = r->errorString();
    }
    co_return result;
}

} // namespace hl
