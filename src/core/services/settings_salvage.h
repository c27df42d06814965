#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Reading "settings.json" when it may be damaged: what can still be read is
// used, and the damaged file is kept beside it before anything replaces it.
namespace hl::settings_salvage {

using Json = nlohmann::ordered_json;

// Name pattern of the kept copies: "settings.damaged-20261215-190000.json".
QString keptFilePattern();

// The members of a top-level JSON object that were complete before the damage
// of a damaged text: a cut-off file keeps every member before the cut, a file
// with garbage in it every member before the garbage. A number that runs into
// the cut is dropped, as it may have lost digits. Not an object, or too large
// to be a settings file: empty.
Json salvageMembers(const QByteArray& text);

// Keeps the damaged file at `path` beside it as
// "settings.damaged-<yyyyMMdd-HHmmss>.json" (a "-2", "-3"… suffix when that
// name is taken), byte for byte, and leaves the original in place. When an
// earlier kept copy holds the same bytes it is reused. When the file cannot
// be copied it is renamed instead. Answers the kept path, or nothing when
// neither worked. Blocking.
std::optional<QString> keepDamagedFile(const QString& path, const QDateTime& now);

struct SettingsFileRead {
    // The stored map, or what could be salvaged from it; empty when none.
    Json map = Json::object();
    // The file exists but is not a readable JSON object.
    bool damaged = false;
    // Where the damaged file was kept; empty when it could not be kept.
    QString keptAs;
};

// Reads the settings file; a damaged one is kept aside first. Blocking.
SettingsFileRead readSettingsFile(const QString& path, const QDateTime& now, qint64 maxBytes);

} // namespace hl::settings_salvage
