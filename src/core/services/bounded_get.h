#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

class QNetworkAccessManager;

namespace hl {

// The bounds of one HTTP exchange.
struct BoundedGetLimits {
    std::chrono::milliseconds headersTimeout{20000}; // until the response headers arrive
    std::chrono::steady_clock::time_point deadline;  // required: the whole exchange, body included
    std::int64_t maxBodyBytes = 0;                    // the largest body accepted
    // Optional: tightens the cap once the start of the body shows what it
    // is. Called with the body read so far; answers the cap for this body
    // (never above maxBodyBytes).
    std::function<std::int64_t(const QByteArray& bodySoFar)> capForBody;
};

enum class BoundedGetStop {
    none,             // the exchange ran to its end (see status and networkError)
    headersTimedOut,  // no response headers within headersTimeout
    deadlinePassed,   // the deadline came first
    declaredTooLarge, // the declared Content-Length is over the cap: no body was read
    bodyTooLarge,     // more than the cap arrived: the transfer was aborted
};

struct BoundedGetResult {
    BoundedGetStop stop = BoundedGetStop::none;
    int status = 0;                   // 0 when no HTTP status arrived
    bool redirect = false;            // a redirect left for the caller to follow
    QByteArray location;              // its "Location" header, as sent
    QByteArray contentType;           // the "Content-Type" header, as sent
    std::int64_t declaredLength = -1; // Content-Length, or -1 when not sent
    QByteArray body;                  // of a 2xx answer; after bodyTooLarge, what was read
    QString networkError;             // the network layer's message when the exchange failed
};

// How much a reply may hold that was received but not yet read. Without a
// bound, Qt's network thread reads as fast as the server sends, whatever
// the reader does with the data.
inline constexpr std::int64_t kBoundedGetReadBuffer = 256 * 1024;

// A GET bounded in time, memory and traffic: the reply's read buffer is
// small, the body is taken as it arrives, a declared length over the cap is
// refused at the headers and the transfer is aborted the moment the cap is
// passed. Only the body of a 2xx answer is read; any other answer, and a
// redirect the client does not follow itself, ends at its headers.
// Never throws for network trouble: the result says what happened.
QCoro::Task<BoundedGetResult> boundedGet(QNetworkAccessManager* client, QNetworkRequest request,
                                         BoundedGetLimits limits);

// The same bounded exchange for a request that carries a body: `verb` (as
// "POST") and `body` are sent as given.
QCoro::Task<BoundedGetResult> boundedSend(QNetworkAccessManager* client, QNetworkRequest request, QByteArray verb,
                                          QByteArray body, BoundedGetLimits limits);

} // namespace hl
