#pragma once

#include "app/ui/ui_context.h"
#include "models/page_links.h"
#include "models/site_models.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineView;

namespace hl {

class PageLinkList;
class SiteNetwork;
class SiteNetworkBadge;
class SiteWebHost;
class SiteWebPage;
class SitesController;

struct SiteBrowserOptions {
    int rescanMs = 3000;
    int hoverMs = 150;
    int previewDelayMs = 1500;
    int previewWidth = 640;
};

// One torrent site in a web view, with the torrents found on the page listed
// beside it: magnets and .torrent files merged per release, highlighted on
// the page on hover, added with one click. The page always goes through the
// local relay; it reloads when the route changes, and it does not load at
// all while the relay is not running.
class SiteBrowser : public QWidget {
    Q_OBJECT
public:
    SiteBrowser(UiContext context, TorrentSite site, SitesController* sites, SiteWebHost& host,
                SiteBrowserOptions options = {}, QWidget* parent = nullptr);
    ~SiteBrowser() override;

    const TorrentSite& site() const { return m_site; }

    // Loads the typed address: https:// in front when it has no scheme; a
    // magnet or .torrent link goes to the add dialog instead.
    void go(const QString& text);
    // Reads the page's links now.
    void scan();
    // Whether the page may load: the relay runs and the web engine uses it.
    bool routeReady() const;

    QWebEngineView* webView() const { return m_view; }
    SiteWebPage* page() const { return m_page; }
    PageLinkList* linkList() const { return m_links; }
    QLineEdit* addressField() const { return m_address; }
    QToolButton* homeButton() const { return m_home; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* forwardButton() const { return m_forward; }
    QToolButton* reloadButton() const { return m_reload; }
    QProgressBar* progressBar() const { return m_progress; }
    SiteNetworkBadge* networkBadge() const { return m_badge; }
    QLabel* siteNameLabel() const { return m_siteName; }
    QWidget* errorBox() const { return m_errorBox; }
    QLabel* errorLabel() const { return m_errorText; }
    // The load error, empty when none.
    const QString& errorText() const { return m_error; }
    int scanCount() const { return m_scans; }

    // The error, the relay's report on it (while the relay runs), and where
    // to set a route up (while none is configured).
    static QString loadErrorText(const QString& error, const QString& relayFailure, bool relayRunning,
                                 bool routeConfigured);
    static QString routeMissingText();

signals:
    void homeRequested();
    // A scan finished (whether or not the links changed).
    void scanned();
    // The preview picture was taken and handed to the sites controller.
    void previewSaved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildBar();
    void onLoading(const QWebEngineLoadingInfo& info);
    void onProgress(int progress);
    void applyScan(const QVariant& result);
    void updateHistoryButtons();
    void updateIcons();
    void showError(const QString& error);
    void onNetworkChanged();
    void onDownload(QWebEngineDownloadRequest* download);
    void addFromPage(const QString& url);
    QCoro::Task<void> addAll(QList<PageTorrentLink> links);
    void onHover(const std::optional<PageTorrentLink>& link);
    void runHighlight();
    QCoro::Task<void> maybeCapturePreview();
    void watchInput();
    void loadSite();

    UiContext m_context;
    TorrentSite m_site;
    QPointer<SitesController> m_sites;
    QPointer<SiteNetwork> m_network;
    SiteWebHost& m_host;
    SiteBrowserOptions m_options;
    std::int64_t m_networkGeneration = 0;

    QWebEngineView* m_view = nullptr;
    SiteWebPage* m_page = nullptr;
    PageLinkList* m_links = nullptr;
    QToolButton* m_home = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_reload = nullptr;
    QLineEdit* m_address = nullptr;
    QAction* m_addressIcon = nullptr;
    SiteNetworkBadge* m_badge = nullptr;
    QLabel* m_siteName = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_errorBox = nullptr;
    QLabel* m_errorText = nullptr;

    QTimer m_rescanTimer;
    QTimer m_hoverTimer;
    std::optional<PageTorrentLink> m_hovered;
    QString m_error;
    QString m_failureBefore; // the relay's last failure when the load started
    bool m_previewHandled = false;
    bool m_disposed = false;
    int m_scans = 0;
    QPointer<QWidget> m_inputWatched;
};

} // namespace hl
