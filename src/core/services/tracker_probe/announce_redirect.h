#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace hl::tracker_probe_detail {

// The probe's announce parameters (info_hash, peer_id and the fixed ones),
// without a leading separator.
QByteArray announceParameters(const QByteArray& infoHash, const QByteArray& peerId);

// One request of a probe: where to connect, and the request target sent as
// it is. The target is kept apart from the URL because QUrl would normalise
// the percent-encoded announce bytes.
struct AnnounceHop {
    QUrl url;          // scheme, host and port; the path only for reading
    QByteArray target; // path and query
};

// Whether the status asks the client to repeat the request elsewhere.
bool isRedirectStatus(int status);

// Where a redirect's Location sends the announce, resolved against the
// current address; none for anything but an http(s) address with a host.
// The Location's own query is kept byte for byte. When it already carries an
// info_hash, the server has passed the announce along and the target is the
// Location as sent; otherwise the announce parameters are appended to it.
std::optional<AnnounceHop> redirectedAnnounce(const QUrl& current, const QByteArray& location,
                                              const QByteArray& parameters);

} // namespace hl::tracker_probe_detail
