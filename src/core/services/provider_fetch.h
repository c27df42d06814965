#pragma once

#include "models/provider_models.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>

class QNetworkAccessManager;

namespace hl {

// The bounds of one fetch. A feed is text: even the largest real ones are a
// few megabytes, so the body cap keeps a broken or hostile server from
// filling memory or pulling endless traffic, and the time limit covers the
// whole exchange (redirects and a body that arrives a byte at a time).
struct FetchLimits {
    std::chrono::milliseconds timeout{20000};
    std::int64_t maxBodyBytes = 16LL * 1024 * 1024;
    int maxRedirects = 5;
};

struct FetchResult {
    QList<FeedItem> items; // empty on failure
    ProviderCheck check;
};

// The local search of a feed that cannot search itself: the items whose
// title, in lower case, contains every word of `query` (split at white space).
QList<FeedItem> itemsMatchingWords(QList<FeedItem> items, QStringView query);

// The record of a fetch that produced `items` in `ms` milliseconds.
ProviderCheck successfulCheck(const QList<FeedItem>& items, std::int64_t ms, const QDateTime& time);
// The record of a fetch that failed with `error` after `ms` milliseconds.
ProviderCheck failedCheck(const QString& error, std::int64_t ms, const QDateTime& time);

// Why a fetch does not follow a redirect from `from` to `to`, or none when it
// may: the target must be a web address, a secure request never moves to
// plain http, and a request carrying a key (`keyed`) stays on its host and
// port (plain http on port 80 may move to https on 443 of the same host).
std::optional<QString> redirectRefusal(const QUrl& from, const QUrl& to, bool keyed);

// Requests the provider's address (see buildProviderUri), reads the feed and
// parses it; an RSS feed with a `query` is searched locally. Redirects are
// followed by hand, at most `maxRedirects`, never from https to http, and for
// a request carrying an API key never to another site. Never throws: every
// failure becomes a failed check whose text holds no query, user info or key.
QCoro::Task<FetchResult> fetchProvider(QNetworkAccessManager* client, TorrentProvider provider,
                                       std::optional<QString> query, FetchLimits limits, QString userAgent);

} // namespace hl
