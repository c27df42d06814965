/*
 * Fetches a provider's feed or search results and reduces the outcome to items plus a
 * ProviderCheck record. fetchProvider builds the address and awaits download. download loops over
 * boundedGet, following redirects by hand once redirectRefusal has vetted them, all under one
 * deadline. The body is then parsed inline or on a worker thread depending on its size, and an RSS
 * feed with a query is filtered locally. Every failure is caught and turned into a failed check.
 * Texts from outside pass through scrubbedText with the address and API key.
 */
#include "services/provider_fetch.h"

#include "services/bounded_get.h"
#include "services/feed_parser.h"
#include "services/provider_uri.h"
#include "services/url_redaction.h"
#include "utils/format.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace hl {

namespace {

// A fetch failed; the message is meant for the user and already free of the
// address's query, its user info and the key.
class FetchFailure : public std::runtime_error {
public:
    explicit FetchFailure(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

int effectivePort(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool isDowngrade(const QUrl& from, const QUrl& to)
{
    return from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}

// The same host and port, or the same host moving from plain http on its
// default port to https on its own.
bool isSameSite(const QUrl& from, const QUrl& to)
{
    if (from.host().compare(to.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0)
        return effectivePort(from) == effectivePort(to);
    return effectivePort(from) == 80 && effectivePort(to) == 443;
}

bool carriesKey(const TorrentProvider& provider, const QUrl& url)
{
    // A request is keyed when the provider has a key, when the address carries user info, or when
    // its query has an "apikey" item in any case, which covers a key typed into the configured
    // address itself.
    if (!provider.apiKey.isEmpty() || !url.userInfo().isEmpty())
        return true;
    const QUrlQuery query(url);
    const auto items = query.queryItems();
    return std::any_of(items.begin(), items.end(), [](const QPair<QString, QString>& item) {
        return item.first.compare(QLatin1String("apikey"), Qt::CaseInsensitive) == 0;
    });
}

struct Document {
    QByteArray body;
    QByteArray contentType;
};

// Texts from elsewhere (the network layer, a server's redirect or error
// document) may quote the address or the key.
QCoro::Task<Document> download(QNetworkAccessManager* client, QUrl url, QString apiKey, bool keyed,
                               FetchLimits limits, QString userAgent,
                               std::chrono::steady_clock::time_point deadline)
{
    auto outside = [&apiKey](const QString& text, const QUrl& quoted = {}) {
        return scrubbedText(text, quoted, apiKey);
    };
    const std::int64_t maxBody = std::max<std::int64_t>(0, limits.maxBodyBytes);
    for (int redirects = 0;;) {
        if (!isWebUrl(url))
            throw FetchFailure(
                QCoreApplication::translate("ProviderClient", "Not a web address: %1").arg(redactedUrl(url)));
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
        request.setRawHeader("Accept", "*/*");

        BoundedGetLimits bounds;
        bounds.deadline = deadline;
        // Each request's header timeout is whatever remains of the shared deadline, clamped at
        // zero. If 8 s of a 20 s limit are spent on earlier hops, the next request has 12 s.
        bounds.headersTimeout = std::max(std::chrono::milliseconds(0),
                                         std::chrono::duration_cast<std::chrono::milliseconds>(
                                             deadline - std::chrono::steady_clock::now()));
        bounds.maxBodyBytes = maxBody;
        BoundedGetResult result = co_await boundedGet(client, request, bounds);

        switch (result.stop) {
        case BoundedGetStop::none:
            break;
        case BoundedGetStop::headersTimedOut:
        case BoundedGetStop::deadlinePassed:
            // Both timeout kinds give the same text, because a fetch has only the one overall
            // limit.
            throw FetchFailure(QCoreApplication::translate("ProviderClient", "Timed out"));
        case BoundedGetStop::declaredTooLarge:
        case BoundedGetStop::bodyTooLarge:
            throw FetchFailure(
                QCoreApplication::translate("ProviderClient", "Download is larger than %1").arg(formatBytes(maxBody)));
        }
        if (!result.networkError.isEmpty())
            throw FetchFailure(outside(result.networkError, url));

        if (result.redirect) {
            // The count rises before the redirect is vetted: with maxRedirects 5, the sixth
            // redirect response throws.
            if (++redirects > limits.maxRedirects)
                throw FetchFailure(QCoreApplication::translate("ProviderClient", "Too many redirects"));
            const QString location = QString::fromUtf8(result.location).trimmed();
            if (location.isEmpty())
                throw FetchFailure(QCoreApplication::translate("ProviderClient", "Redirect without location"));
            const QUrl next = url.resolved(QUrl(location));
            // Each hop is judged against the address it came from, while keyed stays as computed
            // for the first address. The refusal text is scrubbed of the key.
            if (const std::optional<QString> refusal = redirectRefusal(url, next, keyed))
                throw FetchFailure(outside(*refusal));
            url = next;
            continue;
        }
        if (result.status < 200 || result.status > 299)
            throw FetchFailure(QCoreApplication::translate("ProviderClient", "HTTP %1").arg(result.status));
        // The content type travels with the body because the parser's charset is taken from it.
        co_return Document{std::move(result.body), std::move(result.contentType)};
    }
}

} // namespace

std::optional<QString> redirectRefusal(const QUrl& from, const QUrl& to, bool keyed)
{
    // The checks run in order: a target that is not a web address, then an https-to-http
    // downgrade, then a keyed move to another site. Only the first failing reason is reported.
    if (!isWebUrl(to))
        return QCoreApplication::translate("ProviderClient", "Redirect to an unsupported address: %1")
            .arg(redactedUrl(to));
    if (isDowngrade(from, to))
        return QCoreApplication::translate("ProviderClient",
                                           "Refused a redirect from a secure address to an insecure one: %1")
            .arg(redactedUrl(to));
    if (keyed && !isSameSite(from, to))
        return QCoreApplication::translate("ProviderClient", "Refused to send the API key to another site: %1")
            .arg(redactedUrl(to));
    return std::nullopt;
}

QList<FeedItem> itemsMatchingWords(QList<FeedItem> items, QStringView query)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Runs of white space separate words and empty pieces are skipped, so "  Foo  bar " gives
    // "foo" and "bar". A blank query keeps every item.
    const QStringList words = query.toString().toLower().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return items;
    items.removeIf([&words](const FeedItem& item) {
        const QString title = item.title.toLower();
        // Each word must occur somewhere in the lower-cased title, in any order and as a
        // substring, so "bar foo" matches "Foo.Bar.Extra".
        return !std::all_of(words.begin(), words.end(), [&title](const QString& word) { return title.contains(word); });
    });
    return items;
}

ProviderCheck successfulCheck(const QList<FeedItem>& items, std::int64_t ms, const QDateTime& time)
{
    ProviderCheck check;
    check.time = time;
    check.ok = true;
    check.ms = ms;
    check.count = items.size();
    double seedSum = 0;
    int known = 0;
    for (const FeedItem& item : items) {
        // A negative seeder count is left out of the average. For example, 10, 20 and -1 give 15;
        // when no count is known, the average is 0.0.
        if (item.seeders >= 0) {
            seedSum += item.seeders;
            ++known;
        }
        // Items with no publication time are skipped, so newest stays empty when no item has one.
        if (item.published && (!check.newest || *item.published > *check.newest))
            check.newest = item.published;
    }
    check.seeds = known > 0 ? seedSum / known : 0.0;
    return check;
}

ProviderCheck failedCheck(const QString& error, std::int64_t ms, const QDateTime& time)
{
    ProviderCheck check;
    check.time = time;
    check.ok = false;
    check.ms = ms;
    check.error = error;
    return check;
}

QCoro::Task<FetchResult> fetchProvider(QNetworkAccessManager* client, TorrentProvider provider,
                                       std::optional<QString> query, FetchLimits limits, QString userAgent)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The deadline is set once from limits.timeout and bounds the download with all its redirects;
    // parsing afterwards is not bound by it.
    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    const QUrl url = buildProviderUri(provider, query);

    // Parsing runs at tens of megabytes a second: a few large answers arriving
    // together (a refresh of every provider) would hold the event loop for
    // hundreds of milliseconds, so bodies past this size parse on a worker.
    constexpr qsizetype kInlineParseBytes = 64 * 1024;
    QString error;
    try {
        const Document document = co_await download(client, url, provider.apiKey, carriesKey(provider, url), limits,
                                                        userAgent, deadline);
        // The time is taken before parsing, so a successful check records only the network
        // exchange. A failed check records the time elapsed when the failure was caught.
        const std::int64_t ms = stopwatch.elapsed();
        // Owns copies of everything it reads, so it may outlive this fetch;
        // what the parse throws is rethrown here, on the caller's thread.
        struct Parsed {
            QList<FeedItem> items;
            std::exception_ptr failure;
        };
        // The lambda captures copies of everything it reads. localSearch is set only for RSS
        // feeds, because other kinds receive the query in the requested address.
        auto parse = [body = document.body, charset = charsetOfContentType(document.contentType), id = provider.id,
                      name = provider.name,
                      localSearch = provider.kind == ProviderKind::rss ? query : std::nullopt]() -> Parsed {
            try {
                QList<FeedItem> items = FeedParser::parse(body, id, name, charset);
                if (localSearch)
                    items = itemsMatchingWords(std::move(items), *localSearch);
                return Parsed{std::move(items), nullptr};
            } catch (...) {
                // The exception is caught inside the lambda so a failure on the worker thread
                // comes back as data and can be rethrown on the caller's side.
                return Parsed{{}, std::current_exception()};
            }
        };
        Parsed parsed;
        // A body of exactly 64 KiB still parses inline; only a larger one goes to the worker.
        if (document.body.size() <= kInlineParseBytes) {
            parsed = parse();
        } else {
            // Named local: GCC 12 destroys temporaries of a co_await operand twice.
            QFuture<Parsed> parsing = QtConcurrent::run(std::move(parse));
            parsed = co_await parsing;
        }
        // The rethrow sends the parser's error into the catch clauses below, so inline and worker
        // parses fail the same way.
        if (parsed.failure)
            std::rethrow_exception(parsed.failure);
        QList<FeedItem> items = std::move(parsed.items);
        ProviderCheck check = successfulCheck(items, ms, QDateTime::currentDateTime());
        co_return FetchResult{std::move(items), std::move(check)};
    } catch (const FetchFailure& failure) {
        // FetchFailure messages are already scrubbed where they were built, so they are used as
        // they stand.
        error = failure.message();
    } catch (const FeedFormatError& failure) {
        // An error document's description is the server's own text.
        error = scrubbedText(failure.message(), url, provider.apiKey);
    } catch (const std::exception& failure) {
        error = scrubbedText(QString::fromUtf8(failure.what()), url, provider.apiKey);
    }
    // A failure always yields an empty item list, with the time elapsed up to this point.
    co_return FetchResult{{}, failedCheck(error, stopwatch.elapsed(), QDateTime::currentDateTime())};
}

} // namespace hl
