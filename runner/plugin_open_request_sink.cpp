/*
 * Sends requests with default choices to the plug-in's event queue as "magnet" or "file". Requests
 * with a preset or skipDialog go through the controller, since those events carry no choices.
 */
#include "plugin_open_request_sink.h"

#include "plugin/harborline_engine_plugin.h"
#include "state/torrent_controller.h"

namespace hl {

void PluginOpenRequestSink::open(const OpenArgument& argument, const OpenChoices& choices)
{
    if (!choices.isDefault()) {
        openThroughController(m_torrents, argument, choices);
        return;
    }
    const bool magnet = argument.kind == OpenArgument::Kind::magnet;
    m_plugin.queueOpenRequest(magnet ? QStringLiteral("magnet") : QStringLiteral("file"), argument.text);
}

void PluginOpenRequestSink::notify(const AppNotice& notice)
{
    emit m_torrents.notice(notice);
}

} // namespace hl
