#pragma once

#include "app/ui/details/details_page.h"

#include <cstdint>

namespace hl {

class SpeedGraph;

// The speed graph of the selected torrent, or of the whole session while no
// single torrent's details are shown.
class SpeedTab : public DetailsPage {
    Q_OBJECT
public:
    explicit SpeedTab(DetailsPageContext context, QWidget* parent = nullptr);

    void refresh(const TorrentDetails* details) override;

    const SpeedGraph* graph() const { return m_graph; }

    // How long the graph's full width lasts: one sample per poll.
    static std::int64_t windowSeconds(std::int64_t pollIntervalMs);

private:
    SpeedGraph* m_graph = nullptr;
};

} // namespace hl
