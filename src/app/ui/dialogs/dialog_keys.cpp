/*
 * Sets up a dialog's keyboard behaviour: one default button, a tab order that follows the layouts,
 * and a first focus. prepare runs them in that order. focusFirstField walks the focus chain that
 * followLayout has just set, and it favours the default button that setPrimary marked.
 */
#include "app/ui/dialogs/dialog_keys.h"

#include <QDialog>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>

namespace hl::dialog_keys {

namespace {

bool takesTab(const QWidget* widget)
{
    // A widget with a focus proxy is not a stop itself; the walk goes into its children instead.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

class TabWalk {
public:
    explicit TabWalk(QWidget* root) : m_root(root) {}

    QList<QWidget*> widgets()
    {
        children(m_root);
        return m_order;
    }

private:
    void widget(QWidget* w)
    {
        // Other windows are skipped. m_seen stops a widget being added twice, since children()
        // visits both the layout and the plain child list.
        if (!w || w->isWindow() || m_seen.contains(w))
            return;
        m_seen.insert(w);
        // A scroll area that holds a form is no stop of its own: its fields
        // are, and reaching one scrolls it into view.
        if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget()) {
            // With no focus of its own, the scroll area is passed over by Tab; its form's fields
            // take the stops.
            scroll->setFocusPolicy(Qt::NoFocus);
            widget(scroll->widget());
            return;
        }
        if (takesTab(w)) {
            m_order.append(w);
            return;
        }
        children(w);
    }

    // Laid-out children in the layout's order, then any others in creation order.
    void children(QWidget* parent)
    {
        if (QLayout* own = parent->layout())
            layout(own);
        // Children already reached through the layout are skipped here by m_seen.
        for (QObject* child : parent->children()) {
            if (auto* w = qobject_cast<QWidget*>(child))
                widget(w);
        }
    }

    void layout(QLayout* layout)
    {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QWidget* w = item->widget())
                widget(w);
            else if (QLayout* inner = item->layout())
                this->layout(inner);
        }
    }

    QWidget* m_root;
    QSet<QWidget*> m_seen;
    QList<QWidget*> m_order;
};

bool canTakeFocus(const QWidget* w)
{
    // Unlike takesTab, this also needs the widget visible and enabled, and ignores focus proxies.
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

} // namespace

void setPrimary(QDialog* dialog, QPushButton* primary)
{
    if (!dialog)
        return;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // Buttons in nested windows belong to those windows and are left alone.
        if (button->window() != dialog)
            continue;
        // With auto-default off everywhere, only the primary button answers Enter; a null primary
        // leaves no default.
        button->setAutoDefault(false);
        if (button != primary)
            button->setDefault(false);
    }
    if (primary)
        primary->setDefault(true);
}

void followLayout(QWidget* root)
{
    if (!root)
        return;
    const QList<QWidget*> order = TabWalk(root).widgets();
    // Each widget is chained after the one before it; with fewer than two widgets nothing changes.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void focusFirstField(QDialog* dialog)
{
    if (!dialog)
        return;
    // Focus already on a usable widget inside the dialog is kept.
    if (QWidget* current = dialog->focusWidget(); current && dialog->isAncestorOf(current) && canTakeFocus(current))
        return;
    QWidget* fallback = nullptr;
    for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain()) {
        if (w->window() != dialog || !canTakeFocus(w))
            continue;
        if (!qobject_cast<QPushButton*>(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
        // The fallback starts as the first button and is replaced by any default button found
        // later.
        if (!fallback || static_cast<QPushButton*>(w)->isDefault())
            fallback = w;
    }
    if (fallback)
        fallback->setFocus(Qt::TabFocusReason);
}

void prepare(QDialog* dialog, QPushButton* primary)
{
    setPrimary(dialog, primary);
    followLayout(dialog);
    focusFirstField(dialog);
}

} // namespace hl::dialog_keys
