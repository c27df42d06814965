/*
 * Probes a UDP tracker with the connect exchange. start() needs an explicit port and resolves the
 * host unless it is a literal address; useAddress then binds a socket and sends the request. The
 * one step timer bounds the lookup first, and afterwards each expiry in onTimeout resends until
 * udpSends requests are out. A datagram with action 0 and the matching transaction id is an
 * answer.
 */
#include "services/tracker_probe/udp_probe_run.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>
#include <QtEndian>

namespace hl::tracker_probe_detail {

UdpProbeRun::UdpProbeRun(QUrl url, TrackerProbeLimits limits) : ProbeRun(limits), m_url(std::move(url)) {}

void UdpProbeRun::start()
{
    // UDP trackers have no default port, so an address without one fails at once.
    if (m_url.port() == -1) {
        fail(tracker_probe_text::noPort);
        return;
    }
    const QString host = m_url.host();
    QHostAddress literal;
    if (literal.setAddress(host)) {
        useAddress(literal);
        return;
    }
    m_lookingUp = true;
    arm(m_limits.lookup);
    // A late answer, after the run gave up or ended, finds no receiver.
    m_lookupId = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) { onLookup(info); });
}

void UdpProbeRun::onLookup(const QHostInfo& info)
{
    // A lookup time-out clears m_lookingUp, so a result arriving after it is ignored.
    if (done() || !m_lookingUp)
        return;
    m_lookingUp = false;
    m_timer.stop();
    const QList<QHostAddress> addresses = info.addresses();
    if (addresses.isEmpty()) {
        fail(tracker_probe_text::hostNotFound);
        return;
    }
    // An IPv4 address is preferred; the first address is kept when none is IPv4.
    QHostAddress chosen = addresses.first();
    for (const QHostAddress& address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            chosen = address;
            break;
        }
    }
    useAddress(chosen);
}

void UdpProbeRun::useAddress(const QHostAddress& address)
{
    m_address = address;
    m_socket = new QUdpSocket(this);
    m_socket->setProxy(QNetworkProxy::NoProxy);
    const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    // The socket is bound to the target's address family so it can reach it; port 0 lets the
    // system pick.
    if (!m_socket->bind(v4 ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::AnyIPv6), 0)) {
        fail(m_socket->errorString());
        return;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, [this] { onReadyRead(); });
    // The id lies in 0..2147483646 and stays the same for every resend, so a reply to an earlier
    // send still counts.
    m_transactionId = quint32(QRandomGenerator::system()->bounded(2147483647));
    send();
}

void UdpProbeRun::send()
{
    ++m_sends;
    // A failed send is not an answer either: the wait runs out as usual.
    m_socket->writeDatagram(TrackerProbe::connectRequest(m_transactionId), m_address, quint16(m_url.port()));
    arm(m_limits.udpWait);
}

void UdpProbeRun::onReadyRead()
{
    while (!done() && m_socket->hasPendingDatagrams()) {
        const QByteArray data = m_socket->receiveDatagram().data();
        // Datagrams shorter than the 16 bytes of a connect reply are skipped.
        if (data.size() < 16)
            continue;
        const quint32 action = qFromBigEndian<quint32>(data.constData());
        const quint32 transaction = qFromBigEndian<quint32>(data.constData() + 4);
        if (action == 0 && transaction == m_transactionId)
            succeed();
    }
}

void UdpProbeRun::onTimeout()
{
    if (m_lookingUp) {
        m_lookingUp = false;
        timeOut();
    } else if (m_sends < m_limits.udpSends) {
        send();
    } else {
        timeOut();
    }
}

void UdpProbeRun::release()
{
    if (m_lookingUp) {
        m_lookingUp = false;
        // Abandons a pending lookup so its callback does not run.
        QHostInfo::abortHostLookup(m_lookupId);
    }
    if (m_socket) {
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        m_socket->close();
    }
}

} // namespace hl::tracker_probe_detail
