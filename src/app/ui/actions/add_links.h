#pragma once

#include "state/torrent_controller.h"

#include <QString>

namespace hl {

// Where text to add a torrent from came from. Only what the user typed or
// pasted may name a file on this machine; text from anywhere else may only
// be a magnet link or a web address.
enum class AddOrigin {
    typed,    // typed or pasted by the user
    system,   // handed over by the operating system (a magnet link it opened)
    pageLink, // a link found on a web page
    feedItem, // an item of a feed or a search
};

namespace add_links {

// "magnet:" in any case.
bool isMagnet(const QString& text);
// "http://" or "https://" in any case.
bool isWebAddress(const QString& text);
// What text from outside may be: a magnet link or a web address (trimmed).
bool isLink(const QString& text);
// Whether text of that origin may be added: a link, or anything the user typed.
bool isAllowed(const QString& text, AddOrigin origin);
// The trimmed text with a magnet scheme in lower case, as the engine reads it.
QString normalised(const QString& text);
// How the controller is to treat the text.
UriOrigin uriOrigin(AddOrigin origin);

} // namespace add_links

} // namespace hl
