/*
 * Places the torrent list, the grip and the details panel by hand with setGeometry. This happens
 * on construction, on resize, on grip drags and when details are toggled. The panel's height is
 * m_storedHeight, clamped by panelHeightFor() to the current height.
 */
#include "app/ui/home/torrents_view.h"

#include "app/ui/details/details_panel.h"
#include "app/ui/home/splitter_grip.h"
#include "app/ui/torrent_list/torrent_list.h"
#include "state/torrent_controller.h"

#include <algorithm>

namespace hl {

TorrentsView::TorrentsView(UiContext context, QWidget* parent)
    : QWidget(parent),
      m_context(std::move(context)),
      m_list(new TorrentList(m_context, this)),
      m_grip(new SplitterGrip(Qt::Horizontal, this)),
      m_details(new DetailsPanel(m_context, this))
{
    setObjectName(QStringLiteral("torrentsView"));
    m_grip->setObjectName(QStringLiteral("detailsGrip"));
    // The new stored height starts from the shown, clamped height, so an overshoot past a limit
    // isn't carried into the next drag.
    connect(m_grip, &SplitterGrip::dragged, this, [this](int delta) {
        // Dragging up enlarges the panel.
        m_storedHeight = shownPanelHeight() - delta;
        relayout();
    });
    connect(m_context.torrents, &TorrentController::changed, this, [this] {
        // Relays out only when the panel's shown state disagrees with the controller, that is,
        // right after details were toggled.
        if (m_details->isHidden() == m_context.torrents->detailsVisible())
            relayout();
    });
    relayout();
}

int TorrentsView::panelHeightFor(int stored, int available)
{
    // The max keeps clamp's bounds ordered. With 200 available, upper is 120, so any stored height
    // gives 120; with 600, upper is 480, so 260 stays 260.
    const int upper = std::max(kMinPanel, available - kMinPanel);
    return std::clamp(stored, kMinPanel, upper);
}

int TorrentsView::shownPanelHeight() const
{
    return panelHeightFor(m_storedHeight, height());
}

void TorrentsView::resizeEvent(QResizeEvent*)
{
    relayout();
}

void TorrentsView::relayout()
{
    const bool detailsShown = m_context.torrents->detailsVisible();
    m_grip->setVisible(detailsShown);
    m_details->setVisible(detailsShown);
    if (!detailsShown) {
        m_list->setGeometry(0, 0, width(), height());
        return;
    }
    const int panel = shownPanelHeight();
    const int gripHeight = m_grip->height();
    // Example: 600 pixels high with a 260 panel and the 5-pixel grip puts the list at 0–335, the
    // grip at 335 and the panel at 340.
    const int listHeight = std::max(0, height() - panel - gripHeight);
    m_list->setGeometry(0, 0, width(), listHeight);
    m_grip->setGeometry(0, listHeight, width(), gripHeight);
    m_details->setGeometry(0, listHeight + gripHeight, width(), panel);
}

} // namespace hl
