#pragma once

#include "engine/engine_models.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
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

// Add choices made before the add dialog opens (on the command line, say):
// the dialog starts with them, a direct add uses them. Unset means the
// settings decide.
struct AddPreset {
    std::optional<QString> savePath;
    std::optional<bool> startPaused;
    bool operator==(const AddPreset&) const = default;
};

// The operating system asked the app to open a .torrent file or a magnet link.
struct OpenTorrentFileRequest {
    QString path;
    AddPreset preset = {};
    bool operator==(const OpenTorrentFileRequest&) const = default;
};
struct OpenMagnetRequest {
    QString uri;
    AddPreset preset = {};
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
