#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTcpServer>

namespace hl {

// Feeds for the screenshots, served on 127.0.0.1 in this process: a Torznab
// indexer of Linux images that searches on the server, and two RSS feeds of
// freely licensed films and recordings. Dates count back from `now`.
class ScreenshotFeedServer : public QObject {
    Q_OBJECT
public:
    explicit ScreenshotFeedServer(QDateTime now, QObject* parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const;

    // "providers.json" and "health.json" for a store folder: four providers
    // with a day of check history, one of them unreachable, and two rules.
    void writeState(const QString& folder) const;

private:
    void answer(class QTcpSocket* socket);
    QByteArray document(const QByteArray& path, const QString& query) const;
    // A torrent site's listing page with magnet and .torrent links.
    QByteArray sitePage() const;

    QTcpServer m_server;
    QDateTime m_now;
};

} // namespace hl
