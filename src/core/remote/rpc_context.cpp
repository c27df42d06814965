/*
 * Ties the RPC id table to the torrent controller's list. observe() feeds the current list and
 * time into ids. select() observes first, then resolves "ids" against that same list, and
 * selectHashes() turns the selected positions into hashes.
 */
#include "remote/rpc_context.h"

#include "state/torrent_controller.h"

namespace hl::rpc {

RpcContext::RpcContext(TorrentController& torrents, SettingsController& settings, Clock clock)
    : torrents(torrents), settings(settings), clock(std::move(clock)), startedAt(this->clock())
{
}

void RpcContext::observe()
{
    ids.observe(torrents.torrents(), now());
}

TorrentSelection RpcContext::select(const Json& arguments)
{
    observe();
    const Json* value = nullptr;
    if (arguments.is_object())
        if (const auto it = arguments.find("ids"); it != arguments.end())
            value = &*it;
    // A null value stands for an absent "ids", which selects all torrents.
    return ids.select(value, torrents.torrents(), now());
}

QList<QString> RpcContext::selectHashes(const Json& arguments)
{
    const TorrentSelection selection = select(arguments);
    const QList<TorrentStatus>& list = torrents.torrents();
    QList<QString> out;
    out.reserve(selection.positions.size());
    // The positions index the list that select() just read, so they are used against torrents()
    // straight away.
    for (const qsizetype position : selection.positions)
        out.append(list.at(position).hash);
    return out;
}

} // namespace hl::rpc
