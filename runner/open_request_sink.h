#pragma once

#include "open_arguments.h"

#include <QList>

#include <memory>

namespace hl {

class TorrentController;

// Where the app's open requests go once start-up is done.
class OpenRequestSink {
public:
    virtual ~OpenRequestSink() = default;
    virtual void open(const OpenArgument& argument) = 0;
};

// The simulated engine has no event queue of its own: requests leave the
// torrent controller directly, as the native engine's events would.
class ControllerOpenRequestSink final : public OpenRequestSink {
public:
    explicit ControllerOpenRequestSink(TorrentController& torrents) : m_torrents(torrents) {}
    void open(const OpenArgument& argument) override;

private:
    TorrentController& m_torrents;
};

// Holds open requests until a sink is there, then hands them over in order.
class OpenRequestRouter {
public:
    // Requests kept while start-up runs; a flood beyond this is dropped.
    static constexpr qsizetype kMaxPending = 1000;

    void submit(const QList<OpenArgument>& arguments);
    void setSink(std::unique_ptr<OpenRequestSink> sink);
    bool hasSink() const { return m_sink != nullptr; }
    const QList<OpenArgument>& pending() const { return m_pending; }

private:
    std::unique_ptr<OpenRequestSink> m_sink;
    QList<OpenArgument> m_pending;
};

} // namespace hl
