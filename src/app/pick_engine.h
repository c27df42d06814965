#pragma once

#include "engine/torrent_engine.h"

#include <QCoroTask>

#include <memory>

namespace hl {

class Messenger;

// The native engine when its plug-in says it can run, else the simulation.
QCoro::Task<std::unique_ptr<TorrentEngine>> pickEngine(Messenger* messenger = nullptr);

} // namespace hl
