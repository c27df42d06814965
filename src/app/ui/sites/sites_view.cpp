/*
 * The catalogue page of torrent sites. It has a header bar with the title, hint, network badge and
 * the Open URL and Add site buttons, then a row of category filter chips, then a scrolling grid of
 * site cards. rebuild runs at construction and on each controller change; it refreshes the chip
 * counts and rebuilds the cards for the current filter. The filter is a function-level static, so
 * every SitesView shares it and it survives leaving the page. Opening, editing, adding and
 * removing go through the SitesController. The dialogs run as detached coroutines that check the
 * view or controller again after they resume.
 */
#include "app/ui/sites/sites_view.h"

#include "app/ui/details/details_elided_text.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/flow_layout.h"
#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/feeds/header_bar.h"
#include "app/ui/fonts.h"
#include "app/ui/icons/icons.h"
#include "app/ui/sites/card_grid_layout.h"
#include "app/ui/widgets/filter_chip.h"
#include "app/ui/sites/site_card.h"
#include "app/ui/sites/site_dialogs.h"
#include "app/ui/sites/site_network_badge.h"
#include "app/ui/theme.h"
#include "state/error_text.h"
#include "state/sites_controller.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace hl {

namespace {

constexpr int kTitleIconSize = 18;
constexpr int kMargin = 10;

// The filter outlives the view: leaving the page and coming back keeps it.
std::optional<SiteCategory>& filterOfRun()
{
    static std::optional<SiteCategory> filter;
    return filter;
}

} // namespace

// Also used as the hint's tooltip, so the full text can still be read when the header elides it.
QString SitesView::hint()
{
    return tr("Open a site to browse it here; torrent and magnet links on the page are listed on the right.");
}

QString SitesView::noCustomSitesText()
{
    return tr("No sites added yet — use \"Add site\" to save any URL.");
}

QString SitesView::emptyCategoryText()
{
    return tr("No sites in this category");
}

// Static, because the filter it reads is shared rather than kept per view.
std::optional<SiteCategory> SitesView::categoryFilter()
{
    return filterOfRun();
}

