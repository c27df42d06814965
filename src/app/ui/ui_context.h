#pragma once

#include <QPointer>
#include <QWidget>

namespace hl {

class AggregatorController;
class BlockingController;
class GeoIpService;
class RemoteControl;
class SettingsController;
class SiteNetwork;
class SitesController;
class TorrentController;

// What a screen hands to the app's commands: the controllers, and the screen
// itself so dialogs open over it and a command can tell whether its caller is
// still shown.
struct UiContext {
    TorrentController* torrents = nullptr;
    SettingsController* settings = nullptr;
    QPointer<QWidget> screen;
    // Null where the screens are built without feeds.
    AggregatorController* aggregator = nullptr;
    // Null where the screens are built without the site network.
    SiteNetwork* siteNetwork = nullptr;
    // Null where the screens are built without torrent sites.
    SitesController* sites = nullptr;
    // Null where the screens are built without geography.
    GeoIpService* geo = nullptr;
    BlockingController* blocking = nullptr;
    // Null where the screens are built without remote control.
    RemoteControl* remote = nullptr;

    QWidget* dialogParent() const { return screen ? screen->window() : nullptr; }
    bool isScreenShown() const { return screen && screen->isVisible(); }
};

} // namespace hl
