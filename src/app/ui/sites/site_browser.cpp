/*
 * Runs one torrent site in an embedded web view whose traffic must pass through the local relay.
 * routeReady compares the host's proxy address with the relay's port, and the initial load, typed
 * addresses, reloads and network changes all show the route error instead of loading when it
 * fails. A finished load and each tick of a repeating timer run the link scan in an isolated
 * script world and feed PageLinkList; an entry hovered past a single-shot delay is highlighted on
 * the page. m_disposed and QPointer guards stop asynchronous callbacks and coroutines from acting
 * once teardown starts.
 */
#include "app/ui/sites/site_browser.h"

#include "app/ui/actions/hl_actions.h"
#include "app/ui/dialogs/dialog_runner.h"
#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/fonts.h"
#include "app/ui/icons/icons.h"
#include "app/ui/sites/page_link_list.h"
#include "app/ui/sites/page_scripts.h"
#include "app/ui/sites/site_network_badge.h"
#include "app/ui/sites/site_web_host.h"
#include "app/ui/sites/site_web_page.h"
#include "app/ui/theme.h"
#include "engine/torrent_engine.h"
#include "net/local_web_proxy.h"
#include "net/site_network.h"
#include "state/sites_controller.h"
#include "state/torrent_controller.h"
#include "state/error_text.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <QCoroTimer>

