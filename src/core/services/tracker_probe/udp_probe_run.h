#pragma once

#include "services/tracker_probe/probe_run.h"

#include <QHostAddress>
#include <QUrl>

class QHostInfo;
class QUdpSocket;

namespace hl::tracker_probe_detail {

// The connect exchange of the UDP tracker protocol: one request, sent again
// once when no answer came.
class UdpProbeRun final : public ProbeRun {
    Q_OBJECT
public:
    UdpProbeRun(QUrl url, TrackerProbeLimits limits);

    void start() override;

private:
    void onLookup(const QHostInfo& info);
    void useAddress(const QHostAddress& address);
    void send();
    void onReadyRead();
    void onTimeout() override;
    void release() override;

    QUrl m_url;
    bool m_lookingUp = false;
    int m_lookupId = -1;
    QHostAddress m_address;
    QUdpSocket* m_socket = nullptr;
    quint32 m_transactionId = 0;
    int m_sends = 0;
};

} // namespace hl::tracker_probe_detail
