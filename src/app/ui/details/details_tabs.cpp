/*
 * Lists the details panel's tabs in display order; each pairs a title, whether it needs one
 * torrent's details, and a factory that builds a parentless page from a DetailsPageContext.
 */
#include "app/ui/details/details_page.h"

#include "app/ui/details/files_tab.h"
#include "app/ui/details/general_tab.h"
#include "app/ui/details/network_tab.h"
#include "app/ui/details/peers_tab.h"
#include "app/ui/details/pieces_tab.h"
#include "app/ui/details/speed_tab.h"
#include "app/ui/details/trackers_tab.h"

namespace hl {

namespace {

template <class Page>
DetailsTab tab(const char* title, bool needsDetails = true)
{
    return {QString::fromUtf8(title), needsDetails,
            [](DetailsPageContext context) -> DetailsPage* { return new Page(std::move(context)); }};
}

} // namespace

QList<DetailsTab> detailsTabs()
{
    return {
        tab<GeneralTab>("General"),
        tab<TrackersTab>("Trackers"),
        tab<PeersTab>("Peers"),
        tab<PiecesTab>("Pieces"),
        tab<FilesTab>("Files"),
        tab<SpeedTab>("Speed", false),
        tab<NetworkTab>("Network"),
    };
}

} // namespace hl