namespace hl {

namespace {

constexpr int kBarHeight = 44;
constexpr int kIconSize = 18;

bool hasScheme(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*:"));
    return scheme.match(text).hasMatch();
}

bool isTorrentDownload(const QWebEngineDownloadRequest* download)
{
    // Any one of three signs is enough: the bittorrent MIME type, a .torrent file name in any
    // letter case, or a URL that page_links recognises as a torrent file.
    return download->mimeType() == QLatin1String("application/x-bittorrent")
           || download->suggestedFileName().endsWith(QLatin1String(".torrent"), Qt::CaseInsensitive)
           || page_links::isTorrentFileUrl(download->url().toString());
}

QToolButton* barButton(Icon, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIconSize(QSize(kIconSize, kIconSize));
    return button;
}

} // namespace

QString SiteBrowser::loadErrorText(const QString& error, const QString& relayFailure, bool relayRunning,
                                   bool routeConfigured)
{
    QString text = tr("Could not load the page: %1").arg(error);
    // The relay's failure is appended only when the relay is running and has reported one.
    if (relayRunning && !relayFailure.isEmpty())
        text += QLatin1Char('\n') + relayFailure;
    // The added newline plus the text's own leading newline put a blank line before the route
    // hint.
    if (!routeConfigured)
        text += QLatin1Char('\n')
                + tr("\nIf this site is blocked on your network, turn on a proxy or custom DNS in Preferences ▸ "
                     "Torrent Sites.");
    return text;
}

QString SiteBrowser::routeMissingText()
{
    return tr("The in-app browser reaches sites only through Harborline's local relay, and the relay is not "
              "running. Restart Harborline to browse sites.");
}

SiteBrowser::SiteBrowser(UiContext context, TorrentSite site, SitesController* sites, SiteWebHost& host,
                         SiteBrowserOptions options, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_site(std::move(site)), m_sites(sites),
      m_network(m_context.siteNetwork), m_host(host), m_options(options)
{
    setObjectName(QStringLiteral("siteBrowser"));
    // The copied context records this widget as its screen.
    m_context.screen = this;
    if (m_network)
        m_networkGeneration = m_network->generation();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildBar();

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pageProgress"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    m_progress->hide();
    layout->addWidget(m_progress);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    auto* pageArea = new QWidget(this);
    auto* pageGrid = new QGridLayout(pageArea);
    pageGrid->setContentsMargins(0, 0, 0, 0);

    QPointer<SiteNetwork> network = m_network;
    // The page asks for the relay through this callback; the QPointer makes it answer null once
    // the network object is gone.
    m_page = new SiteWebPage(m_host.profile(), [network]() -> LocalWebProxy* { return network ? network->proxy() : nullptr; },
                             this);
    m_view = new QWebEngineView(pageArea);
    m_view->setObjectName(QStringLiteral("siteWebView"));
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    pageGrid->addWidget(m_view, 0, 0);

    m_errorBox = new QWidget(pageArea);
    m_errorBox->setObjectName(QStringLiteral("pageErrorBox"));
    m_errorBox->setAutoFillBackground(true);
    m_errorBox->setMinimumWidth(380);
    m_errorBox->setMaximumWidth(560);
    auto* errorLayout = new QVBoxLayout(m_errorBox);
    errorLayout->setContentsMargins(20, 16, 20, 16);
    m_errorText = new QLabel(m_errorBox);
    m_errorText->setObjectName(QStringLiteral("pageErrorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorText->setTextFormat(Qt::PlainText);
    errorLayout->addWidget(m_errorText);
    m_errorBox->hide();
    // The error box shares the view's grid cell, centred over it; showError raises it above the
    // view.
    pageGrid->addWidget(m_errorBox, 0, 0, Qt::AlignCenter);
    body->addWidget(pageArea, 1);

    m_links = new PageLinkList(m_context.torrents, this);
    body->addWidget(m_links);
    layout->addLayout(body, 1);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &SiteBrowser::onLoading);
    connect(m_page, &QWebEnginePage::loadProgress, this, &SiteBrowser::onProgress);
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        // Torrent link URLs are handed on rather than loaded, so they never replace the address
        // text.
        if (!url.isEmpty() && !SiteWebPage::isTorrentLink(url))
            m_address->setText(url.toString());
        updateHistoryButtons();
        updateIcons();
    });
    connect(m_page, &SiteWebPage::torrentLinkClicked, this, [this](const QUrl& url) {
        addFromPage(url.toString(QUrl::FullyEncoded));
    });
    // The profile belongs to the host, so onDownload filters its downloads by page.
    connect(m_host.profile(), &QWebEngineProfile::downloadRequested, this, &SiteBrowser::onDownload);

    connect(m_links, &PageLinkList::rescanRequested, this, &SiteBrowser::scan);
    connect(m_links, &PageLinkList::downloadRequested, this, &SiteBrowser::addFromPage);
    connect(m_links, &PageLinkList::addAllRequested, this, [this](const QList<PageTorrentLink>& links) {
        detach(addAll(links));
    });
    connect(m_links, &PageLinkList::hoverChanged, this, &SiteBrowser::onHover);

    m_rescanTimer.setInterval(m_options.rescanMs);
    connect(&m_rescanTimer, &QTimer::timeout, this, &SiteBrowser::scan);
    // Periodic rescans catch links that a page adds after loading; unchanged results rebuild
    // nothing.
    m_rescanTimer.start();
    // Single-shot and restarted by onHover, so only a hover that rests for hoverMs runs the
    // highlight.
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(m_options.hoverMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &SiteBrowser::runHighlight);

    if (m_network)
        connect(m_network, &SiteNetwork::changed, this, &SiteBrowser::onNetworkChanged);

    updateIcons();
    updateHistoryButtons();
    loadSite();
}

SiteBrowser::~SiteBrowser()
{
    // Set first so that scan results, load signals and coroutines arriving during teardown do
    // nothing.
    m_disposed = true;
    m_rescanTimer.stop();
    m_hoverTimer.stop();
    // Disconnecting stops the profile's and the network's signals from reaching a browser that is
    // being destroyed.
    if (m_host.profile())
        disconnect(m_host.profile(), nullptr, this, nullptr);
    if (m_network)
        disconnect(m_network, nullptr, this, nullptr);
    if (m_inputWatched)
        m_inputWatched->removeEventFilter(this);
    // The view goes before its page, and both before the rest of the screen.
    delete m_view;
    m_view = nullptr;
    delete m_page;
    m_page = nullptr;
}

void SiteBrowser::buildBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("siteBrowserBar"));
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 10, 4);
    row->setSpacing(4);

    m_home = barButton(Icon::home, tr("All torrent sites"), bar);
    m_home->setObjectName(QStringLiteral("allSitesButton"));
    m_home->setText(tr("All torrent sites"));
    m_home->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_home, &QToolButton::clicked, this, &SiteBrowser::homeRequested);
    row->addWidget(m_home);

    m_back = barButton(Icon::back, tr("Back"), bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    connect(m_back, &QToolButton::clicked, this, [this] { m_view->back(); });
    row->addWidget(m_back);
    m_forward = barButton(Icon::forward, tr("Forward"), bar);
    m_forward->setObjectName(QStringLiteral("forwardButton"));
    connect(m_forward, &QToolButton::clicked, this, [this] { m_view->forward(); });
    row->addWidget(m_forward);
    m_reload = barButton(Icon::renew, tr("Reload"), bar);
    m_reload->setObjectName(QStringLiteral("reloadButton"));
    connect(m_reload, &QToolButton::clicked, this, [this] {
        // Without a route, loadSite runs instead of a reload so that the route error is shown.
        if (routeReady())
            m_view->reload();
        else
            loadSite();
    });
    row->addWidget(m_reload);

    m_address = new QLineEdit(m_site.url, bar);
    m_address->setObjectName(QStringLiteral("addressField"));
    m_address->setAccessibleName(tr("Address"));
    // This leading action serves only as the lock or globe indicator set in updateIcons.
    m_addressIcon = m_address->addAction(QIcon(), QLineEdit::LeadingPosition);
    connect(m_address, &QLineEdit::returnPressed, this, [this] { go(m_address->text()); });
    connect(m_address, &QLineEdit::textChanged, this, &SiteBrowser::updateIcons);
    row->addWidget(m_address, 1);
    row->addSpacing(6);

    m_badge = new SiteNetworkBadge(m_context, m_network, bar);
    row->addWidget(m_badge);
    row->addSpacing(6);

    m_siteName = new QLabel(m_site.name, bar);
    m_siteName->setObjectName(QStringLiteral("siteNameLabel"));
    m_siteName->setFont(fonts::sized(13, QFont::DemiBold));
    m_siteName->setMaximumWidth(220);
    row->addWidget(m_siteName);

    layout()->addWidget(bar);
}

