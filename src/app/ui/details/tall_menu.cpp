/*
 * Builds a self-deleting context menu whose style proxies the application's style. The proxy
 * raises the height of every item except separators to at least 30 pixels and sets small icons to
 * 16 pixels.
 */
#include "app/ui/details/tall_menu.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>

namespace hl {

namespace {

constexpr int kItemHeight = 30;
constexpr int kIconSize = 16;

class TallMenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            // Separators keep their own height. An option that fails the cast to a menu item
            // option is still raised.
            if (item == nullptr || item->menuItemType != QStyleOptionMenuItem::Separator)
                result.setHeight(std::max(result.height(), kItemHeight));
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

QMenu* makeTallMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Built on the application's own style so the menu looks like the others.
    auto* style = new TallMenuStyle(QApplication::style()->name());
    // The menu owns its style through setParent, so deleting the menu on close also deletes the
    // style.
    style->setParent(menu);
    menu->setStyle(style);
    return menu;
}

} // namespace hl