SitesView::SitesView(UiContext context, SitesController& sites, SiteNetwork* network, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_sites(&sites)
{
    setObjectName(QStringLiteral("sitesView"));
    // This view becomes the context's screen, and the badge and the dialogs receive this context.
    m_context.screen = this;

    auto* bar = new HeaderBar(kBarHeight, this);
    bar->setObjectName(QStringLiteral("sitesBar"));
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    bar->rows()->addLayout(row);

    m_icon = new QLabel(bar);
    m_icon->setObjectName(QStringLiteral("sitesIcon"));
    m_icon->setFixedSize(kTitleIconSize, kTitleIconSize);
    row->addWidget(m_icon);
    row->addSpacing(2);

    m_title = new QLabel(tr("Torrent sites"), bar);
    m_title->setObjectName(QStringLiteral("sitesTitle"));
    m_title->setFont(fonts::sized(14, QFont::DemiBold));
    row->addWidget(m_title);
    row->addSpacing(8);

    m_hint = new DetailsElidedText(bar);
    m_hint->setObjectName(QStringLiteral("sitesHint"));
    m_hint->setFont(fonts::sized(11.5));
    m_hint->setText(hint());
    m_hint->setToolTip(hint());
    row->addWidget(m_hint, 1);
    row->addSpacing(8);

    m_badge = new SiteNetworkBadge(m_context, network, bar);
    row->addWidget(m_badge);
    row->addSpacing(4);

    m_openUrl = FormDialog::textButton(tr("Open URL"), bar);
    m_openUrl->setObjectName(QStringLiteral("openUrlButton"));
    connect(m_openUrl, &QPushButton::clicked, this, &SitesView::showOpenUrl);
    row->addWidget(m_openUrl);

    m_addSite = new FilledButton(Icon::plus, tr("Add site"), bar);
    m_addSite->setObjectName(QStringLiteral("addSiteButton"));
    connect(m_addSite, &QPushButton::clicked, this, &SitesView::showAddSite);
    row->addWidget(m_addSite);

    m_chipRow = new QWidget(this);
    m_chipRow->setObjectName(QStringLiteral("sitesChips"));
    auto* chipLayout = new FlowLayout(6, 6, m_chipRow);
    chipLayout->setContentsMargins(kMargin, kMargin, kMargin, 0);
    // The list starts with nullopt for "All", then each category in site_category::all order. So
    // chip 0 is All and category i is chip i + 1; chipFor and updateChips rely on this order.
    QList<std::optional<SiteCategory>> filters{std::nullopt};
    for (const SiteCategory category : site_category::all())
        filters.append(category);
    for (const std::optional<SiteCategory>& filter : filters) {
        auto* chip = new FilterChip(filter ? std::optional<Icon>(siteCategoryIcon(*filter)) : std::nullopt,
                                      QString(), m_chipRow);
        chip->setObjectName(QStringLiteral("chip-") + (filter ? site_category::name(*filter) : QStringLiteral("all")));
        connect(chip, &QAbstractButton::clicked, this, [this, filter] { setCategoryFilter(filter); });
        chipLayout->addWidget(chip);
        m_chips.append(chip);
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sitesScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    auto* page = new QWidget(m_scroll);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    pageLayout->setSpacing(0);
    m_grid = new QWidget(page);
    m_grid->setObjectName(QStringLiteral("sitesGrid"));
    // Giving the layout m_grid as parent installs it as the grid's layout, which rebuildCards
    // later reaches through m_grid->layout().
    new CardGridLayout(SiteCard::kMaxWidth, SiteCard::kHeight, kCardSpacing, m_grid);
    pageLayout->addWidget(m_grid);
    m_empty = new QLabel(page);
    m_empty->setObjectName(QStringLiteral("sitesEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->setContentsMargins(0, 40, 0, 40);
    pageLayout->addWidget(m_empty);
    // The stretch keeps the grid and the empty label at the top when a few cards don't fill the
    // page.
    pageLayout->addStretch(1);
    m_scroll->setWidget(page);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_chipRow);
    layout->addWidget(m_scroll, 1);

    connect(&sites, &SitesController::changed, this, &SitesView::rebuild);
    updateIcons();
    rebuild();
}

void SitesView::setCategoryFilter(std::optional<SiteCategory> category)
{
    filterOfRun() = category;
    rebuild();
}

FilterChip* SitesView::chipFor(std::optional<SiteCategory> category) const
{
    // Example: the third category has indexOf 2 and gets chip 3. A category not in the list gives
    // indexOf −1 and so chip 0. m_chips.value answers null for an index past the end.
    const qsizetype index = category ? site_category::all().indexOf(*category) + 1 : 0;
    return m_chips.value(index);
}

void SitesView::openSite(const TorrentSite& site)
{
    // siteOpened is emitted even when the controller is gone.
    if (m_sites)
        m_sites->open(site);
    emit siteOpened(site);
}

void SitesView::rebuild()
{
    updateChips();
    rebuildCards();
}

void SitesView::updateChips()
{
    const SitesController* sites = m_sites.data();
    const std::optional<SiteCategory> filter = categoryFilter();
    // With no controller every count is 0; otherwise "All" counts every site and each chip counts
    // its own category, e.g. "All (12)".
    const qsizetype all = sites ? sites->all().size() : 0;
    m_chips[0]->setText(tr("All (%1)").arg(all));
    m_chips[0]->setChecked(!filter);
    const QList<SiteCategory> categories = site_category::all();
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const SiteCategory category = categories[i];
        const qsizetype count = sites ? sites->inCategory(category).size() : 0;
        FilterChip* chip = m_chips[i + 1];
        chip->setText(tr("%1 (%2)").arg(site_category::label(category)).arg(count));
        // Comparing the optional with a category is false when the filter is nullopt, so with no
        // filter only the All chip is checked.
        chip->setChecked(filter == category);
    }
    for (FilterChip* chip : std::as_const(m_chips)) {
        chip->setAccessibleName(chip->text());
        // The text length changes with the counts, so each chip's size hint is refreshed.
        chip->updateGeometry();
    }
}

void SitesView::rebuildCards()
{
    const SitesController* sites = m_sites.data();
    const std::optional<SiteCategory> filter = categoryFilter();
    QList<CardSource> wanted;
    if (sites) {
        // The optional filter is passed on as it is, nullopt included.
        for (const TorrentSite& site : sites->inCategory(filter))
            wanted.append({site, sites->isCustom(site), sites->previewVersion(site.id), sites->hasPreview(site.id)});
    }
    // The empty message is set on every pass but shows only when no cards match; the custom
    // category gets the "Add site" hint.
    m_empty->setText(filter == SiteCategory::custom ? noCustomSitesText() : emptyCategoryText());
    m_empty->setVisible(wanted.isEmpty());
    m_grid->setVisible(!wanted.isEmpty());
    // Equal sources keep the existing cards; m_cardsShown stops the very first pass from being
    // skipped.
    if (m_cardsShown && wanted == m_shown)
        return;
    m_cardsShown = true;
    m_shown = wanted;

    // A card may be the one whose menu or click started this change: it goes
    // once the event has been handled.
    for (SiteCard* card : std::as_const(m_cards)) {
        m_grid->layout()->removeWidget(card);
        // Hidden at once, so the card leaves the view now even though its deletion waits for the
        // event loop.
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    for (const CardSource& source : std::as_const(wanted)) {
        // The preview file is looked up only when the source says a preview exists; otherwise the
        // card gets an empty path.
        const QString previewFile = source.hasPreview && sites ? sites->previewFile(source.site.id) : QString();
        auto* card = new SiteCard(source.site, source.userSite, previewFile, source.previewVersion, m_grid);
        // The lambdas capture their own copy of the site, so they do not point into `wanted`,
        // which ends with this call.
        const TorrentSite site = source.site;
        connect(card, &SiteCard::activated, this, [this, site] { openSite(site); });
        connect(card, &SiteCard::editRequested, this, [this, site] { editSite(site); });
        // Removal needs only the id, so only the id is captured.
        connect(card, &SiteCard::removeRequested, this, [this, id = site.id] { removeSite(id); });
        m_grid->layout()->addWidget(card);
        m_cards.append(card);
    }
}

void SitesView::showOpenUrl()
{
    QPointer<SitesView> self(this);
    // The coroutine takes the view pointer and the context as parameters, so copies of both live
    // in its frame across the await. The view is checked before use, since it may have been
    // destroyed by then.
    detach([](QPointer<SitesView> view, UiContext context) -> QCoro::Task<void> {
        const std::optional<TorrentSite> site = co_await showOpenUrlDialog(std::move(context));
        if (site && view)
            view->openSite(*site);
    }(self, m_context));
}

void SitesView::showAddSite()
{
    if (!m_sites)
        return;
    // showSiteDialog guards the controller itself; the stored site it answers is not used here.
    detach([](UiContext context, SitesController* sites) -> QCoro::Task<void> {
        co_await showSiteDialog(std::move(context), sites, std::nullopt);
    }(m_context, m_sites.data()));
}

void SitesView::editSite(const TorrentSite& site)
{
    if (!m_sites)
        return;
    detach([](UiContext context, SitesController* sites, TorrentSite existing) -> QCoro::Task<void> {
        co_await showSiteDialog(std::move(context), sites, std::move(existing));
    }(m_context, m_sites.data(), site));
}

void SitesView::removeSite(const QString& id)
{
    // The controller's removal task runs detached; this view does not wait for it.
    if (m_sites)
        detach(m_sites->remove(id));
}

void SitesView::updateIcons()
{
    m_icon->setPixmap(makeIcon(Icon::explore, primaryColor(palette())).pixmap(kTitleIconSize));
    m_hint->setTextColor(secondaryText(palette()));
}

void SitesView::changeEvent(QEvent* event)
{
    // The title icon and the hint colour come from the palette, so both are redone when it
    // changes.
    if (event->type() == QEvent::PaletteChange)
        updateIcons();
    QWidget::changeEvent(event);
}

} // namespace hl