bool SiteBrowser::routeReady() const
{
    if (!m_network || !m_network->proxy() || !m_host.hasProxy())
        return false;
    return m_host.proxyAddress() == QStringLiteral("127.0.0.1:%1").arg(m_network->proxy()->port());
}

void SiteBrowser::loadSite()
{
    const QUrl url = QUrl(m_site.url);
    // The route is checked before the URL. A missing relay therefore shows its error even for an
    // invalid site URL, while an invalid URL alone loads nothing.
    if (!routeReady()) {
        showError(routeMissingText());
        return;
    }
    if (url.isValid())
        m_view->load(url);
}

void SiteBrowser::go(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    const QString address = hasScheme(trimmed) ? trimmed : QStringLiteral("https://") + trimmed;
    // Magnets and torrent links go to the add flow, not to the view, and need no route.
    if (page_links::isMagnet(address) || SiteWebPage::isTorrentLink(QUrl(address))) {
        // Typed by the user: the add dialog takes it.
        detach(HlActions::addFromUrl(m_context, address, AddOrigin::pageLink));
        return;
    }
    const QUrl url(address);
    // Invalid addresses are dropped silently, and the field keeps the typed text.
    if (!url.isValid())
        return;
    if (!routeReady()) {
        showError(routeMissingText());
        return;
    }
    m_view->load(url);
}

void SiteBrowser::onLoading(const QWebEngineLoadingInfo& info)
{
    // A torrent link never loads (the page hands it on); its brief start
    // and stop are not the page's.
    if (m_disposed || SiteWebPage::isTorrentLink(info.url()))
        return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // Remembers the relay's last failure at load start. On failure, the relay's report is
        // shown only if it changed since then, so an older failure is not blamed on this load.
        m_failureBefore = m_network ? m_network->lastFailure() : QString();
        // The view's focus proxy can change between loads, so the input watch is re-attached.
        watchInput();
        m_address->setText(info.url().toString());
        // The old page's links and error are cleared at once rather than left until the first
        // scan.
        m_links->setLinks({});
        showError(QString());
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        scan();
        updateHistoryButtons();
        detach(maybeCapturePreview());
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        updateHistoryButtons();
        // A failure without an error string, or with code 0, shows nothing.
        if (!info.errorString().isEmpty() && info.errorCode() != 0) {
            // The relay's report, when this load is what it failed on.
            const QString failure = m_network ? m_network->lastFailure() : QString();
            const bool relayRunning = m_network && m_network->proxy();
            // routeConfigured is false when there is no network or its config is off, which adds
            // the Preferences hint.
            showError(loadErrorText(info.errorString(), failure != m_failureBefore ? failure : QString(), relayRunning,
                                    m_network && !m_network->config().isOff()));
        }
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        break;
    }
}

void SiteBrowser::onProgress(int progress)
{
    m_progress->setValue(progress);
    // Shown only mid-load; both 0 and 100 hide the bar.
    m_progress->setVisible(progress >= 1 && progress <= 99);
}

void SiteBrowser::showError(const QString& error)
{
    m_error = error;
    m_errorText->setText(error);
    m_errorBox->setVisible(!error.isEmpty());
    // Raised because the box shares the view's grid cell; an empty text hides it instead.
    if (!error.isEmpty())
        m_errorBox->raise();
}

