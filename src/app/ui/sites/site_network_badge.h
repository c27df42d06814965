#pragma once

#include "app/ui/icons/icons.h"
#include "app/ui/ui_context.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

namespace hl {

class SiteNetwork;

// A small chip telling how the in-app browser reaches the sites: "Direct"
// under a globe, the parts of the route under a green shield, or a warning
// shield in the error colour while the route has a problem. The tooltip
// describes the route; a click opens the preferences at the torrent-sites
// page. Follows the site network's notifications.
class SiteNetworkBadge : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 26;
    // Green, shade 600.
    static inline const QColor kRoutedColor{0x43, 0xA0, 0x47};

    SiteNetworkBadge(UiContext context, SiteNetwork* network, QWidget* parent = nullptr);

    Icon lineIcon() const { return m_icon; }
    // The colour of the icon and the text; the background is this at 10 %.
    QColor badgeColor() const;
    // The description, the error when there is one, and where to change it,
    // a blank line apart.
    static QString tooltipText(const QString& description, const QString& error);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Look { direct, routed, failing };
    void rebuild();

    UiContext m_context;
    QPointer<SiteNetwork> m_network;
    Look m_look = Look::direct;
    Icon m_icon = Icon::globe;
};

} // namespace hl
