#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace hl {

// One HTTP request as the reader hands it over.
struct HttpRequest {
    QByteArray method; // as sent, e.g. "POST"
    QByteArray target; // as sent, e.g. "/transmission/rpc"
    // Names in lower case; a header sent more than once has its values
    // joined with ", ".
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
    bool keepAlive = true;

    // The value of a header, by its lower-case name; empty when absent.
    QByteArray header(const QByteArray& lowerCaseName) const { return headers.value(lowerCaseName); }
};

enum class HttpReadError { badRequest, headerTooLarge, bodyTooLarge };

// Reads requests from a connection's bytes, one after the other, within a
// size limit for the header block and one for the body.
class HttpRequestReader {
public:
    HttpRequestReader(qsizetype maxHeaderBytes, qsizetype maxBodyBytes);
    ~HttpRequestReader();
    HttpRequestReader(const HttpRequestReader&) = delete;
    HttpRequestReader& operator=(const HttpRequestReader&) = delete;

    // Takes from the front of `pending` what belongs to the current
    // request; what stays is the part of a header not yet complete or the
    // start of a later request. Stops at the end of a request and after an
    // error.
    void feed(QByteArray& pending);

    bool hasStarted() const;
    bool isHeaderComplete() const;
    // The client waits for "100 Continue" before it sends the body.
    bool expectsContinue() const;
    bool isComplete() const;
    std::optional<HttpReadError> error() const;

    // The complete request; the reader starts over for the next one.
    HttpRequest take();

private:
    struct State;
    void reset();

    qsizetype m_maxHeaderBytes;
    qsizetype m_maxBodyBytes;
    std::unique_ptr<State> m_state;
};

// An answer to write back.
struct HttpResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool keepAlive = true;
};

// The response in HTTP/1.1 form, with its status line, Content-Length and
// Connection headers.
QByteArray serializeHttpResponse(const HttpResponse& response);

// A short plain-text answer, e.g. for a refused request.
HttpResponse textResponse(int status, const QString& text, bool keepAlive = true);

// The interim "100 Continue" response.
QByteArray httpContinueResponse();

} // namespace hl
