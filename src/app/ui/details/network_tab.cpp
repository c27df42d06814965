/*
 * Fills the page with one peer map made for this page's torrent hash and hands it the peer list on
 * each refresh; a null refresh leaves the map's last peers in place.
 */
#include "app/ui/details/network_tab.h"

#include "app/ui/geo/peer_map_view.h"

#include <QVBoxLayout>

namespace hl {

NetworkTab::NetworkTab(DetailsPageContext context, QWidget* parent) : DetailsPage(std::move(context), parent)
{
    setObjectName(QStringLiteral("networkTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_map = new PeerMapView(this->context().ui, hash(), this);
    layout->addWidget(m_map);
}

void NetworkTab::refresh(const TorrentDetails* details)
{
    if (details != nullptr)
        m_map->setPeers(details->peers);
}

} // namespace hl
