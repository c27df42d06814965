#pragma once

#include "app/ui/ui_context.h"
#include "models/site_models.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace hl {

class FilterChip;
class DetailsElidedText;
class FilledButton;
class SiteCard;
class SiteNetwork;
class SiteNetworkBadge;
class SitesController;

// The catalogue of torrent sites: a bar with the network badge and the
// commands to open any address or add a site, chips to filter by category
// and the sites as a grid of cards. Opening a site tells the controller and
// emits siteOpened(); the owner shows the browser. Rebuilds when the
// controller notifies.
class SitesView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 44;
    static constexpr int kCardSpacing = 10;

    // `network` may be null (no badge).
    SitesView(UiContext context, SitesController& sites, SiteNetwork* network, QWidget* parent = nullptr);

    // The category shown, none for all; kept for the rest of the run.
    static std::optional<SiteCategory> categoryFilter();
    void setCategoryFilter(std::optional<SiteCategory> category);

    // Tells the controller the site is open and emits siteOpened().
    void openSite(const TorrentSite& site);

    QLabel* titleLabel() const { return m_title; }
    DetailsElidedText* hintText() const { return m_hint; }
    SiteNetworkBadge* networkBadge() const { return m_badge; }
    QPushButton* openUrlButton() const { return m_openUrl; }
    FilledButton* addSiteButton() const { return m_addSite; }
    // "All" first, then one per category in display order.
    const QList<FilterChip*>& chips() const { return m_chips; }
    FilterChip* chipFor(std::optional<SiteCategory> category) const;
    const QList<SiteCard*>& cards() const { return m_cards; }
    QLabel* emptyLabel() const { return m_empty; }

    static QString hint();
    static QString noCustomSitesText();
    static QString emptyCategoryText();

signals:
    void siteOpened(TorrentSite site);

private:
    // What the cards are made from; the same again keeps them.
    struct CardSource {
        TorrentSite site;
        bool userSite = false;
        int previewVersion = 0;
        bool hasPreview = false;
        bool operator==(const CardSource&) const = default;
    };

    void rebuild();
    void updateChips();
    void rebuildCards();
    void showOpenUrl();
    void showAddSite();
    void editSite(const TorrentSite& site);
    void removeSite(const QString& id);
    void updateIcons();
    void changeEvent(QEvent* event) override;

    UiContext m_context;
    QPointer<SitesController> m_sites;
    QLabel* m_icon;
    QLabel* m_title;
    DetailsElidedText* m_hint;
    SiteNetworkBadge* m_badge;
    QPushButton* m_openUrl;
    FilledButton* m_addSite;
    QWidget* m_chipRow;
    QList<FilterChip*> m_chips;
    QScrollArea* m_scroll;
    QWidget* m_grid;
    QLabel* m_empty;
    QList<SiteCard*> m_cards;
    QList<CardSource> m_shown;
    bool m_cardsShown = false;
};

} // namespace hl
