#include "open_request_sink.h"

#include "state/torrent_controller.h"

namespace hl {

void ControllerOpenRequestSink::open(const OpenArgument& argument)
{
    if (argument.kind == OpenArgument::Kind::magnet)
        emit m_torrents.openRequest(OpenRequest(OpenMagnetRequest{argument.text}));
    else
        emit m_torrents.openRequest(OpenRequest(OpenTorrentFileRequest{argument.text}));
}

void ControllerOpenRequestSink::notify(const AppNotice& notice)
{
    emit m_torrents.notice(notice);
}

QList<OpenArgument> OpenRequestRouter::submit(const QList<OpenArgument>& arguments)
{
    QList<OpenArgument> dropped;
    for (const OpenArgument& argument : arguments) {
        if (m_sink)
            m_sink->open(argument);
        else if (m_pending.size() < kMaxPending)
            m_pending.append(argument);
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
    if (m_pendingNotices.size() == kMaxPendingNotices)
        m_pendingNotices.removeFirst();
    m_pendingNotices.append(notice);
}

void OpenRequestRouter::setSink(std::unique_ptr<OpenRequestSink> sink)
{
    m_sink = std::move(sink);
    if (!m_sink)
        return;
    const QList<OpenArgument> pending = std::exchange(m_pending, {});
    for (const OpenArgument& argument : pending)
        m_sink->open(argument);
    const QList<AppNotice> notices = std::exchange(m_pendingNotices, {});
    for (const AppNotice& notice : notices)
        m_sink->notify(notice);
}

} // namespace hl
