#pragma once

#include "models/app_settings.h"

#include <QString>

namespace hl {

class GeoIpService;

namespace geo_setup {

// The location database Harborline ships: installed beside the program, or
// in the source tree for a build that is run where it was built. Empty
// when neither is there.
QString bundledDatabase();

// Points the service at the source, database and switch the settings name.
void apply(GeoIpService& geo, const AppSettings& settings);

} // namespace geo_setup

} // namespace hl
