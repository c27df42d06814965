#pragma once

#include <QIcon>

namespace hl::desktop {

// The application's icon: from the icon theme when installed, else the
// installed SVG, else a drawn stand-in so the tray is never blank.
QIcon harborlineIcon();

} // namespace hl::desktop
