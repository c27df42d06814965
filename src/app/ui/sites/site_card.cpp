/*
 * Builds and paints the catalogue card for one site: a preview strip on top, drawn from a cached
 * picture or covered by a placeholder widget when there is none, and a laid-out info block below
 * with category badge, name, host, description and, for the user's own sites, an options menu. The
 * constructor reads the picture first, because the placeholder's visibility depends on it, then
 * builds the widgets, then applies colours, which needs those widgets to exist and runs again on
 * palette changes. paintEvent draws the rounded background, preview and border behind the child
 * widgets. The mouse and key handlers turn a completed left click, Return, Enter or Space into
 * activated().
 */
#include "app/ui/sites/site_card.h"

#include "app/ui/details/details_elided_text.h"
#include "app/ui/dialogs/elided_label.h"
#include "app/ui/fonts.h"
#include "app/ui/theme.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

namespace {

constexpr int kRadius = 12;
constexpr int kBadgeSize = 30;
constexpr int kBadgeIconSize = 16;
constexpr int kPlaceholderIconSize = 30;
constexpr int kPadding = 12;
// QPixmapCache is shared by the whole process, so this prefix keeps preview entries from colliding
// with other cached pixmaps.
const QString kCachePrefix = QStringLiteral("hl-site-preview:");

// Allocates the buffer in device pixels and then sets the ratio, so painting uses logical 30x30
// coordinates but stays sharp; at dpr 2 the buffer is 60x60. A faint circle in the colour is drawn
// first, then the icon in full colour on top.
QPixmap badgePixmap(Icon icon, const QColor& colour, qreal dpr)
{
    QPixmap pixmap(QSize(kBadgeSize, kBadgeSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colour, 0.14));
    painter.drawEllipse(QRectF(0, 0, kBadgeSize, kBadgeSize));
    // With sizes 30 and 16 the inset is 7 on each side, which centres the icon in the circle.
    const double inset = (kBadgeSize - kBadgeIconSize) / 2.0;
    paintIcon(painter, QRectF(inset, inset, kBadgeIconSize, kBadgeIconSize), icon, colour);
    return pixmap;
}

} // namespace

// custom, and any value outside the listed cases, falls through to the bookmark icon.
Icon siteCategoryIcon(SiteCategory category)
{
    switch (category) {
    case SiteCategory::generic:
        return Icon::globe;
    case SiteCategory::gamesSoftware:
        return Icon::gameController;
    case SiteCategory::movies:
        return Icon::film;
    case SiteCategory::anime:
        return Icon::animation;
    case SiteCategory::custom:
        break;
    }
    return Icon::bookmark;
}

// Site "abc" at version 3 gives "abc#3"; bumping the version changes the key, so the stale cached
// pixmap is never found.
QString SiteCard::previewKey(const QString& id, int version)
{
    return id + QLatin1Char('#') + QString::number(version);
}

QString SiteCard::placeholderText()
{
    return tr("Preview appears after first visit");
}

