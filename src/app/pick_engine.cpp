/*
 * Probes the native plug-in engine and falls back to the simulation when it reports it cannot run.
 */
#include "app/pick_engine.h"

#include "engine/demo_engine.h"
#include "engine/method_channel_engine.h"

namespace hl {

QCoro::Task<std::unique_ptr<TorrentEngine>> pickEngine(Messenger* messenger)
{
    auto native = std::make_unique<MethodChannelTorrentEngine>(messenger);
    // When unavailable, the native engine is dropped here.
    if (co_await native->isAvailable())
        co_return std::unique_ptr<TorrentEngine>(std::move(native));
    co_return std::unique_ptr<TorrentEngine>(std::make_unique<DemoTorrentEngine>());
}

} // namespace hl
