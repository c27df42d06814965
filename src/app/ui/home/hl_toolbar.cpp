/*
 * Builds the command toolbar: a row of fixed-size icon buttons separated by dividers, then a
 * stretch and the torrent filter field. Clicks go either to HlActions with a copy of the stored
 * UiContext or straight to TorrentController methods. The constructor connects the controller's
 * changed signal to refresh, which enables the selection buttons only while the torrent list is
 * shown and something is selected, and swaps the details button's icon. Every button made by
 * addButton stores its icon id in the "hlIcon" property, which lets changeEvent rebuild each icon
 * when the palette changes.
 */
#include "app/ui/home/hl_toolbar.h"

#include "app/ui/fonts.h"

#include "app/ui/actions/hl_actions.h"
#include "app/ui/home/divider.h"
#include "app/ui/home/shortcuts.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme.h"
#include "state/torrent_controller.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace hl {

QString tooltipWithShortcut(const QString& text, const QKeySequence& keys)
{
    // NativeText writes the keys the way the running platform spells them, so the same shortcut
    // gives different tooltip text on each platform.
    return QStringLiteral("%1 (%2)").arg(text, keys.toString(QKeySequence::NativeText));
}

HlToolbar::HlToolbar(UiContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("toolbar"));
    setFixedHeight(42);
    m_layout = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the buttons off the last pixel row, where paintEvent draws the
    // divider line.
    m_layout->setContentsMargins(8, 0, 10, 1);
    m_layout->setSpacing(2);

    // Each call returns a copy of m_context, so every click hands the actions their own context
    // value.
    auto ctx = [this] { return m_context; };
    connect(addButton(QStringLiteral("addTorrent"), tooltipWithShortcut(QStringLiteral("Add Torrent"), shortcuts::addTorrent()),
                      int(Icon::addFile)),
            &QToolButton::clicked, this, [ctx] { HlActions::addTorrentFiles(ctx()); });
    connect(addButton(QStringLiteral("addUrl"),
                      tooltipWithShortcut(QStringLiteral("Add Torrent from URL / Magnet"), shortcuts::addUrl()),
                      int(Icon::addLink)),
            &QToolButton::clicked, this, [ctx] { HlActions::addFromUrl(ctx()); });
    connect(addButton(QStringLiteral("createTorrent"),
                      tooltipWithShortcut(QStringLiteral("Create New Torrent"), shortcuts::createTorrent()),
                      int(Icon::createNew)),
            &QToolButton::clicked, this, [ctx] { HlActions::createTorrent(ctx()); });
    addDivider();
    // Only the first of the remove key sequences is named in the tooltip; HomePage installs all of
    // them as shortcuts.
    QToolButton* remove = addButton(QStringLiteral("remove"),
                                    tooltipWithShortcut(QStringLiteral("Remove"), shortcuts::removeKeys().constFirst()),
                                    int(Icon::remove));
    connect(remove, &QToolButton::clicked, this, [ctx] { HlActions::remove(ctx(), false); });
    // Buttons listed in m_selectionButtons act on the selection; refresh enables or disables them
    // all together.
    m_selectionButtons.append(remove);
    addDivider();
    TorrentController* controller = m_context.torrents;
    // One controller command button; an entry with a null name stands for a divider instead.
    struct Simple {
        const char* name;
        const char* tooltip;
        Icon icon;
        std::function<void()> run;
    };
    // The entry with null name and tooltip only places a divider between the run buttons and the
    // queue buttons; its icon and action are never read.
    const QList<Simple> simple = {
        {"start", "Start", Icon::start, [controller] { controller->start(); }},
        {"pause", "Pause", Icon::pause, [controller] { controller->pause(); }},
        {"forceStart", "Force Start", Icon::forceStart, [controller] { controller->forceStart(); }},
        {nullptr, nullptr, Icon::start, {}},
        {"queueUp", "Move Up Queue", Icon::queueUp, [controller] { controller->queueMove(QueueMove::up); }},
        {"queueDown", "Move Down Queue", Icon::queueDown, [controller] { controller->queueMove(QueueMove::down); }},
    };
    for (const Simple& item : simple) {
        if (!item.name) {
            addDivider();
            continue;
        }
        QToolButton* button = addButton(QString::fromLatin1(item.name), QString::fromLatin1(item.tooltip), int(item.icon));
        // The std::function is copied into the connection, so the list can go out of scope when
        // the constructor returns.
        connect(button, &QToolButton::clicked, this, item.run);
        m_selectionButtons.append(button);
    }
    addDivider();
    // Kept as a member so refresh can swap its icon; it starts as detailsShown and the refresh
    // call at the end of the constructor corrects it if needed.
    m_details = addButton(QStringLiteral("toggleDetails"), QStringLiteral("Show / Hide Detailed Info"),
                          int(Icon::detailsShown));
    connect(m_details, &QToolButton::clicked, this, [ctx] { HlActions::toggleDetailsPanel(ctx()); });
    connect(addButton(QStringLiteral("preferences"),
                      tooltipWithShortcut(QStringLiteral("Preferences"), shortcuts::preferences()),
                      int(Icon::preferences)),
            &QToolButton::clicked, this, [ctx] { HlActions::preferences(ctx(), 0); });

    // The stretch takes all spare width, pushing the filter field to the right edge.
    m_layout->addStretch(1);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("torrentFilter"));
    m_search->setPlaceholderText(QStringLiteral("Filter torrents"));
    m_search->setFixedSize(240, 30);
    // The leading search icon uses the secondary text colour; changeEvent rebuilds it with the
    // same tint after a palette change.
    m_search->addAction(makeIcon(Icon::search, secondaryText(palette())), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    QFont searchFont = m_search->font();
    searchFont.setPointSizeF(fonts::points(12.5));
    m_search->setFont(searchFont);
    // Every edit, including the clear button emptying the field, passes the whole text to the
    // controller's search.
    connect(m_search, &QLineEdit::textChanged, this, [controller](const QString& text) { controller->setSearch(text); });
    m_layout->addWidget(m_search);

    // refresh is called once here to set the initial state, since changed only fires on later
    // controller updates.
    connect(controller, &TorrentController::changed, this, &HlToolbar::refresh);
    refresh();
}

