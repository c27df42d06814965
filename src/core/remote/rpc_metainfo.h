#pragma once

#include <QByteArray>
#include <QString>

namespace hl::rpc {

// The info-hash of bencoded .torrent content (the SHA-1 of its "info"
// dictionary, 40 lower-case hex digits); empty when the content is not a
// readable torrent dictionary. Nesting deeper than a torrent ever needs is
// refused rather than followed.
QString metainfoInfoHash(const QByteArray& metainfo);

// The info-hash a magnet link names, as 40 lower-case hex digits (a base32
// hash is converted); empty when it names none.
QString magnetInfoHash(const QString& magnet);

} // namespace hl::rpc
