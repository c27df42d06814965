/*
 * Routes open requests and notices to a sink. OpenRequestRouter keeps arguments with their
 * choices, and notices, while no sink is set, and setSink replays them. The controller sink either
 * adds directly or emits an open request for the add dialog.
 */
#include "open_request_sink.h"

#include "state/error_text.h"
#include "state/torrent_controller.h"

namespace hl {

namespace {

// Parameters are taken by value, so they live in the coroutine frame after the caller returns from
// the detached task.
QCoro::Task<void> addDirectly(TorrentController& torrents, OpenArgument argument, AddRequest request)
{
    // The controller posts a notice when an add fails.
    if (argument.kind == OpenArgument::Kind::magnet)
        co_await torrents.addMagnet(std::move(argument.text), std::move(request));
    else
        co_await torrents.addTorrentFile(std::move(argument.text), std::move(request));
}

} // namespace

void openThroughController(TorrentController& torrents, const OpenArgument& argument, const OpenChoices& choices)
{
    // Any preset parts left unset fall to the settings through addRequestFor.
    if (choices.skipDialog) {
        detach(addDirectly(torrents, argument, addRequestFor(choices.preset)));
        return;
    }
    if (argument.kind == OpenArgument::Kind::magnet)
        emit torrents.openRequest(OpenRequest(OpenMagnetRequest{argument.text, choices.preset}));
    else
        emit torrents.openRequest(OpenRequest(OpenTorrentFileRequest{argument.text, choices.preset}));
}

void ControllerOpenRequestSink::open(const OpenArgument& argument, const OpenChoices& choices)
{
    openThroughController(m_torrents, argument, choices);
}

void ControllerOpenRequestSink::notify(const AppNotice& notice)
{
    emit m_torrents.notice(notice);
}

QList<OpenArgument> OpenRequestRouter::submit(const QList<OpenArgument>& arguments, const OpenChoices& choices)
{
    QList<OpenArgument> dropped;
    // Each argument is decided on its own: with 1000 already pending, the 1001st and later are
    // returned as dropped while the earlier ones stay queued.
    for (const OpenArgument& argument : arguments) {
        if (m_sink)
            m_sink->open(argument, choices);
        else if (m_pending.size() < kMaxPending)
            m_pending.append(PendingOpen{argument, choices});
        else
            dropped.append(argument);
    }
    return dropped;
}

void OpenRequestRouter::notify(const AppNotice& notice)
{
    if (m_sink) {
        m_sink->notify(notice);
        return;
    }
    // Only the newest eight are kept: a ninth notice first removes the oldest.
    if (m_pendingNotices.size() == kMaxPendingNotices)
        m_pendingNotices.removeFirst();
    m_pendingNotices.append(notice);
}

void OpenRequestRouter::setSink(std::unique_ptr<OpenRequestSink> sink)
{
    m_sink = std::move(sink);
    if (!m_sink)
        return;
    // Taking the lists empties both queues. The sink gets every request before any notice, each in
    // arrival order.
    const QList<PendingOpen> pending = std::exchange(m_pending, {});
    for (const PendingOpen& waiting : pending)
        m_sink->open(waiting.argument, waiting.choices);
    const QList<AppNotice> notices = std::exchange(m_pendingNotices, {});
    for (const AppNotice& notice : notices)
        m_sink->notify(notice);
}

} // namespace hl
