/*
 * Builds the sidebar that lists a page's torrent links. PageLinkList owns one PageLinkRow per
 * link, rebuilds them all whenever setLinks is called, and narrows them with a case-insensitive
 * title filter. Each row paints its own hover fill and divider, and reports a click on itself or
 * on its download button as downloadRequested unless its torrent is already in the list. The list
 * tracks the hovered row: rows report entering, and a filter on the row area reports the pointer
 * leaving. In-list marks are recomputed on every TorrentController change, and palette changes
 * re-tint icons and muted text in both classes.
 */
#include "app/ui/sites/page_link_list.h"

#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/fonts.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme.h"
#include "state/torrent_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace hl {

namespace {

constexpr int kIconSize = 18;
constexpr int kPadding = 10;
const QColor kInListColor{0x3F, 0xA3, 0x4D};

// True only when there is a controller, the link's info hash is exactly 40 characters long, and
// the controller finds a torrent by that hash. A link without such a hash never counts as in the
// list.
bool inTorrentList(const TorrentController* torrents, const PageTorrentLink& link)
{
    const QString hash = link.infoHash();
    return torrents != nullptr && hash.size() == 40 && torrents->byHash(hash) != nullptr;
}

// A one-pixel line in the divider colour.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), dividerColor(palette()));
    }
};

} // namespace

// --- one row

PageLinkRow::PageLinkRow(PageTorrentLink link, QWidget* parent) : QWidget(parent), m_link(std::move(link))
{
    setObjectName(QStringLiteral("pageLinkRow"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, 8, kPadding - 2, 8);
    layout->setSpacing(8);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize, kIconSize);
    // Top-aligned so the icon stays level with the title's first line instead of centring on the
    // taller text column.
    layout->addWidget(m_icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new ElidedLabel(2, this);
    m_title->setObjectName(QStringLiteral("pageLinkTitle"));
    m_title->setFont(fonts::sized(12.5, QFont::Medium));
    m_title->setText(m_link.title());
    m_title->setToolTip(m_link.title());
    texts->addWidget(m_title);
    m_subtitle = new ElidedLabel(1, this);
    m_subtitle->setObjectName(QStringLiteral("pageLinkSubtitle"));
    m_subtitle->setFont(fonts::sized(11));
    m_subtitle->setText(m_link.subtitle());
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);

    m_copy = new QToolButton(this);
    m_copy->setObjectName(QStringLiteral("copyLinkButton"));
    m_copy->setAutoRaise(true);
    m_copy->setToolTip(tr("Copy link"));
    m_copy->setAccessibleName(tr("Copy link"));
    m_copy->setIconSize(QSize(16, 16));
    // Copies primaryUrl, the same address the download button and a row click hand on.
    connect(m_copy, &QToolButton::clicked, this, [this] { QApplication::clipboard()->setText(m_link.primaryUrl()); });
    layout->addWidget(m_copy, 0, Qt::AlignVCenter);

    m_download = new QPushButton(this);
    m_download->setObjectName(QStringLiteral("downloadLinkButton"));
    m_download->setFlat(true);
    m_download->setIconSize(QSize(16, 16));
    // Guarded here as well as disabled by updateLook, so an in-list row never asks for a download.
    connect(m_download, &QPushButton::clicked, this, [this] {
        if (!m_inList)
            emit downloadRequested(m_link.primaryUrl());
    });
    layout->addWidget(m_download, 0, Qt::AlignVCenter);
    // Applies the starting look. m_inList starts false, so a new row shows the download button
    // until PageLinkList::updateInList marks it.
    updateLook();
}

// Skips the restyle when nothing changed, since updateInList calls this for every row on each
// controller change.
void PageLinkRow::setInList(bool inList)
{
    if (inList == m_inList)
        return;
    m_inList = inList;
    updateLook();
}

void PageLinkRow::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

void PageLinkRow::updateLook()
{
    const QPalette& palette = this->palette();
    // Icon choice, checked in order: an in-list row shows the green check, a link with no magnet
    // shows the .torrent file icon, and a magnet without a torrent URL shows the link icon. A link
    // with both keeps the stack icon.
    Icon kind = Icon::stack;
    QColor colour = secondaryText(palette);
    if (m_inList) {
        kind = Icon::checkCircle;
        colour = kInListColor;
    } else if (!m_link.magnet) {
        kind = Icon::torrentFile;
    } else if (!m_link.torrentUrl) {
        kind = Icon::link;
    }
    m_icon->setPixmap(makeIcon(kind, colour).pixmap(kIconSize, kIconSize));
    m_icon->setToolTip(m_inList ? tr("Already in your list") : QString());
    // The subtitle's muted colour is re-read from this row's palette, so a theme change that
    // reaches changeEvent recolours it too.
    QPalette subtitlePalette = m_subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, secondaryText(palette));
    m_subtitle->setPalette(subtitlePalette);
    m_copy->setIcon(makeIcon(Icon::copy, secondaryText(palette)));
    m_download->setEnabled(!m_inList);
    // An in-list row shows only the check icon with no text; the tooltip and the accessible name
    // carry the state instead.
    m_download->setText(m_inList ? QString() : tr("Download"));
    m_download->setIcon(m_inList ? makeIcon(Icon::check, kInListColor) : makeIcon(Icon::download, primaryColor(palette)));
    m_download->setToolTip(m_inList ? tr("Already in your list") : tr("Download"));
    m_download->setAccessibleName(m_inList ? tr("Already in your list") : tr("Download"));
    // The arrow cursor signals that clicking an in-list row does nothing.
    setCursor(m_inList ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void PageLinkRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // PageLinkList turns this into its hovered row. Leaving is detected by the list, not by the
    // row.
    emit entered();
}

