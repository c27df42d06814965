#pragma once

#include "models/torrent_types.h"

#include <QString>

#include <optional>

namespace hl {

struct AddRequest;

// How one launch asked for its torrents and magnet links to be added: the
// add dialog's starting folder and start state, or a direct add with them.
struct OpenChoices {
    AddPreset preset;
    // Adds directly with the preset, whatever the "show add dialog" setting.
    bool skipDialog = false;

    bool isDefault() const { return *this == OpenChoices{}; }
    bool operator==(const OpenChoices&) const = default;
};

// Why a save folder given on the command line or by another launch cannot
// be used, as a phrase for the user; none when it is an absolute path to an
// existing folder.
std::optional<QString> saveFolderProblem(const QString& path);

// The add operation's arguments for a preset: unset parts are left to the settings.
AddRequest addRequestFor(const AddPreset& preset);

} // namespace hl
