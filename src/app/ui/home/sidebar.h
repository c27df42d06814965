#pragma once

#include "app/ui/home/main_view.h"
#include "app/ui/icons/icons.h"
#include "app/ui/ui_context.h"
#include "models/torrent_types.h"

#include <QMap>
#include <QScrollArea>

class QLabel;
class QVBoxLayout;

namespace hl {

class SidebarItem;

// The column left of the main view: torrent categories with counts, the
// labels in use, and (once feeds exist) the providers.
class Sidebar : public QScrollArea {
    Q_OBJECT
public:
    explicit Sidebar(UiContext context, QWidget* parent = nullptr);

    void setMainView(const MainView& view);
    void refresh();

    SidebarItem* categoryItem(TorrentCategory category) const { return m_categories.value(category); }
    SidebarItem* labelItem(const QString& label) const { return m_labels.value(label); }
    QList<QString> shownLabels() const { return m_labels.keys(); }
    bool isLabelSectionShown() const;
    // The providers section's fixed items by view kind, and the item of each
    // followed and enabled provider; null without an aggregator.
    SidebarItem* providersItem(ViewKind kind) const { return m_providerViews.value(kind); }
    SidebarItem* allFeedsItem() const { return m_allFeeds; }
    SidebarItem* providerItem(const QString& id) const { return m_providerItems.value(id); }
    QList<QString> shownProviders() const { return m_providerOrder; }

signals:
    void viewRequested(const hl::MainView& view);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* addHeader(const QString& title, int index);
    void rebuildLabels(const QList<QString>& labels);
    void buildProvidersSection();
    void refreshProviders();
    SidebarItem* addViewItem(Icon icon, const QString& text, const MainView& view);

    UiContext m_context;
    MainView m_view;
    QWidget* m_column;
    QVBoxLayout* m_layout;
    QMap<TorrentCategory, SidebarItem*> m_categories;
    QLabel* m_labelHeader = nullptr;
    QMap<QString, SidebarItem*> m_labels;
    QList<QString> m_labelOrder;
    QMap<ViewKind, SidebarItem*> m_providerViews;
    SidebarItem* m_allFeeds = nullptr;
    QMap<QString, SidebarItem*> m_providerItems;
    QList<QString> m_providerOrder; // ids, in the aggregator's order
    QList<QString> m_providerNames;
};

QString categoryTitle(TorrentCategory category);

} // namespace hl
