#pragma once

#include "net/relay_route.h"
#include "net/relay_session.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QTcpServer;

namespace hl {

class RelayThreadBridge;

// Figures of a relay that its owner reads while the relay's thread runs.
struct RelayCounters {
    std::atomic<int> open{0};
    std::atomic<qint64> accepted{0};
};

// The part of LocalWebProxy that lives on the relay's own thread: the
// listening socket, the relayed connections and the busy answers. Every
// method runs on that thread; the owner calls them through blocking
// queued calls. Resolve hooks are sent back to the owner's thread.
class RelayWorker : public QObject {
    Q_OBJECT
public:
    RelayWorker(RelayLimits limits, QString authorization, std::shared_ptr<RelayThreadBridge> bridge,
                std::shared_ptr<RelayCounters> counters);
    ~RelayWorker() override;

    struct Started {
        bool listening = false;
        quint16 port = 0;
        QString error;
    };
    // Listens on `wished`, else on a port the system picks.
    Started start(quint16 wished);
    // Stops listening and drops every open connection.
    void stop();
    // Drops every open connection; new ones take the new route.
    void setRoute(RelayRoute route);
    // Stops, then lets the dropped connections unwind (briefly bounded),
    // so that nothing of theirs outlives the thread.
    void shutDown();

signals:
    void failure(const QString& report);

private:
    void accept(int descriptor);
    void refuseBusy(int descriptor);
    void cancelSessions();
    quint16 listeningPort() const;

    RelayLimits m_limits;
    QString m_authorization;
    std::shared_ptr<RelayThreadBridge> m_bridge;
    std::shared_ptr<RelayCounters> m_counters;
    RelayLookupRunner m_lookupRunner;
    RelayRoute m_route;
    std::unique_ptr<QTcpServer> m_server;
    int m_refusing = 0;
    std::vector<std::weak_ptr<RelaySession>> m_sessions;
};

} // namespace hl
