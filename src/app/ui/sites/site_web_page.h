#pragma once

#include <QDeadlineTimer>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

namespace hl {

class LocalWebProxy;

// The page of a site browser. Torrent links never load: a magnet or .torrent
// link the user clicked in the main frame is handed on (torrentLinkClicked),
// any other attempt (a script, a frame, a redirect the user did not start)
// is dropped. Answers the local relay's login request with the relay's
// credential and nobody else's, and opens no windows of its own.
class SiteWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    // How long after a click or key press a navigation still counts as the user's.
    static constexpr int kUserGestureMs = 3000;

    // `relay` answers the current relay (may answer null).
    SiteWebPage(QWebEngineProfile* profile, std::function<LocalWebProxy*()> relay, QObject* parent = nullptr);

    // The view saw a click or a key press.
    void noteUserInput();
    bool hasRecentUserInput() const;

    // Whether a URL is a magnet link or names a .torrent file.
    static bool isTorrentLink(const QUrl& url);

signals:
    void torrentLinkClicked(const QUrl& url);
    // A torrent link that was not the user's click was dropped.
    void torrentLinkRefused(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void answerProxyLogin(const QUrl& requestUrl, QAuthenticator* authenticator, const QString& proxyHost);
    void openRequestedWindow(QWebEngineNewWindowRequest& request);

    std::function<LocalWebProxy*()> m_relay;
    QDeadlineTimer m_userGesture;
    int m_loginAnswers = 0;
};

} // namespace hl