void PageLinkRow::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only for the left button and only inside the row, so pressing, dragging out
    // and releasing elsewhere downloads nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !m_inList)
        emit downloadRequested(m_link.primaryUrl());
    QWidget::mouseReleaseEvent(event);
}

void PageLinkRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_hovered)
        painter.fillRect(rect(), withOpacity(primaryColor(palette()), 0.16));
    // The divider runs along the bottom pixel row, inset by kPadding on both sides.
    painter.fillRect(QRect(kPadding, height() - 1, width() - 2 * kPadding, 1), dividerColor(palette()));
}

void PageLinkRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Re-derives every palette-based colour, because the icons are pre-rendered pixmaps that would
    // otherwise keep the old theme.
    if (event->type() == QEvent::PaletteChange)
        updateLook();
}

// --- the list

QString PageLinkList::headerText(int count)
{
    // Only exactly one uses the singular text; 0 gives "0 torrents on this page".
    return count == 1 ? tr("1 torrent on this page") : tr("%1 torrents on this page").arg(count);
}

QString PageLinkList::noLinksText()
{
    return tr("No .torrent or magnet links on this page yet.\nOpen a torrent's page or search results — links appear "
              "here automatically.");
}

QString PageLinkList::noMatchText()
{
    return tr("No links match the filter");
}

