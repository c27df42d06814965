#pragma once

#include "engine/engine_models.h"
#include "plugin/engine_plugin_options.h"

#include <libtorrent/settings_pack.hpp>

namespace hl {

// The session settings for the app's EngineSettings, with the fixed identity
// (peer-id prefix, user agent), the alerts the plug-in consumes and the
// options' network binding.
lt::settings_pack mapSettings(const EngineSettings& settings, const EnginePluginOptions& options);

// The interfaces to listen on for a port, as libtorrent spells them.
std::string listenInterfaces(std::int64_t port, const EnginePluginOptions& options);

} // namespace hl