void SiteBrowser::scan()
{
    if (m_disposed || !m_page)
        return;
    // The result arrives later, so the QPointer and m_disposed keep the callback from touching a
    // destroyed browser.
    QPointer<SiteBrowser> self(this);
    // In a world of its own: the page's scripts cannot see or change the scan.
    m_page->runJavaScript(page_scripts::scan(), QWebEngineScript::ApplicationWorld, [self](const QVariant& result) {
        if (self && !self->m_disposed)
            self->applyScan(result);
    });
}

void SiteBrowser::applyScan(const QVariant& result)
{
    // Counted for every result, whether or not it changed.
    ++m_scans;
    QList<PageTorrentLink> merged = page_links::merge(page_links::decodeScan(result));
    // Equal links leave the rows alone, which keeps the hover, the filter visibility and
    // buildCount stable across periodic rescans.
    if (!page_links::sameLinks(merged, m_links->links()))
        m_links->setLinks(std::move(merged));
    // Emitted after every scan, changed or not.
    emit scanned();
}

void SiteBrowser::updateHistoryButtons()
{
    // m_view is null once the destructor has deleted it.
    if (!m_view)
        return;
    m_back->setEnabled(m_view->history()->canGoBack());
    m_forward->setEnabled(m_view->history()->canGoForward());
}

void SiteBrowser::updateIcons()
{
    const QPalette& palette = this->palette();
    const QColor muted = secondaryText(palette);
    m_home->setIcon(makeIcon(Icon::home, muted));
    m_back->setIcon(makeIcon(Icon::back, muted));
    m_forward->setIcon(makeIcon(Icon::forward, muted));
    m_reload->setIcon(makeIcon(Icon::renew, muted));
    // Only a case-insensitive https prefix on the address text shows the lock; anything else,
    // including half-typed text, shows the globe.
    const bool secure = m_address->text().startsWith(QLatin1String("https"), Qt::CaseInsensitive);
    m_addressIcon->setIcon(makeIcon(secure ? Icon::lock : Icon::globe, muted));
    QPalette errorPalette = m_errorBox->palette();
    errorPalette.setColor(QPalette::Window, surfaceContainer(palette));
    m_errorBox->setPalette(errorPalette);
}

void SiteBrowser::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // updateIcons touches the bar widgets, so palette changes are ignored until m_address exists.
    if (event->type() == QEvent::PaletteChange && m_address)
        updateIcons();
}

void SiteBrowser::onNetworkChanged()
{
    // Changed signals that carry the same generation are ignored.
    if (!m_network || m_network->generation() == m_networkGeneration)
        return;
    m_networkGeneration = m_network->generation();
    // The old error is cleared before the route is checked again, so a restored route removes the
    // route message.
    showError(QString());
    if (!routeReady()) {
        showError(routeMissingText());
        return;
    }
    // An empty URL means nothing has loaded yet, for example when construction found no route, so
    // the site is loaded rather than reloaded.
    if (m_page->url().isEmpty())
        loadSite();
    else
        m_view->reload();
}

void SiteBrowser::onDownload(QWebEngineDownloadRequest* download)
{
    // Downloads started by other pages of the profile are ignored here.
    if (m_disposed || download == nullptr || download->page() != m_page)
        return;
    // Only torrents are taken from pages, and only when the user asked.
    const bool wanted = isTorrentDownload(download) && m_page->hasRecentUserInput();
    const QString url = download->url().toString(QUrl::FullyEncoded);
    download->cancel();
    if (wanted)
        addFromPage(url);
}

void SiteBrowser::addFromPage(const QString& url)
{
    detach(HlActions::addFromUrl(m_context, url, AddOrigin::pageLink));
}

