/*
 * Keeps the registered WebViewHost in one file-level pointer, replaced by set and read by current.
 */
#include "services/web_view_host.h"

namespace hl::web_view_host {

namespace {
WebViewHost* g_host = nullptr;
}

WebViewHost* current()
{
    return g_host;
}

void set(WebViewHost* host)
{
    g_host = host;
}

} // namespace hl::web_view_host
