#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>

namespace hl {

class GeoIpService;
class SettingsController;
class TorrentEngine;

struct BlockingOptions {
    // Tests drive the poll and the debounce by hand.
    bool startTimers = true;
    int pollMs = 3000;
    int debounceMs = 400;
};

// Turns the blocked-country lists into verdicts per peer address for the
// engine, which enforces them: 1 refuses the peer entirely, 2 never
// downloads from it, 4 never uploads to it. Collects the addresses the
// engine has met, places them through the GeoIP service, and sends the
// complete verdict set whenever it changes. Pushes go out one at a time, so
// the newest set is always the one the engine ends with.
class BlockingController : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAddresses = 50000;

    BlockingController(TorrentEngine& engine, GeoIpService& geo, SettingsController& settings,
                       BlockingOptions options = {}, QObject* parent = nullptr);
    ~BlockingController() override;

    // Follows the settings and the GeoIP service, starts the poll and
    // computes the verdicts once.
    void start();
    void dispose();

    // Blocking is on with at least one country listed.
    bool active() const;
    int fullyBlocked() const { return m_fullyBlocked; }
    int sourceBlocked() const { return m_sourceBlocked; }
    int leechBlocked() const { return m_leechBlocked; }
    int locating() const { return m_locating; }

    // The verdicts the engine holds (the last set it accepted).
    const QHash<QString, int>& sentVerdicts() const { return m_sent; }
    // Addresses met, oldest first.
    QList<QString> seenAddresses() const;

    // One poll of the engine's new peer addresses (the poll timer's work).
    QCoro::Task<void> pollEngine();
    // Recomputes now (what the debounce runs).
    void recompute();
    // Asks for a recomputation after the debounce.
    void schedule();

signals:
    void changed();

private:
    void remember(const QString& address);
    // The set the engine will hold once the pushes under way are done.
    const QHash<QString, int>& latestVerdicts() const;
    void push(QHash<QString, int> verdicts);
    QCoro::Task<void> drainPushes();

    TorrentEngine& m_engine;
    QPointer<GeoIpService> m_geo;
    QPointer<SettingsController> m_settings;
    BlockingOptions m_options;
    QTimer m_pollTimer;
    QTimer m_debounce;
    bool m_polling = false;
    bool m_started = false;
    bool m_disposed = false;

    // Insertion-ordered set of the addresses met.
    std::list<QString> m_order;
    std::unordered_map<QString, std::list<QString>::iterator> m_seen;

    QHash<QString, int> m_sent;
    // The set being sent, and the newest one computed meanwhile, which goes next.
    std::optional<QHash<QString, int>> m_inFlight;
    std::optional<QHash<QString, int>> m_waiting;

    int m_fullyBlocked = 0;
    int m_sourceBlocked = 0;
    int m_leechBlocked = 0;
    int m_locating = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace hl
