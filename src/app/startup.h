#pragma once

#include "net/site_network.h"
#include "services/settings_store.h"

#include <QCoroTask>

#include <memory>

namespace hl {

class HarborlineApp;
class Messenger;

struct StartupOptions {
    SettingsStoreOptions store;
    // The messenger the plug-ins were registered with; the process's own when null.
    Messenger* messenger = nullptr;
    // The site network's options; tools that browse local pages let
    // loopback targets through the relay here.
    SiteNetworkOptions siteNetwork;
};

// Brings the app library up in its fixed order, each step awaiting the
// previous one, and answers the root that owns every controller.
QCoro::Task<std::unique_ptr<HarborlineApp>> startUp(StartupOptions options = {});

} // namespace hl