QCoro::Task<void> SiteBrowser::addAll(QList<PageTorrentLink> links)
{
    QPointer<SiteBrowser> self(this);
    QPointer<TorrentController> torrents(m_context.torrents);
    // Returns before any dialog when there is nothing to add or no controller.
    if (links.isEmpty() || !torrents)
        co_return;
    const int count = int(links.size());
    auto* dialog = new FormDialog(tr("Add %1 torrents?").arg(count), window());
    dialog->setObjectName(QStringLiteral("addAllDialog"));
    auto* text = new QLabel(tr("All %1 links shown in the sidebar will be added with your default settings.").arg(count),
                            dialog->contentArea());
    text->setWordWrap(true);
    dialog->content()->addWidget(text);
    dialog->addCancelButton();
    dialog->addFilledButton(tr("Add all"));
    // The browser or the controller may be gone by the time the dialog returns, so both are
    // checked again.
    const int result = co_await runDialog(dialog);
    if (result != QDialog::Accepted || !self || !torrents)
        co_return;
    int added = 0;
    // Links are added one at a time, each awaited, and the controller is rechecked before each
    // one.
    for (const PageTorrentLink& link : links) {
        if (!torrents)
            co_return;
        QString address = link.primaryUrl();
        const std::optional<QString> hash = co_await torrents->addFromUri(std::move(address), AddRequest{}, UriOrigin::outside);
        // Success means a non-empty hash. For example, 3 links with one failure notify "Added 2 of
        // 3 torrents".
        if (hash && !hash->isEmpty())
            ++added;
    }
    if (torrents)
        torrents->notify(tr("Added %1 of %2 torrents").arg(added).arg(count));
}

void SiteBrowser::onHover(const std::optional<PageTorrentLink>& link)
{
    // Leaving the list cancels any pending highlight and forgets the entry.
    if (!link) {
        m_hoverTimer.stop();
        m_hovered.reset();
        return;
    }
    // Re-entering the same entry does not restart the delay.
    if (m_hovered && *m_hovered == *link)
        return;
    m_hovered = link;
    m_hoverTimer.start();
}

void SiteBrowser::runHighlight()
{
    if (!m_hovered || m_disposed)
        return;
    QStringList urls;
    // Both forms of the link are sent, so an anchor on the page matches whichever one it uses.
    if (m_hovered->magnet)
        urls.append(*m_hovered->magnet);
    if (m_hovered->torrentUrl)
        urls.append(*m_hovered->torrentUrl);
    // The script's answer is not used.
    m_page->runJavaScript(page_scripts::highlight(urls), QWebEngineScript::ApplicationWorld, [](const QVariant&) {});
}

QCoro::Task<void> SiteBrowser::maybeCapturePreview()
{
    if (m_previewHandled)
        co_return;
    // Set before the checks, so only the first finished load in this browser ever tries a preview.
    m_previewHandled = true;
    // Sites whose id starts with tmp_ get no preview, and neither do sites whose preview needs no
    // refresh.
    if (m_site.id.startsWith(QLatin1String("tmp_")) || !m_sites || !m_sites->previewNeedsRefresh(m_site.id)
        || !m_context.torrents)
        co_return;
    QPointer<SiteBrowser> self(this);
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(m_options.previewDelayMs);
    // Waits previewDelayMs before capturing; the QPointer is checked when the wait resumes.
    co_await qCoro(&wait).waitForTimeout();
    // A hidden browser, or one showing an error, is not captured.
    if (!self || self->m_disposed || !isVisible() || !m_error.isEmpty() || !m_context.torrents)
        co_return;
    // This view is made the host's shown view right before the snapshot is requested.
    m_host.setShownView(m_view);
    const std::optional<QByteArray> png = co_await m_context.torrents->engine().snapshotWebView(m_options.previewWidth);
    if (!self || !png || png->isEmpty() || !m_sites)
        co_return;
    co_await m_sites->savePreview(m_site.id, *png);
    if (self)
        emit previewSaved();
}

void SiteBrowser::watchInput()
{
    QWidget* proxy = m_view ? m_view->focusProxy() : nullptr;
    // Nothing to do when the view has no focus proxy yet or the proxy is already watched.
    if (proxy == nullptr || proxy == m_inputWatched)
        return;
    // Only one widget is watched at a time, so the filter is removed from the old one.
    if (m_inputWatched)
        m_inputWatched->removeEventFilter(this);
    m_inputWatched = proxy;
    proxy->installEventFilter(this);
}

bool SiteBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_inputWatched && m_page) {
        switch (event->type()) {
        // Clicks, touch ends and Return, Enter or Space presses count as user input; onDownload
        // accepts a torrent download only after recent input.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::TouchEnd:
            m_page->noteUserInput();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
                m_page->noteUserInput();
            break;
        }
        default:
            break;
        }
    }
    // Events are never consumed.
    return QWidget::eventFilter(watched, event);
}

void SiteBrowser::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show refreshes the input watch and makes this view the host's shown view.
    watchInput();
    m_host.setShownView(m_view);
}

void SiteBrowser::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
}

} // namespace hl
