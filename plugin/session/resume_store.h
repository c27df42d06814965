#pragma once

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/session_params.hpp>

#include <QString>

#include <optional>
#include <vector>

namespace hl {

// The engine's state folder: one resume file per torrent ("resume/<hash>.fastresume",
// libtorrent's own format plus the queue position) and the session's own
// parameters ("session.state"). Every write is atomic.
class ResumeStore {
public:
    struct Entry {
        lt::add_torrent_params params;
        int queuePosition = -1;
    };

    // A resume file that could not be read. It is moved into the "damaged"
    // folder beside the resume data, out of the way of later starts.
    struct Damaged {
        QString hash;    // from the file's name
        QString reason;
        QString movedTo; // empty when it could not be moved
        // The torrent as far as its info section survived, to add and recheck.
        std::optional<lt::add_torrent_params> salvaged;
        bool savePathKnown = false;
    };

    struct Loaded {
        std::vector<Entry> entries;
        std::vector<Damaged> damaged;
    };

    explicit ResumeStore(QString folder = {});

    const QString& folder() const { return m_folder; }
    // Creates the folder; false when it cannot be written.
    bool prepare() const;

    bool save(const QString& hash, const lt::add_torrent_params& params, int queuePosition) const;
    void remove(const QString& hash) const;
    // Every readable resume file, ordered as the download queue was (queued
    // torrents first by position, then the rest), and the unreadable ones.
    Loaded loadAll() const;
    QString damagedFolder() const { return m_folder + QStringLiteral("/damaged"); }

    bool saveSession(const lt::session_params& params) const;
    // The saved session parameters (its DHT state); defaults when absent.
    lt::session_params loadSession() const;

private:
    QString resumePath(const QString& hash) const;
    Damaged setAside(const QString& path, const QString& hash, const QByteArray& bytes, QString reason) const;

    QString m_folder;
};

} // namespace hl
