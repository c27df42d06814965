#pragma once

#include "app/ui/details/details_page.h"

namespace hl {

class PeerMapView;

// Where the torrent's peers are: the peer map of its details. The panel
// makes a new page, and so a new map, for each torrent.
class NetworkTab : public DetailsPage {
    Q_OBJECT
public:
    explicit NetworkTab(DetailsPageContext context, QWidget* parent = nullptr);

    void refresh(const TorrentDetails* details) override;

    PeerMapView* map() const { return m_map; }

private:
    PeerMapView* m_map = nullptr;
};

} // namespace hl
