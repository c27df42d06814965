/*
 * Holds the proxy that the site browser's web engine will start with, creates the shared profile
 * on first use, and grabs PNG snapshots of the shown view. setProxy can change the proxy only
 * while no profile exists. The first profile() call writes the proxy into the Chromium flags
 * environment variable and creates the profile, and after that the proxy is fixed. The constructor
 * registers the object both as the static current host and as web_view_host. The destructor clears
 * each registration only if it still points here.
 */
#include "app/ui/sites/site_web_host.h"

#include <QBuffer>
#include <QDir>
#include <QPixmap>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWidget>

namespace hl {

namespace {

// Set by the constructor and cleared by the destructor; read through SiteWebHost::current().
SiteWebHost* g_current = nullptr;

// Chromium's switches for the proxy. Without "<-loopback>" it would reach
// local addresses directly; through the relay they are refused.
QByteArray proxySwitches(const QString& host, std::int64_t port)
{
    return QStringLiteral(" --proxy-server=http://%1:%2 --proxy-bypass-list=<-loopback>").arg(host).arg(port).toUtf8();
}

} // namespace

SiteWebHost::SiteWebHost(QString storageDirectory, QObject* parent)
    : QObject(parent), m_storage(std::move(storageDirectory))
{
    g_current = this;
    web_view_host::set(this);
}

SiteWebHost::~SiteWebHost()
{
    // Another host may have registered itself in the meantime; its registration is left in place.
    if (web_view_host::current() == this)
        web_view_host::set(nullptr);
    if (g_current == this)
        g_current = nullptr;
}

SiteWebHost* SiteWebHost::current()
{
    return g_current;
}

bool SiteWebHost::setProxy(std::optional<QString> host, std::int64_t port)
{
    // A missing host means no proxy: the port becomes 0, so hasProxy is false.
    const QString wantedHost = host.value_or(QString());
    const std::int64_t wantedPort = host ? port : 0;
    // Once the engine has started the proxy cannot change, so the answer only tells whether the
    // request matches the proxy in use.
    if (engineStarted())
        return wantedHost == m_proxyHost && wantedPort == m_proxyPort;
    m_proxyHost = wantedHost;
    m_proxyPort = wantedPort;
    return true;
}

QString SiteWebHost::proxyAddress() const
{
    return hasProxy() ? QStringLiteral("%1:%2").arg(m_proxyHost).arg(m_proxyPort) : QString();
}

QWebEngineProfile* SiteWebHost::profile()
{
    if (m_profile)
        return m_profile;
    if (hasProxy()) {
        // Appended to any flags already in the environment; trimmed drops the leading space when
        // there were none.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        flags += proxySwitches(m_proxyHost, m_proxyPort);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    }
    m_profile = new QWebEngineProfile(QStringLiteral("sites"), this);
    // With an empty storage directory, no storage or cache paths are set here.
    if (!m_storage.isEmpty()) {
        QDir().mkpath(m_storage);
        m_profile->setPersistentStoragePath(QDir(m_storage).filePath(QStringLiteral("storage")));
        m_profile->setCachePath(QDir(m_storage).filePath(QStringLiteral("cache")));
    }
    // The browser is for finding torrents; pages get no say over local files.
    m_profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    m_profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    m_profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    return m_profile;
}

void SiteWebHost::setShownView(QWidget* view)
{
    m_shown = view;
}

QCoro::Task<std::optional<QByteArray>> SiteWebHost::snapshot(std::int64_t width)
{
    // No snapshot for a view that is absent, hidden or zero wide.
    if (!m_shown || !m_shown->isVisible() || m_shown->width() <= 0)
        co_return std::nullopt;
    const QPixmap grabbed = m_shown->grab();
    if (grabbed.isNull())
        co_return std::nullopt;
    // Scaled to the requested width with the aspect ratio kept: a 1200×800 grab at width 300
    // becomes 300×200.
    const QPixmap scaled = grabbed.scaledToWidth(int(width), Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&buffer, "PNG"))
        co_return std::nullopt;
    co_return png;
}

} // namespace hl
