/*
 * Turns the map mode and level choices into the translated words the user reads, each under the
 * WorldMap translation context.
 */
#include "app/ui/geo/world_map.h"

#include <QCoreApplication>

namespace hl {

QString mapModeLabel(MapMode mode)
{
    // Only Globe gets the 3D wording; any other mode, Flat included, gets the 2D wording. The
    // tooltip and the level label below follow the same pattern, with City against everything
    // else.
    return mode == MapMode::Globe ? QCoreApplication::translate("WorldMap", "3D")
                                  : QCoreApplication::translate("WorldMap", "2D");
}

QString mapModeToolTip(MapMode mode)
{
    return mode == MapMode::Globe ? QCoreApplication::translate("WorldMap", "Globe")
                                  : QCoreApplication::translate("WorldMap", "Flat map");
}

QString mapLevelLabel(MapLevel level)
{
    return level == MapLevel::City ? QCoreApplication::translate("WorldMap", "City")
                                   : QCoreApplication::translate("WorldMap", "Country");
}

} // namespace hl
