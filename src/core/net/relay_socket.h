#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace hl {

// A non-blocking TCP socket on a raw descriptor, for the relay. Unlike
// QTcpSocket it survives the peer's end of stream (the peer may half-close
// and still read), and it can half-close its own sending direction.
// Reading stops by itself once readCap bytes wait to be taken, which is how
// a relay applies back-pressure to a fast sender.
class RelaySocket : public QObject {
    Q_OBJECT
public:
    // Adopts a connected descriptor.
    explicit RelaySocket(int descriptor, QObject* parent = nullptr);
    // Starts connecting; activity() fires once connected or failed.
    static RelaySocket* connectTo(const QHostAddress& address, quint16 port, QObject* parent = nullptr);
    ~RelaySocket() override;
    RelaySocket(const RelaySocket&) = delete;
    RelaySocket& operator=(const RelaySocket&) = delete;

    bool isConnecting() const { return m_connecting; }
    bool isOpen() const { return m_fd >= 0; }
    bool hasFailed() const { return !m_error.isEmpty(); }
    QString errorText() const { return m_error; }
    // The peer has finished sending (everything it sent may still be buffered).
    bool peerFinished() const { return m_peerFinished; }

    const QByteArray& received() const { return m_received; }
    // Takes up to n received bytes (all when n < 0).
    QByteArray take(qsizetype n = -1);
    void setReadCap(qsizetype bytes);

    void write(const QByteArray& data);
    qsizetype bytesToWrite() const { return m_outgoing.size() - m_outgoingOffset; }
    // Closes the sending direction once everything written has gone out.
    void finishSending();
    // Whether the sending direction has been closed.
    bool sendingFinished() const { return m_sendShutDown; }

    // Drops the connection at once.
    void close();

    // Hands the reading side to an outside reader (a kernel splice): the
    // socket reads no more by itself and, while asked to watch, emits
    // readable() instead. Refused (false) while received bytes wait or once
    // the peer has finished.
    bool releaseReading();
    // Hands the sending side over the same way, with writable(). Refused
    // while bytes wait to be written or once sending is finishing.
    bool releaseSending();
    void watchReadable(bool on);
    void watchWritable(bool on);
    int descriptor() const { return m_fd; }
    // What an outside reader or writer saw or did.
    void notePeerFinished();
    void shutDownSending();
    void failWith(int error);

signals:
    // Something changed: bytes arrived, the peer finished, the connection
    // completed or failed, or written bytes went out.
    void activity();
    // Only after releaseReading() / releaseSending().
    void readable();
    void writable();

private:
    explicit RelaySocket(QObject* parent);
    void adopt(int descriptor, bool connecting);
    void onReadable();
    void onWritable();
    void flush();
    void fail(int error);
    void updateReadNotifier();
    void updateWriteNotifier();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QByteArray m_received;
    QByteArray m_outgoing;
    qsizetype m_outgoingOffset = 0;
    qsizetype m_readCap = 256 * 1024;
    bool m_connecting = false;
    bool m_peerFinished = false;
    bool m_finishSending = false;
    bool m_sendShutDown = false;
    bool m_readReleased = false;
    bool m_sendReleased = false;
    bool m_watchReadable = false;
    bool m_watchWritable = false;
    QString m_error;
};

// Error text for a socket error number.
QString relaySocketErrorText(int error);

} // namespace hl
