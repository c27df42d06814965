#pragma once

#include "models/provider_models.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace hl {

// The address a fetch of `provider` requests. An RSS feed is requested as
// configured (its own query kept, the search term not sent). A Torznab
// endpoint gets the API path ("/api") and the search parameters t, q,
// apikey and cat, each replacing a same-named parameter of the configured
// address; every value is fully percent-encoded. An address that does not
// parse gives an invalid URL.
QUrl buildProviderUri(const TorrentProvider& provider, const std::optional<QString>& query = std::nullopt);

} // namespace hl
