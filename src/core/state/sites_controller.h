#pragma once

#include "models/site_models.h"
#include "services/atomic_file_writer.h"
#include "utils/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace hl {

struct SitesControllerOptions {
    // New site ids and the age of previews are taken from this clock.
    Clock clock = systemClock();
};

// The torrent-sites catalogue and the user's own sites. Keeps the user's
// sites in "sites.json" (the built-in ones are never written), remembers
// which site is open in the browser (not stored), and keeps one preview
// picture per site in "site_previews". Notifies through changed().
class SitesController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::hours kPreviewMaxAge{24};
    // Larger files are not ours: read as unreadable, kept aside.
    static constexpr qint64 kMaxSitesFileBytes = 16 * 1024 * 1024;
    // A preview is a small screenshot; anything larger is not stored.
    static constexpr qint64 kMaxPreviewBytes = 16 * 1024 * 1024;

    explicit SitesController(QString directory, SitesControllerOptions options = {}, QObject* parent = nullptr);
    ~SitesController() override;

    // Reads the user's sites from "sites.json". A missing file reads as no
    // sites. A file that is present but cannot be read as {"custom": [...]}
    // reads as no sites and is first copied aside (see damagedFileKeptAs) so
    // that the next save cannot lose it. Always notifies at the end.
    QCoro::Task<void> load();
    // Where the last load kept a damaged "sites.json"; empty when it found none
    // or could not keep it.
    const QString& damagedFileKeptAs() const { return m_damagedKeptAs; }

    const QString& directory() const { return m_dir; }

    // The built-in sites followed by the user's sites.
    QList<TorrentSite> all() const;
    const QList<TorrentSite>& customSites() const { return m_custom; }
    // Nothing: all(). custom: the user's sites. Any other: the built-in and
    // user sites of that category, in the order of all().
    QList<TorrentSite> inCategory(std::optional<SiteCategory> category) const;
    // Whether a user site has the same id.
    bool isCustom(const TorrentSite& site) const;

    // Adds a user site (no id) or replaces the user site with that id in
    // place; answers the stored site once "sites.json" has been written
    // (a failed write is ignored).
    QCoro::Task<TorrentSite> upsert(SiteCategory category, std::optional<QString> id, QString name, QString url);
    // Removes every user site with that id and its preview picture.
    QCoro::Task<void> remove(QString id);

    const std::optional<TorrentSite>& openSite() const { return m_open; }
    void open(std::optional<TorrentSite> site);

    // The text trimmed, "https://" in front when it has no scheme; a magnet
    // link is left as it is (see site_url::normalise).
    static QString normaliseUrl(const QString& text);

    // The preview folder's file for that id: its name keeps A-Z, a-z, 0-9,
    // "_" and "-" of the id and turns every other character into "_", so that
    // no id can name a file outside the folder. Very long ids are shortened
    // with a hash of the whole id.
    QString previewFile(const QString& id) const;
    static QString previewFileName(const QString& id);
    bool hasPreview(const QString& id) const;
    // No preview, or one last modified more than 24 hours ago.
    bool previewNeedsRefresh(const QString& id) const;
    // Writes the picture (atomically, flushed to disk), then raises the
    // site's preview version and notifies. A failed write changes nothing.
    QCoro::Task<void> savePreview(QString id, QByteArray bytes);
    // 0 until a preview of that id is saved during this run; views key the
    // picture by it so that a new picture shows at once.
    int previewVersion(const QString& id) const { return m_previewVersions.value(id, 0); }

signals:
    void changed();

private:
    QString sitesFile() const;
    QString previewFolder() const;
    QString newId();
    QCoro::Task<void> save();

    QString m_dir;
    Clock m_clock;
    QList<TorrentSite> m_custom;
    std::optional<TorrentSite> m_open;
    QHash<QString, int> m_previewVersions;
    QString m_damagedKeptAs;
    std::int64_t m_lastIdMicros = 0;
    AtomicFileWriter m_writer;
};

} // namespace hl