PageLinkList::PageLinkList(TorrentController* torrents, QWidget* parent) : QWidget(parent), m_torrents(torrents)
{
    setObjectName(QStringLiteral("pageLinkList"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(kPadding, 8, 4, 4);
    m_header = new QLabel(headerText(0), this);
    m_header->setObjectName(QStringLiteral("pageLinkHeader"));
    m_header->setFont(fonts::sized(13, QFont::DemiBold));
    head->addWidget(m_header, 1);
    m_rescan = new QToolButton(this);
    m_rescan->setObjectName(QStringLiteral("rescanButton"));
    m_rescan->setAutoRaise(true);
    m_rescan->setToolTip(tr("Rescan page"));
    m_rescan->setAccessibleName(tr("Rescan page"));
    connect(m_rescan, &QToolButton::clicked, this, &PageLinkList::rescanRequested);
    head->addWidget(m_rescan);
    layout->addLayout(head);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("pageLinkFilter"));
    m_filter->setPlaceholderText(tr("Filter links"));
    m_filter->setClearButtonEnabled(true);
    connect(m_filter, &QLineEdit::textChanged, this, &PageLinkList::applyFilter);
    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(kPadding, 2, kPadding, 8);
    filterRow->addWidget(m_filter);
    layout->addLayout(filterRow);
    layout->addWidget(new Divider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pageLinkScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowArea = new QWidget(m_scroll);
    m_rowArea->setAutoFillBackground(false);
    // Watching the row area rather than each row catches the pointer leaving the whole list, which
    // is when the hover is cleared.
    m_rowArea->installEventFilter(this);
    m_rowLayout = new QVBoxLayout(m_rowArea);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    m_empty = new QLabel(m_rowArea);
    m_empty->setObjectName(QStringLiteral("pageLinkEmpty"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(16, 24, 16, 24);
    // The empty label and the stretch stay last. rebuildRows inserts rows at indices 0..n-1, so
    // the rows land above both and the stretch keeps them packed at the top.
    m_rowLayout->addWidget(m_empty);
    m_rowLayout->addStretch(1);
    m_scroll->setWidget(m_rowArea);
    layout->addWidget(m_scroll, 1);

    m_addAll = new FilledButton(Icon::download, QString(), this);
    m_addAll->setObjectName(QStringLiteral("addAllButton"));
    // Sends what the filter currently shows, not every link.
    connect(m_addAll, &QPushButton::clicked, this, [this] { emit addAllRequested(shownLinks()); });
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(kPadding, 8, kPadding, 10);
    footer->addWidget(m_addAll, 1);
    layout->addLayout(footer);

    if (m_torrents)
        connect(m_torrents, &TorrentController::changed, this, &PageLinkList::updateInList);
    // A null event makes changeEvent apply the palette-based look once without forwarding to
    // QWidget.
    changeEvent(nullptr);
    rebuildRows();
}

void PageLinkList::setLinks(QList<PageTorrentLink> links)
{
    m_links = std::move(links);
    rebuildRows();
}

QList<PageTorrentLink> PageLinkList::shownLinks() const
{
    QList<PageTorrentLink> shown;
    for (const PageLinkRow* row : m_rows) {
        if (!row->isHidden())
            shown.append(row->link());
    }
    return shown;
}

std::optional<PageTorrentLink> PageLinkList::hovered() const
{
    // m_hovered is a QPointer, so a row that has already been deleted reads as none.
    if (m_hovered)
        return m_hovered->link();
    return std::nullopt;
}

void PageLinkList::rebuildRows()
{
    // Counted on every rebuild, including the empty setLinks at the start of each page load.
    ++m_builds;
    // Cleared directly rather than through setHoveredRow, so no hoverChanged is emitted for rows
    // about to be deleted.
    m_hovered = nullptr;
    // Updates are suspended while rows are deleted and inserted, so the area repaints once instead
    // of once per row.
    m_rowArea->setUpdatesEnabled(false);
    for (PageLinkRow* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    int index = 0;
    for (const PageTorrentLink& link : std::as_const(m_links)) {
        auto* row = new PageLinkRow(link, m_rowArea);
        connect(row, &PageLinkRow::downloadRequested, this, &PageLinkList::downloadRequested);
        // The connection is dropped with the row when the next rebuild deletes it.
        connect(row, &PageLinkRow::entered, this, [this, row] { setHoveredRow(row); });
        m_rowLayout->insertWidget(index++, row);
        m_rows.append(row);
    }
    m_rowArea->setUpdatesEnabled(true);
    m_header->setText(headerText(int(m_links.size())));
    // Marks and filter visibility are reapplied because new rows start unmarked and visible.
    updateInList();
    applyFilter();
}

void PageLinkList::applyFilter()
{
    // Matches a case-insensitive substring of the title only. For example, the filter " Movie "
    // becomes "movie" and shows a row titled "Big Movie 1080p". An empty or all-space filter shows
    // every row.
    const QString needle = m_filter->text().trimmed().toLower();
    int shown = 0;
    for (PageLinkRow* row : std::as_const(m_rows)) {
        const bool visible = needle.isEmpty() || row->link().title().toLower().contains(needle);
        row->setHidden(!visible);
        shown += visible ? 1 : 0;
    }
    m_empty->setHidden(shown > 0);
    // The text is set even when the label is hidden. With no links at all it invites browsing;
    // otherwise it says the filter hid everything.
    m_empty->setText(m_links.isEmpty() ? noLinksText() : noMatchText());
    // Add all appears only when four or more rows are shown: 4 shown gives "Add all 4", and 3 or
    // fewer hides the button.
    m_addAll->setHidden(shown <= 3);
    m_addAll->setText(tr("Add all %1").arg(shown));
}

void PageLinkList::updateInList()
{
    for (PageLinkRow* row : std::as_const(m_rows))
        row->setInList(inTorrentList(m_torrents, row->link()));
}

void PageLinkList::setHoveredRow(PageLinkRow* row)
{
    // Entering the same row again emits nothing.
    if (row == m_hovered)
        return;
    if (m_hovered)
        m_hovered->setHovered(false);
    m_hovered = row;
    if (row)
        row->setHovered(true);
    // Passing null, as the leave filter does, reports no entry.
    emit hoverChanged(row ? std::optional<PageTorrentLink>(row->link()) : std::nullopt);
}

void PageLinkList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The one-pixel line down the left edge separates the sidebar from the page.
    painter.fillRect(rect(), surfaceContainerLow(palette()));
    painter.fillRect(QRect(0, 0, 1, height()), dividerColor(palette()));
}

bool PageLinkList::eventFilter(QObject* watched, QEvent* event)
{
    // Only leaving the row area clears the hover; moving between rows is handled by each row's
    // entered signal. The event is never consumed.
    if (watched == m_rowArea && event->type() == QEvent::Leave)
        setHoveredRow(nullptr);
    return QWidget::eventFilter(watched, event);
}

void PageLinkList::changeEvent(QEvent* event)
{
    // Accepts null from the constructor, so the palette look can be applied without a real event.
    if (event)
        QWidget::changeEvent(event);
    // Real events other than palette changes stop here, after the base handling.
    if (event && event->type() != QEvent::PaletteChange)
        return;
    const QPalette& palette = this->palette();
    m_rescan->setIcon(makeIcon(Icon::renew, secondaryText(palette)));
    QPalette muted = m_empty->palette();
    muted.setColor(QPalette::WindowText, secondaryText(palette));
    m_empty->setPalette(muted);
}

} // namespace hl
