/*
 * A proxy style that sets every non-separator menu row to 30 pixels and small icons to 16 pixels,
 * passing all other sizes and metrics to the base style. tableMenuStyle creates one instance on
 * first use and parents it to the application object; applyTableMenuStyle installs it on a menu.
 */
#include "app/ui/widgets/table_menu_style.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace hl {

namespace {

constexpr int kItemHeight = 30;
constexpr int kIconSize = 16;

class TableMenuStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            // Separators keep the base style's height so they stay thin.
            if (item && item->menuItemType != QStyleOptionMenuItem::Separator)
                result.setHeight(kItemHeight);
        }
        return result;
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_SmallIconSize)
            return kIconSize;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

QStyle* tableMenuStyle()
{
    // The QPointer becomes null if the style is deleted, so a later call builds a new one instead
    // of returning a dangling pointer.
    static QPointer<QStyle> style;
    if (!style) {
        style = new TableMenuStyle;
        // Parenting to qApp deletes the style together with the application object.
        style->setParent(qApp);
    }
    return style;
}

void applyTableMenuStyle(QMenu* menu)
{
    menu->setStyle(tableMenuStyle());
}

} // namespace hl
