#pragma once

#include <QString>

namespace hl {

// How the plug-in's session reaches the network beyond what the app's
// settings say. The runner uses the defaults; tests pin the session to a
// loopback address and plain TCP so that nothing leaves the machine.
struct EnginePluginOptions {
    // Address to listen on and to connect from; empty: every interface.
    QString bindAddress;
    // Disables uTP (erratic on loopback).
    bool tcpOnly = false;
};

} // namespace hl