QToolButton* HlToolbar::addButton(const QString& objectName, const QString& tooltip, int icon)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setToolTip(tooltip);
    // The accessible name is the full tooltip, shortcut text included.
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(32, 32);
    button->setIcon(makeIcon(static_cast<Icon>(icon)));
    // The icon id kept here is what changeEvent reads to rebuild the icon and what refresh
    // compares to avoid redundant rebuilds.
    button->setProperty("hlIcon", icon);
    m_layout->addWidget(button);
    return button;
}

void HlToolbar::addDivider()
{
    // A 1×22 divider with 5 px of spacing on each side, 11 px of width in all.
    auto* divider = new Divider(1, 22, this);
    m_layout->addSpacing(5);
    m_layout->addWidget(divider);
    m_layout->addSpacing(5);
}

QToolButton* HlToolbar::button(const QString& objectName) const
{
    // findChild searches all descendants by object name and returns null when no button has that
    // name.
    return findChild<QToolButton*>(objectName);
}

void HlToolbar::setTorrentsViewShown(bool shown)
{
    // Called when the main area changes view; refresh applies the flag at once.
    m_torrentsView = shown;
    refresh();
}

void HlToolbar::refresh()
{
    // For example, two torrents selected with the list shown enables the buttons; in any other
    // view they stay disabled whatever the selection.
    const bool enabled = m_torrentsView && !m_context.torrents->selected().isEmpty();
    for (QToolButton* button : m_selectionButtons)
        button->setEnabled(enabled);
    m_search->setVisible(m_torrentsView);
    const bool shown = m_context.torrents->detailsVisible();
    const Icon icon = shown ? Icon::detailsShown : Icon::detailsHidden;
    // The property check skips rebuilding the icon on each controller change when the details
    // state has not flipped.
    if (m_details->property("hlIcon").toInt() != int(icon)) {
        m_details->setIcon(makeIcon(icon));
        m_details->setProperty("hlIcon", int(icon));
    }
}

void HlToolbar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Only palette changes, such as a switch between light and dark themes, require the icons to
    // be rebuilt.
    if (event->type() != QEvent::PaletteChange)
        return;
    for (QToolButton* button : findChildren<QToolButton*>()) {
        // Child tool buttons not made by addButton carry no hlIcon property and are left alone.
        if (button->property("hlIcon").isValid())
            button->setIcon(makeIcon(static_cast<Icon>(button->property("hlIcon").toInt())));
    }
    // m_search is still null if a palette change arrives before the constructor creates the field;
    // the search action has no hlIcon property, so it is re-tinted here separately.
    if (m_search && !m_search->actions().isEmpty())
        m_search->actions().constFirst()->setIcon(makeIcon(Icon::search, secondaryText(palette())));
}

void HlToolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the bar with the surface colour, then draws a 1 px line in the divider colour along
    // the bottom edge.
    painter.fillRect(rect(), surfaceContainer(palette()));
    painter.fillRect(QRect(0, height() - 1, width(), 1), dividerColor(palette()));
}

} // namespace hl
