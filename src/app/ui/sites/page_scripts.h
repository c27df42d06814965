#pragma once

#include <QString>
#include <QStringList>

namespace hl::page_scripts {

// Lists the page's magnet and .torrent links as a JSON text of
// [url, text, group] lists (see page_links::decodeScan). Its output is capped
// in count and size.
QString scan();

// Highlights the row of the page that holds these links and scrolls it into
// view; no links clears the highlight. Answers "ok", "none" or "cleared".
QString highlight(const QStringList& urls);

// Where a link sits on the page, in view coordinates: [x, y] of its centre,
// or null. For tests and for keyboard help.
QString linkCentre(const QString& url);

} // namespace hl::page_scripts
