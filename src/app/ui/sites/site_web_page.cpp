#include "app/ui/sites/site_web_page.h"

#include "models/page_links.h"
#include "net/local_web_proxy.h"

#include <QAuthenticator>
#include <QWebEngineNewWindowRequest>

namespace hl {

namespace {

// The relay's login is answered this many times per page load; a relay that
// keeps refusing it is not asked again and again.
constexpr int kMaxLoginAnswers = 3;

} // namespace

SiteWebPage::SiteWebPage(QWebEngineProfile* profile, std::function<LocalWebProxy*()> relay, QObject* parent)
    : QWebEnginePage(profile, parent), m_relay(std::move(relay)), m_userGesture(QDeadlineTimer(0))
{
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this, &SiteWebPage::answerProxyLogin);
    connect(this, &QWebEnginePage::newWindowRequested, this, &SiteWebPage::openRequestedWindow);
    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_loginAnswers = 0; });
}

void SiteWebPage::noteUserInput()
{
    m_userGesture.setRemainingTime(kUserGestureMs);
}

bool SiteWebPage::hasRecentUserInput() const
{
    return !m_userGesture.hasExpired();
}

bool SiteWebPage::isTorrentLink(const QUrl& url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    return page_links::isMagnet(text) || (url.scheme().startsWith(QLatin1String("http")) && page_links::isTorrentFileUrl(text));
}

bool SiteWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!isTorrentLink(url))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // A link the user clicked, or where such a click was redirected to.
    const bool usersClick = isMainFrame && hasRecentUserInput()
                            && (type == NavigationTypeLinkClicked || type == NavigationTypeRedirect);
    if (usersClick) {
        m_userGesture = QDeadlineTimer(0); // one click, one add
        emit torrentLinkClicked(url);
    } else {
        emit torrentLinkRefused(url);
    }
    return false;
}

void SiteWebPage::answerProxyLogin(const QUrl&, QAuthenticator* authenticator, const QString& proxyHost)
{
    LocalWebProxy* relay = m_relay ? m_relay() : nullptr;
    const bool ours = relay != nullptr && (proxyHost == QLatin1String("127.0.0.1") || proxyHost == QLatin1String("localhost"));
    if (!ours || ++m_loginAnswers > kMaxLoginAnswers) {
        // An empty authenticator cancels the request.
        *authenticator = QAuthenticator();
        return;
    }
    authenticator->setUser(relay->credential().user);
    authenticator->setPassword(relay->credential().password);
}

void SiteWebPage::openRequestedWindow(QWebEngineNewWindowRequest& request)
{
    // Pages get no windows of their own; a link the user opens in a new
    // window opens here instead.
    if (!request.isUserInitiated())
        return;
    const QUrl url = request.requestedUrl();
    if (isTorrentLink(url)) {
        noteUserInput();
        emit torrentLinkClicked(url);
        m_userGesture = QDeadlineTimer(0);
        return;
    }
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        setUrl(url);
}

} // namespace hl
