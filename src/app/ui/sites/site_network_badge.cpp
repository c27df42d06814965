/*
 * A clickable chip that shows how the site browser reaches the network. rebuild runs at
 * construction and on each SiteNetwork change signal. It picks a look and an icon and sets the
 * text, accessible name and tooltip. badgeColor maps the look to a colour that sizeHint and
 * paintEvent then use. A click detaches the site-network settings action with the stored context.
 */
#include "app/ui/sites/site_network_badge.h"

#include "app/ui/actions/hl_actions.h"
#include "app/ui/fonts.h"
#include "app/ui/theme.h"
#include "net/site_network.h"
#include "state/error_text.h"

#include <QPainter>
#include <QPainterPath>

namespace hl {

namespace {
constexpr int kPadding = 10;
constexpr int kIconSize = 14;
constexpr int kIconGap = 5;
} // namespace

SiteNetworkBadge::SiteNetworkBadge(UiContext context, SiteNetwork* network, QWidget* parent)
    : QAbstractButton(parent), m_context(std::move(context)), m_network(network)
{
    setObjectName(QStringLiteral("siteNetworkBadge"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(fonts::sized(11.5, QFont::Medium));
    setFixedHeight(kHeight);
    // Without a network nothing is connected, and rebuild keeps the badge hidden.
    if (network)
        connect(network, &SiteNetwork::changed, this, &SiteNetworkBadge::rebuild);
    connect(this, &QAbstractButton::clicked, this, [this] { detach(HlActions::siteNetworkSettings(m_context)); });
    rebuild();
}

QString SiteNetworkBadge::tooltipText(const QString& description, const QString& error)
{
    QStringList lines{description};
    // Each later part starts with its own newline, so joining with '\n' leaves a blank line
    // between parts, e.g. "Route\n\nError\n\nClick to change…".
    if (!error.isEmpty())
        lines.append(QLatin1Char('\n') + error);
    lines.append(QLatin1Char('\n') + tr("Click to change in Preferences ▸ Torrent Sites"));
    return lines.join(QLatin1Char('\n'));
}

void SiteNetworkBadge::rebuild()
{
    const SiteNetwork* network = m_network.data();
    setVisible(network != nullptr);
    if (!network)
        return;
    // An error takes precedence: a route that is off but failing still shows the warning shield.
    if (!network->error().isEmpty()) {
        m_look = Look::failing;
        m_icon = Icon::shieldWarning;
    } else if (network->config().isOff()) {
        m_look = Look::direct;
        m_icon = Icon::globe;
    } else {
        m_look = Look::routed;
        m_icon = Icon::shield;
    }
    setText(network->label());
    setAccessibleName(network->label());
    setToolTip(tooltipText(network->description(), network->error()));
    updateGeometry();
    update();
}

QColor SiteNetworkBadge::badgeColor() const
{
    switch (m_look) {
    case Look::failing:
        return HlColors::error;
    case Look::routed:
        return kRoutedColor;
    case Look::direct:
        break;
    }
    // The direct look uses the palette's secondary text colour, so it follows theme changes at the
    // next paint.
    return secondaryText(palette());
}

QSize SiteNetworkBadge::sizeHint() const
{
    // Padding on both sides plus the icon and the gap: 10·2 + 14 + 5 = 39 pixels on top of the
    // text's advance.
    return {kPadding * 2 + kIconSize + kIconGap + fontMetrics().horizontalAdvance(text()), kHeight};
}

void SiteNetworkBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = badgeColor();
    QPainterPath shape;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, withOpacity(colour, 0.10));
    // The outline is drawn only while the badge has keyboard focus; the 10 % fill is drawn always.
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(colour, 0.6), 1.5));
        painter.drawPath(shape);
    }
    // The icon is centred vertically: at the fixed height of 26, its top is (26 − 14) / 2 = 6.
    paintIcon(painter, QRectF(kPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize), m_icon, colour);
    // The text starts after the padding, the icon and the gap: 10 + 14 + 5 = 29.
    const int x = kPadding + kIconSize + kIconGap;
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x - kPadding + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace hl