// Checks the cache before touching the file, so a file is decoded only on a miss. A failed read
// returns a null pixmap and caches nothing, so the next card tries the file again.
QPixmap SiteCard::loadPreview(const QString& file, const QString& key)
{
    QPixmap picture;
    if (QPixmapCache::find(kCachePrefix + key, &picture))
        return picture;
    QImageReader reader(file);
    const QSize size = reader.size();
    // Only the width is bounded, because the height is passed through as it is: 1920x1080 is
    // scaled to 960x540. An invalid size skips scaling and leaves read() to report the failure.
    if (size.isValid() && size.width() > kMaxPictureWidth)
        reader.setScaledSize(size.scaled(kMaxPictureWidth, size.height(), Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    picture = QPixmap::fromImage(image);
    QPixmapCache::insert(kCachePrefix + key, picture);
    return picture;
}

SiteCard::SiteCard(TorrentSite site, bool userSite, const QString& previewFile, int previewVersion, QWidget* parent)
    : QWidget(parent), m_site(std::move(site))
{
    setObjectName(QStringLiteral("siteCard-") + m_site.id);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setToolTip(m_site.url);
    setAccessibleName(m_site.name);
    setMaximumWidth(kMaxWidth);
    setFixedHeight(kHeight);

    // An empty file name leaves m_picture null, so the placeholder is shown.
    if (!previewFile.isEmpty())
        m_picture = loadPreview(previewFile, previewKey(m_site.id, previewVersion));
    // Order matters: the placeholder reads m_picture, and applyColours sets pixmaps and palettes
    // on widgets created by both build calls.
    buildPlaceholder();
    buildInfo(userSite);
    applyColours();
}

// The placeholder is positioned by hand over the preview strip rather than placed in the layout;
// resizeEvent keeps its width matched to the card.
void SiteCard::buildPlaceholder()
{
    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QStringLiteral("previewPlaceholder"));
    auto* column = new QVBoxLayout(m_placeholder);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(6);
    column->addStretch(1);
    m_placeholderIcon = new QLabel(m_placeholder);
    m_placeholderIcon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_placeholderIcon);
    m_placeholderText = new QLabel(placeholderText(), m_placeholder);
    m_placeholderText->setObjectName(QStringLiteral("previewPlaceholderText"));
    m_placeholderText->setAlignment(Qt::AlignCenter);
    m_placeholderText->setFont(fonts::sized(11.5));
    column->addWidget(m_placeholderText);
    column->addStretch(1);
    // width() may not be final yet at construction; resizeEvent corrects the geometry later.
    m_placeholder->setGeometry(0, 0, width(), kPreviewHeight);
    m_placeholder->setVisible(m_picture.isNull());
}

void SiteCard::buildInfo(bool userSite)
{
    auto* layout = new QVBoxLayout(this);
    // The top margin pushes the info block below the strip: 124 for the preview, 1 for the divider
    // and 10 of gap gives 135.
    layout->setContentsMargins(kPadding, kPreviewHeight + 1 + 10, 6, 10);
    layout->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    layout->addLayout(row);
    layout->addStretch(1);

    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("categoryBadge"));
    m_badge->setFixedSize(kBadgeSize, kBadgeSize);
    m_badge->setToolTip(site_category::label(m_site.category));
    row->addWidget(m_badge, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    row->addLayout(texts, 1);

    m_name = new ElidedLabel(1, this);
    m_name->setObjectName(QStringLiteral("siteName"));
    m_name->setFont(fonts::sized(14, QFont::DemiBold));
    m_name->setText(m_site.name);
    texts->addWidget(m_name);

    m_host = new DetailsElidedText(this);
    m_host->setObjectName(QStringLiteral("siteHost"));
    m_host->setFont(fonts::sized(12));
    m_host->setText(m_site.host());
    texts->addWidget(m_host);
    texts->addSpacing(2);

    m_description = new ElidedLabel(2, this);
    m_description->setObjectName(QStringLiteral("siteDescription"));
    m_description->setFont(fonts::sized(12));
    // Falls back to the category label when the site has no description, so the second line is
    // never blank.
    m_description->setText(m_site.description.isEmpty() ? site_category::label(m_site.category) : m_site.description);
    texts->addWidget(m_description);
    texts->addStretch(1);

    // Built-in sites skip this block, so m_options, m_menu, m_edit and m_remove stay null;
    // applyColours checks each one before use.
    if (userSite) {
        m_options = new QToolButton(this);
        m_options->setObjectName(QStringLiteral("siteOptions"));
        m_options->setToolTip(tr("Site options"));
        m_options->setAccessibleName(m_options->toolTip());
        m_options->setAutoRaise(true);
        m_options->setIconSize(QSize(18, 18));
        m_options->setFixedSize(30, 30);
        m_options->setPopupMode(QToolButton::InstantPopup);
        // Restores the arrow cursor over the button, overriding the card's pointing hand.
        m_options->setCursor(Qt::ArrowCursor);
        m_menu = new QMenu(m_options);
        m_edit = m_menu->addAction(tr("Edit"));
        m_remove = m_menu->addAction(tr("Remove"));
        connect(m_edit, &QAction::triggered, this, &SiteCard::editRequested);
        connect(m_remove, &QAction::triggered, this, &SiteCard::removeRequested);
        m_options->setMenu(m_menu);
        row->addWidget(m_options, 0, Qt::AlignTop);
    }
}

