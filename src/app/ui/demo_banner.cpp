/*
 * A word-wrapped label that shows the fixed demo-mode notice in tooltip colours.
 */
#include "app/ui/demo_banner.h"

#include "app/ui/fonts.h"

namespace hl {

// Static text() lets the constructor pass the notice to the QLabel base before the object is
// built.
DemoBanner::DemoBanner(QWidget* parent) : QLabel(text(), parent)
{
    setObjectName(QStringLiteral("demoBanner"));
    setWordWrap(true);
    setContentsMargins(12, 6, 12, 6);
    QFont f = font();
    f.setPointSizeF(fonts::points(12));
    setFont(f);
    setAutoFillBackground(true);
    // Autofill with the tooltip roles sets the strip off from the window background.
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
}

QString DemoBanner::text()
{
    return QStringLiteral(
        "Demo mode: the native libtorrent engine is not part of this build, so torrents are simulated. "
        "Build Harborline with its engine plug-in (see README) for real transfers.");
}

} // namespace hl
