#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

namespace hl {

// Where the engine plug-in's desktop services meet the app's web views:
// the app registers its host at start, the plug-in answers "setWebProxy" and
// "snapshotWebView" through it. Used on the GUI thread only.
class WebViewHost {
public:
    virtual ~WebViewHost() = default;
    // Points every web view at an HTTP proxy (no host: none). Answers false
    // when the web views cannot take it (their engine already runs with
    // another proxy).
    virtual bool setProxy(std::optional<QString> host, std::int64_t port) = 0;
    // A PNG of the web view being shown, `width` pixels wide; none when no
    // web view is shown.
    virtual QCoro::Task<std::optional<QByteArray>> snapshot(std::int64_t width) = 0;
};

namespace web_view_host {

// The registered host, or null. The host outlives its registration.
WebViewHost* current();
void set(WebViewHost* host);

} // namespace web_view_host

} // namespace hl
