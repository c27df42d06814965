#pragma once

#include "engine/engine_models.h"
#include "remote/rpc_arguments.h"

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

namespace hl::rpc {

// The remote protocol's torrent states.
enum class RpcStatus { stopped = 0, checkWait = 1, check = 2, downloadWait = 3, download = 4, seedWait = 5, seed = 6 };

RpcStatus rpcStatus(const TorrentStatus& status);
// Seconds left; -1 when it does not apply (done or stopped), -2 when unknown.
std::int64_t rpcEta(const TorrentStatus& status);

// What one torrent's fields are read from.
struct FieldSource {
    const TorrentStatus& status;
    std::int64_t id = 0;
    const QString& label;
    // Files (with the priorities the app holds), trackers and peers; null
    // when no requested field needs them or the engine could not tell.
    const TorrentDetails* details = nullptr;
    std::int64_t lastActivitySecs = 0;
    std::int64_t nowSecs = 0;
};

using FieldGetter = Json (*)(const FieldSource& source);

struct FieldSpec {
    std::string_view key;
    FieldGetter get = nullptr;
    bool needsDetails = false;
};

// The known field of that name, or null: unknown names are left out of the
// answer, as clients asking for newer fields expect.
const FieldSpec* findField(std::string_view key);

// The fields of the names, in the order asked, unknown and repeated names
// dropped.
std::vector<const FieldSpec*> resolveFields(const std::vector<std::string>& names);

} // namespace hl::rpc
