/*
 * Wraps Beast's incremental request parser and its serializer behind Qt byte arrays. A reader
 * keeps its parser in a heap State that reset() replaces whole, and the header and body limits are
 * set again on each new parser. feed() pushes bytes from the front of the caller's buffer until
 * the request is done, an error is recorded, or more input is needed. The query methods read the
 * parser's progress. take() copies the finished message into an HttpRequest and resets, so one
 * reader serves a connection's requests in turn. serializeHttpResponse() and textResponse() build
 * answers in the other direction.
 */
#include "remote/http_request_reader.h"

// The only file that includes Beast: its headers are heavy to compile.
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <limits>

namespace hl {

namespace http = boost::beast::http;

namespace {

QByteArray toBytes(boost::beast::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

boost::beast::string_view toView(const QByteArray& bytes)
{
    return boost::beast::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// Only the two limit errors get kinds of their own; every other parse error becomes badRequest.
HttpReadError readErrorOf(const boost::system::error_code& error)
{
    if (error == http::error::header_limit)
        return HttpReadError::headerTooLarge;
    if (error == http::error::body_limit)
        return HttpReadError::bodyTooLarge;
    return HttpReadError::badRequest;
}

} // namespace

struct HttpRequestReader::State {
    http::request_parser<http::string_body> parser;
    std::optional<HttpReadError> error;
};

// The header limit is held between 64 and the largest uint32, the type header_limit takes. A
// negative body limit becomes 0, so only requests without a body pass.
HttpRequestReader::HttpRequestReader(qsizetype maxHeaderBytes, qsizetype maxBodyBytes)
    : m_maxHeaderBytes(std::clamp<qsizetype>(maxHeaderBytes, 64, std::numeric_limits<std::uint32_t>::max()))
    , m_maxBodyBytes(std::max<qsizetype>(0, maxBodyBytes))
{
    reset();
}

HttpRequestReader::~HttpRequestReader() = default;

void HttpRequestReader::reset()
{
    // A new State rather than clearing the old parser, since a Beast parser handles a single
    // message; the limits and eager mode must be set on every new one.
    m_state = std::make_unique<State>();
    m_state->parser.header_limit(std::uint32_t(m_maxHeaderBytes));
    m_state->parser.body_limit(std::uint64_t(m_maxBodyBytes));
    // Eager mode lets one put() go on into the body instead of returning as soon as the header is
    // done.
    m_state->parser.eager(true);
}

void HttpRequestReader::feed(QByteArray& pending)
{
    auto& parser = m_state->parser;
    // Bytes after a finished request stay in pending, since the loop stops at is_done(); they
    // start the next request after take().
    while (!m_state->error && !parser.is_done() && !pending.isEmpty()) {
        boost::system::error_code error;
        std::size_t used = 0;
        try {
            // Any exception the parser throws is recorded as badRequest, like a malformed request.
            used = parser.put(boost::asio::buffer(pending.constData(), std::size_t(pending.size())), error);
        } catch (const std::exception&) {
            m_state->error = HttpReadError::badRequest;
            return;
        }
        // need_more with used > 0 means part of the body was taken, so the rest is offered again.
        // With used == 0 the parser wants more bytes, e.g. an incomplete header ending "Ho"; feed
        // returns and the caller appends more before the next call.
        pending.remove(0, qsizetype(used));
        if (error == http::error::need_more) {
            if (used == 0)
                return;
            continue;
        }
        if (error) {
            m_state->error = readErrorOf(error);
            return;
        }
    }
}

bool HttpRequestReader::hasStarted() const
{
    return m_state->parser.got_some();
}

bool HttpRequestReader::isHeaderComplete() const
{
    return m_state->parser.is_header_done();
}

bool HttpRequestReader::expectsContinue() const
{
    if (!isHeaderComplete())
        return false;
    const auto& message = m_state->parser.get();
    const auto found = message.find(http::field::expect);
    // The Expect value is trimmed and lower-cased first, so " 100-Continue " matches; any other
    // expectation gives false.
    return found != message.end() && toBytes(found->value()).trimmed().toLower() == "100-continue";
}

bool HttpRequestReader::isComplete() const
{
    // A recorded error makes this false even when the parser itself reports done.
    return !m_state->error && m_state->parser.is_done();
}

std::optional<HttpReadError> HttpRequestReader::error() const
{
    return m_state->error;
}

HttpRequest HttpRequestReader::take()
{
    HttpRequest request;
    auto& parser = m_state->parser;
    const auto& message = parser.get();
    request.method = toBytes(message.method_string());
    request.target = toBytes(message.target());
    // Names are lower-cased and values trimmed, and repeats are joined in arrival order. For
    // example, "Accept: a" and "accept:  b" become "accept" → "a, b".
    for (const auto& field : message) {
        const QByteArray name = toBytes(field.name_string()).toLower();
        const QByteArray value = toBytes(field.value()).trimmed();
        auto existing = request.headers.find(name);
        if (existing == request.headers.end())
            request.headers.insert(name, value);
        else
            *existing += ", " + value;
    }
    const std::string& body = message.body();
    request.body = QByteArray(body.data(), qsizetype(body.size()));
    // Every field is copied before reset(), because reset() destroys the parser that message
    // refers to.
    request.keepAlive = parser.keep_alive();
    reset();
    return request;
}

QByteArray serializeHttpResponse(const HttpResponse& response)
{
    http::response<http::string_body> message;
    message.version(11);
    message.result(unsigned(response.status));
    // set() replaces a field of the same name, so when a name repeats in response.headers, only
    // its last value is sent.
    for (const auto& [name, value] : response.headers)
        message.set(toView(name), toView(value));
    message.body().assign(response.body.constData(), std::size_t(response.body.size()));
    message.keep_alive(response.keepAlive);
    // prepare_payload() adds Content-Length from the body. keep_alive() has already set the
    // Connection field for HTTP/1.1.
    message.prepare_payload();

    QByteArray out;
    // The 256 extra bytes leave room for the status line and headers, so most responses need no
    // reallocation.
    out.reserve(response.body.size() + 256);
    http::serializer<false, http::string_body> serializer(message);
    boost::system::error_code error;
    while (!serializer.is_done()) {
        // Each step copies the serializer's buffers into out and consumes exactly the bytes
        // copied; the loop ends when the serializer is done or reports an error.
        serializer.next(error, [&](boost::system::error_code&, const auto& buffers) {
            std::size_t written = 0;
            for (const auto buffer : boost::beast::buffers_range_ref(buffers)) {
                out.append(static_cast<const char*>(buffer.data()), qsizetype(buffer.size()));
                written += buffer.size();
            }
            serializer.consume(written);
        });
        if (error)
            break;
    }
    return out;
}

HttpResponse textResponse(int status, const QString& text, bool keepAlive)
{
    HttpResponse response;
    response.status = status;
    response.headers.emplaceBack("Content-Type", "text/plain; charset=UTF-8");
    // A trailing newline is added, so "Bad" becomes the 4-byte body "Bad\n".
    response.body = text.toUtf8() + '\n';
    response.keepAlive = keepAlive;
    return response;
}

QByteArray httpContinueResponse()
{
    return QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n");
}

} // namespace hl
