#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

namespace hl {

// One torrent link as the page scan reports it.
struct RawPageLink {
    QString url;
    QString text;  // the link's text, possibly empty
    QString group; // the scan's container group ("g1", ...), possibly empty
};

// One entry of the browser's link list: the magnet and the .torrent file of
// one release, merged.
struct PageTorrentLink {
    std::optional<QString> magnet;
    std::optional<QString> torrentUrl;
    QString text; // the best link text seen

    // From the magnet's btih, else from a 40-digit hash in the .torrent URL;
    // lower case, empty when neither has one.
    QString infoHash() const;
    // The magnet's display name, query-decoded.
    QString displayName() const;
    // The last path segment of the .torrent URL, percent-decoded.
    QString fileName() const;
    QString title() const;
    // "magnet + .torrent · 0123456789ab…"
    QString subtitle() const;
    // Normalised names the entry can be paired by.
    QSet<QString> matchNames() const;
    // The magnet, else the .torrent URL.
    QString primaryUrl() const;

    bool operator==(const PageTorrentLink&) const = default;
};

namespace page_links {

// Largest scan answer read; the page script caps its own output below this.
constexpr qsizetype kMaxScanBytes = 4 * 1024 * 1024;
// Links read from one scan.
constexpr int kMaxLinks = 3000;

// Lower case, without a final ".torrent", every run of characters other than
// a-z and 0-9 as one blank, trimmed.
QString normTitle(const QString& text);
// Whether a URL names a .torrent file ("….torrent", before any query or fragment).
bool isTorrentFileUrl(const QString& url);
bool isMagnet(const QString& url);

// Reads the page script's answer: a JSON text (possibly encoded twice) of
// [url, text, group] lists. Anything else reads as no links; oversized
// answers and entries are dropped.
QList<RawPageLink> decodeScan(const QVariant& result);

// Merges the links by info hash, by container group and finally by name,
// in the order the page lists them.
QList<PageTorrentLink> merge(const QList<RawPageLink>& raw);

// Whether two lists show the same links in the same order (the texts aside).
bool sameLinks(const QList<PageTorrentLink>& a, const QList<PageTorrentLink>& b);

} // namespace page_links

} // namespace hl
