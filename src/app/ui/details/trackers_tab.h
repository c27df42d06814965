#pragma once

#include "app/ui/details/details_page.h"
#include "app/ui/widgets/dense_table.h"

namespace hl {

// The torrent's trackers and peer sources in engine order. Selection is
// local to the tab and has no actions.
class TrackersTab : public DetailsPage {
    Q_OBJECT
public:
    explicit TrackersTab(DetailsPageContext context, QWidget* parent = nullptr);

    void refresh(const TorrentDetails* details) override;

    DenseTable<TrackerEntry>* table() const { return m_table; }

    static QList<TableCol<TrackerEntry>> columns();

private:
    DenseTable<TrackerEntry>* m_table = nullptr;
};

} // namespace hl
