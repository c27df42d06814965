/*
 * Picks the tray and window icon in three steps: the icon theme's entry, then an SVG file from a
 * short list of install locations, then a 64 px icon painted in memory. The last step needs no
 * files, so harborlineIcon never returns a null icon.
 */
#include "plugin/desktop/app_icon.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>

namespace hl::desktop {

namespace {

QIcon installedSvgIcon()
{
    const QString relative = QStringLiteral("icons/hicolor/scalable/apps/harborline.svg");
    // QStandardPaths::locate gives an empty string when no data dir holds the file, which is why
    // empty candidates are skipped below.
    QStringList candidates{QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative)};
    const QString appDir = QCoreApplication::applicationDirPath();
    candidates << appDir + QStringLiteral("/../share/") + relative
               << appDir + QStringLiteral("/assets/icons/harborline.svg");
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty() || !QFileInfo(candidate).isFile())
            continue;
        QIcon icon(candidate);
        // An SVG icon may list no available sizes, so a test render at 32 px decides whether the
        // file can actually be drawn.
        if (!icon.isNull() && !icon.availableSizes().isEmpty())
            return icon;
        if (!icon.pixmap(32, 32).isNull())
            return icon;
    }
    return {};
}

QIcon drawnIcon()
{
    QPixmap pixmap(64, 64);
    // A new QPixmap has undefined contents, so it is cleared to transparent before painting to
    // keep the corners outside the circle see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2E, 0x7D, 0xD7));
    painter.drawEllipse(QRectF(2, 2, 60, 60));
    QPainterPath arrow;
    arrow.moveTo(26, 14);
    arrow.lineTo(38, 14);
    arrow.lineTo(38, 32);
    arrow.lineTo(48, 32);
    arrow.lineTo(32, 50);
    arrow.lineTo(16, 32);
    arrow.lineTo(26, 32);
    arrow.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QIcon harborlineIcon()
{
    QIcon icon = QIcon::fromTheme(QStringLiteral("harborline"));
    if (!icon.isNull())
        return icon;
    icon = installedSvgIcon();
    if (!icon.isNull())
        return icon;
    return drawnIcon();
}

} // namespace hl::desktop
