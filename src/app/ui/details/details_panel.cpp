/*
 * Hosts a tab bar over a body that shows either the one page built by the current tab's factory or
 * a centred empty-state label. Every update goes through rebuild, which runs on tab changes, on
 * the controller's changed signal while the panel is visible, from showEvent when a change arrived
 * while it was hidden, and from setClock. rebuild keeps the current page while the tab index and
 * torrent hash stay the same and builds a fresh one otherwise, then passes the controller's
 * details to its refresh. m_page, m_pageTab and m_stale together record whether what is shown
 * matches the controller.
 */
#include "app/ui/details/details_panel.h"

#include "app/ui/fonts.h"

#include "app/ui/details/details_text.h"
#include "app/ui/graphs/graph_colors.h"
#include "state/torrent_controller.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace hl {

namespace {

// Tabs change only by clicking, never by scrolling over the bar.
class ClickOnlyTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // Ignoring the event lets Qt pass it on to the parent widget instead of switching tabs.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

} // namespace

DetailsPanel::DetailsPanel(UiContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_tabList(detailsTabs())
{
    setObjectName(QStringLiteral("detailsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tabs = new ClickOnlyTabBar(this);
    m_tabs->setObjectName(QStringLiteral("detailsTabs"));
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    m_tabs->setFixedHeight(kTabBarHeight);
    // Tabs are added in list order, so a tab bar index is also an index into m_tabList; rebuild
    // and showTab rely on this.
    for (const DetailsTab& tab : std::as_const(m_tabList))
        m_tabs->addTab(tab.title);
    layout->addWidget(m_tabs);

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the body all height left under the fixed-height tab bar.
    layout->addLayout(m_body, 1);

    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("detailsEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    QFont font = m_empty->font();
    font.setPointSizeF(fonts::points(12));
    m_empty->setFont(font);
    QPalette palette = m_empty->palette();
    palette.setColor(QPalette::WindowText, graph_colors::secondaryText(palette));
    m_empty->setPalette(palette);
    m_empty->hide();
    m_body->addWidget(m_empty);

    // Connected after the tabs are added, so adding the first tab does not trigger rebuild; the
    // first page comes from showEvent, because m_stale starts true.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { rebuild(); });
    // Without a controller nothing is connected, and rebuild returns before touching any page.
    if (m_context.torrents != nullptr)
        connect(m_context.torrents, &TorrentController::changed, this, [this] {
            // While hidden, changes only mark the panel stale, so any number of them cost one
            // rebuild when it is shown again.
            if (isVisible())
                rebuild();
            else
                m_stale = true;
        });
}

void DetailsPanel::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Pages take the clock only when they are built, so resetting m_pageTab makes rebuild build a
    // new page rather than refresh the old one.
    m_pageTab = -1; // pages take the clock when they are made
    rebuild();
}

bool DetailsPanel::showTab(const QString& title)
{
    for (int i = 0; i < m_tabList.size(); ++i) {
        if (m_tabList[i].title == title) {
            // Selecting the tab that is already current changes nothing, yet still returns true.
            m_tabs->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

QString DetailsPanel::emptyText() const
{
    // isHidden reads the label's own flag, so this works even while the panel itself is not on
    // screen.
    return m_empty->isHidden() ? QString() : m_empty->text();
}

void DetailsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale)
        rebuild();
}

void DetailsPanel::rebuild()
{
    // Cleared first, so even the early return below counts as up to date.
    m_stale = false;
    const int index = m_tabs->currentIndex();
    if (m_context.torrents == nullptr || index < 0 || index >= m_tabList.size())
        return;
    const TorrentController& torrents = *m_context.torrents;
    const std::optional<TorrentDetails>& details = torrents.details();
    const DetailsTab& tab = m_tabList[index];

    // Tabs built with needsDetails false, such as Speed, still get a page, with an empty hash and
    // null details.
    if (!details && tab.needsDetails) {
        showEmpty(QString::fromUtf8(torrents.selected().isEmpty() ? details_text::kNothingSelected
                                                                  : details_text::kNotSingle));
        return;
    }

    const QString hash = details ? details->status.hash : QString();
    // A page is reused only for the same tab and hash; moving from one torrent to another on the
    // Files tab builds a new page, so its selection and sort start over.
    if (!m_page || m_pageTab != index || m_page->hash() != hash) {
        DetailsPage* page = tab.create(DetailsPageContext{m_context, m_clock, hash});
        showPage(page);
        m_pageTab = index;
    }
    // Each rebuild refreshes the page, whether it was just built or reused.
    m_page->refresh(details ? &*details : nullptr);
}

void DetailsPanel::showEmpty(const QString& text)
{
    if (m_page) {
        m_page->hide();
        // deleteLater defers destruction to the event loop, so m_page is nulled by hand instead of
        // waiting for the QPointer to clear.
        m_page->deleteLater();
        m_page = nullptr;
    }
    // With m_pageTab at -1, the next rebuild that has details always builds a page.
    m_pageTab = -1;
    m_empty->setText(text);
    m_empty->show();
}

void DetailsPanel::showPage(DetailsPage* page)
{
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    m_empty->hide();
    m_page = page;
    // Factories build pages without a parent, so the panel takes ownership here; setParent also
    // hides a widget, which is why show follows.
    m_page->setParent(this);
    m_body->addWidget(m_page);
    m_page->show();
}

} // namespace hl
