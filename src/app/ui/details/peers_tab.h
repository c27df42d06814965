#pragma once

#include "app/ui/details/details_page.h"
#include "app/ui/widgets/dense_table.h"

namespace hl {

// The torrent's connected peers, fastest senders first. Selection is local
// to the tab and has no actions.
class PeersTab : public DetailsPage {
    Q_OBJECT
public:
    explicit PeersTab(DetailsPageContext context, QWidget* parent = nullptr);

    void refresh(const TorrentDetails* details) override;

    DenseTable<PeerEntry>* table() const { return m_table; }

    static QList<TableCol<PeerEntry>> columns();

private:
    DenseTable<PeerEntry>* m_table = nullptr;
};

} // namespace hl
