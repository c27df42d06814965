#pragma once

#include "open_arguments.h"
#include "open_choices.h"

#include "models/app_notice.h"

#include <QList>

#include <memory>

namespace hl {

class TorrentController;

// Where the app's open requests go once start-up is done, and the notices
// about the ones that were refused.
class OpenRequestSink {
public:
    virtual ~OpenRequestSink() = default;
    virtual void open(const OpenArgument& argument, const OpenChoices& choices) = 0;
    virtual void notify(const AppNotice& notice) = 0;
};

// Opens an argument through the torrent controller: added directly when the
// choices skip the dialog, else an open request carrying their preset.
void openThroughController(TorrentController& torrents, const OpenArgument& argument, const OpenChoices& choices);

// The simulated engine has no event queue of its own: requests leave the
// torrent controller directly, as the native engine's events would. Notices
// join the controller's notice stream, which the home page shows.
class ControllerOpenRequestSink final : public OpenRequestSink {
public:
    explicit ControllerOpenRequestSink(TorrentController& torrents) : m_torrents(torrents) {}
    void open(const OpenArgument& argument, const OpenChoices& choices) override;
    void notify(const AppNotice& notice) override;

private:
    TorrentController& m_torrents;
};

// An argument waiting for the sink, with its launch's choices.
struct PendingOpen {
    OpenArgument argument;
    OpenChoices choices;
    bool operator==(const PendingOpen&) const = default;
};

// Holds open requests and notices until a sink is there, then hands them
// over in order.
class OpenRequestRouter {
public:
    // Requests kept while start-up runs; a flood beyond this is dropped.
    static constexpr qsizetype kMaxPending = 1000;
    // Notices kept meanwhile; only the newest ones, as each replaces the last on screen.
    static constexpr qsizetype kMaxPendingNotices = 8;

    // Returns the requests it could not keep.
    QList<OpenArgument> submit(const QList<OpenArgument>& arguments, const OpenChoices& choices = {});
    void notify(const AppNotice& notice);
    void setSink(std::unique_ptr<OpenRequestSink> sink);
    bool hasSink() const { return m_sink != nullptr; }
    const QList<PendingOpen>& pending() const { return m_pending; }
    const QList<AppNotice>& pendingNotices() const { return m_pendingNotices; }

private:
    std::unique_ptr<OpenRequestSink> m_sink;
    QList<PendingOpen> m_pending;
    QList<AppNotice> m_pendingNotices;
};

} // namespace hl