// The badge pixmap is baked with the device pixel ratio at the time of the call, and the colours
// come from the current palette, so this runs again on every palette change.
void SiteCard::applyColours()
{
    const QPalette& pal = palette();
    const QColor primary = primaryColor(pal);
    const QColor secondary = secondaryText(pal);
    const qreal dpr = devicePixelRatioF();
    m_badge->setPixmap(badgePixmap(siteCategoryIcon(m_site.category), primary, dpr));
    m_placeholderIcon->setPixmap(
        makeIcon(siteCategoryIcon(m_site.category), withOpacity(secondary, 0.7)).pixmap(kPlaceholderIconSize));
    QPalette muted = m_placeholderText->palette();
    muted.setColor(QPalette::WindowText, secondary);
    m_placeholderText->setPalette(muted);
    m_description->setPalette(muted);
    m_host->setTextColor(primary);
    if (m_edit)
        m_edit->setIcon(makeIcon(Icon::edit));
    if (m_remove)
        m_remove->setIcon(makeIcon(Icon::remove, HlColors::error));
    if (m_options)
        m_options->setIcon(makeIcon(Icon::more, secondary));
}

void SiteCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_placeholder->setGeometry(0, 0, width(), kPreviewHeight);
}

// The border colour and width depend on hasFocus(), so gaining or losing focus needs a repaint.
void SiteCard::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void SiteCard::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void SiteCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    // The half-pixel inset puts a 1 px stroke on pixel centres inside the widget, so the outline
    // is neither blurred nor cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius, kRadius);
    painter.fillPath(shape, surfaceContainerLow(pal));

    const QRectF top(0, 0, width(), kPreviewHeight);
    painter.save();
    // Clipping to the rounded shape gives the preview and its fill the card's rounded top corners.
    painter.setClipPath(shape);
    if (m_picture.isNull()) {
        painter.fillRect(top, surfaceContainer(pal));
    } else {
        // Fills the width and shows the top of the page, as a browser would.
        const QSizeF source = m_picture.deviceIndependentSize();
        // Cover scaling takes the larger ratio: a 960x540 picture in a 320x124 strip gives ratios
        // 0.333 and 0.230, so the scale is 0.333, the target is 320x180, and the bottom 56 px are
        // clipped away.
        const double scale = std::max(top.width() / source.width(), top.height() / source.height());
        const QRectF target(0, 0, source.width() * scale, source.height() * scale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(top, Qt::IntersectClip);
        // The source rectangle is given in device pixels, so the whole pixmap is sampled whatever
        // its ratio.
        painter.drawPixmap(target, m_picture, QRectF(QPointF(0, 0), source * m_picture.devicePixelRatio()));
    }
    painter.restore();

    painter.fillRect(QRectF(0, kPreviewHeight, width(), 1), dividerColor(pal));
    const bool hovered = underMouse();
    QColor edge = dividerColor(pal);
    // Focus takes precedence over hover, and also draws a thicker 1.5 px pen.
    if (hasFocus())
        edge = withOpacity(primaryColor(pal), 0.8);
    else if (hovered)
        edge = withOpacity(primaryColor(pal), 0.45);
    painter.setPen(QPen(edge, hasFocus() ? 1.5 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void SiteCard::mousePressEvent(QMouseEvent* event)
{
    // Other buttons are not accepted, so those presses propagate to the parent.
    m_pressed = event->button() == Qt::LeftButton;
    event->setAccepted(m_pressed);
}

void SiteCard::mouseReleaseEvent(QMouseEvent* event)
{
    // A click counts only when the press and the release were both left and the release lands
    // inside the card, so dragging off the card cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit activated();
}

void SiteCard::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit activated();
        return;
    default:
        // Keys other than the three activation keys go to the base class unhandled.
        QWidget::keyPressEvent(event);
    }
}

// Hover repaints drive the hover border; the WA_Hover attribute set in the constructor supports
// this.
void SiteCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    update();
}

void SiteCard::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    update();
}

void SiteCard::changeEvent(QEvent* event)
{
    // The m_badge check skips palette changes that arrive before the widgets exist, when
    // applyColours would use null pointers.
    if (event->type() == QEvent::PaletteChange && m_badge)
        applyColours();
    QWidget::changeEvent(event);
}

} // namespace hl
