#pragma once

#include "services/web_view_host.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWebEngineProfile;
class QWidget;

namespace hl {

// The app's side of the web views: the proxy their engine starts with, the
// profile every site browser shares, and snapshots of the browser on show.
// The web engine reads its proxy once, when the first profile is made, so
// the proxy must be set before the first browser opens (start-up does so,
// pointing it at the local relay). Registers itself as the web view host
// for its lifetime.
class SiteWebHost : public QObject, public WebViewHost {
    Q_OBJECT
public:
    // Browser data (cookies, cache) is kept under `storageDirectory`.
    explicit SiteWebHost(QString storageDirectory, QObject* parent = nullptr);
    ~SiteWebHost() override;

    bool setProxy(std::optional<QString> host, std::int64_t port) override;
    QCoro::Task<std::optional<QByteArray>> snapshot(std::int64_t width) override;

    // "host:port" of the proxy, empty when none has been set.
    QString proxyAddress() const;
    bool hasProxy() const { return m_proxyPort != 0; }
    // Whether the web engine has started (the proxy can no longer change).
    bool engineStarted() const { return m_profile != nullptr; }

    // The shared profile; starts the web engine with the proxy set so far.
    QWebEngineProfile* profile();

    // The web view a snapshot shows (the site browser on show).
    void setShownView(QWidget* view);

    static SiteWebHost* current();

private:
    QString m_storage;
    QString m_proxyHost;
    std::int64_t m_proxyPort = 0;
    QWebEngineProfile* m_profile = nullptr;
    QPointer<QWidget> m_shown;
};

} // namespace hl
