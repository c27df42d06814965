#pragma once

#include "app/ui/details/details_page.h"
#include "app/ui/ui_context.h"
#include "utils/clock.h"

#include <QList>
#include <QPointer>
#include <QTabBar>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace hl {

// Everything about the one selected torrent, in tabs (General, Trackers,
// Peers, Pieces, Files, Speed, Network), below the torrent list. Shows the torrent
// controller's details record and rebuilds whenever the controller changes.
// Only the current tab's page exists; it is recreated when the tab or the
// torrent changes, so a page's local state (selection, sort) belongs to one
// torrent.
class DetailsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabBarHeight = 30;

    explicit DetailsPanel(UiContext context, QWidget* parent = nullptr);

    // Tests pin the time the texts are relative to.
    void setClock(Clock clock);

    QTabBar* tabBar() const { return m_tabs; }
    // Shows the tab with this title; false when there is none.
    bool showTab(const QString& title);
    // The current tab's page, or null while the empty state is shown.
    DetailsPage* currentPage() const { return m_page; }
    // The empty state's line while it is shown, else an empty text.
    QString emptyText() const;

    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showEmpty(const QString& text);
    void showPage(DetailsPage* page);

    UiContext m_context;
    Clock m_clock = systemClock();
    QList<DetailsTab> m_tabList;
    QTabBar* m_tabs = nullptr;
    QVBoxLayout* m_body = nullptr;
    QLabel* m_empty = nullptr;
    QPointer<DetailsPage> m_page;
    int m_pageTab = -1;
    bool m_stale = true;
};

} // namespace hl
