#pragma once

#include <QUrl>

namespace hl {

// Whether the URL's host names this machine or a private network: the
// localhost names, or an address literal (in any form the system's resolver
// accepts, "2130706433" and "0x7f.1" included) in a loopback, link-local,
// private, shared or unspecified range. Names that only resolve to such an
// address are not caught here.
bool namesLocalNetwork(const QUrl& url);

} // namespace hl
