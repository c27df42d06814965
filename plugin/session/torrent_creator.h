#pragma once

#include "engine/engine_models.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <functional>

namespace hl {

// Told after every hashed piece: the bytes hashed so far and the total.
// Runs on the hashing thread.
using HashProgressFn = std::function<void(std::int64_t bytesHashed, std::int64_t totalBytes)>;

// Builds and writes a .torrent file. Blocking (it hashes every piece): run it
// off the request path. Answers the path written; throws EngineError.
QString createTorrentFile(const CreateTorrentOptions& options, const HashProgressFn& progress = {});

// Trackers as tiers: an empty entry starts a new tier.
std::vector<std::pair<QString, int>> trackerTiers(const QList<QString>& trackers);

// The hashing progress of the creations running now, by output path. Any
// thread may report and read.
class CreateProgressTable {
public:
    // A creation to this path starts: it reads as active from now on.
    void begin(const QString& outputPath);
    void report(const QString& outputPath, std::int64_t bytesHashed, std::int64_t totalBytes);
    // The creation ended (written or failed); the path is forgotten once no
    // other creation to it runs.
    void end(const QString& outputPath);
    // Inactive for a path no creation is writing to.
    CreateProgress progress(const QString& outputPath) const;

private:
    static QString keyFor(const QString& outputPath);

    struct Entry {
        CreateProgress progress;
        int running = 0;
    };
    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace hl
