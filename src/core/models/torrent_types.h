#pragma once

#include "engine/engine_models.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <variant>

namespace hl {

// One point of a speed graph, bytes per second.
struct SpeedSample {
    std::int64_t down = 0;
    std::int64_t up = 0;

    bool operator==(const SpeedSample&) const = default;
};

// The sidebar's filters, in the sidebar's order.
enum class TorrentCategory { all, downloading, seeding, completed, active, inactive, stopped, error };

namespace torrent_category {
QList<TorrentCategory> values();
bool matches(TorrentCategory category, const TorrentStatus& status);
} // namespace torrent_category

// The operating system asked the app to open a .torrent file or a magnet link.
struct OpenTorrentFileRequest {
    QString path;
    bool operator==(const OpenTorrentFileRequest&) const = default;
};
struct OpenMagnetRequest {
    QString uri;
    bool operator==(const OpenMagnetRequest&) const = default;
};
using OpenRequest = std::variant<OpenTorrentFileRequest, OpenMagnetRequest>;

// What a web address led to: a magnet link, or a .torrent file saved on disk
// that the caller adds and then deletes.
struct MagnetDownload {
    QString uri;
    bool operator==(const MagnetDownload&) const = default;
};
struct FileDownload {
    QString path;
    bool operator==(const FileDownload&) const = default;
};
using ResolvedDownload = std::variant<MagnetDownload, FileDownload>;

} // namespace hl
