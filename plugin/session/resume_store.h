#pragma once

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/session_params.hpp>

#include <QString>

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

    explicit ResumeStore(QString folder = {});

    const QString& folder() const { return m_folder; }
    // Creates the folder; false when it cannot be written.
    bool prepare() const;

    bool save(const QString& hash, const lt::add_torrent_params& params, int queuePosition) const;
    void remove(const QString& hash) const;
    // Every readable resume file, ordered as the download queue was (queued
    // torrents first by position, then the rest). Unreadable files are skipped.
    std::vector<Entry> loadAll() const;

    bool saveSession(const lt::session_params& params) const;
    // The saved session parameters (its DHT state); defaults when absent.
    lt::session_params loadSession() const;

private:
    QString resumePath(const QString& hash) const;

    QString m_folder;
};

} // namespace hl
