/*
 * Shows a torrent's files in a DenseTable of FileRows keyed by the file index as a string, under a
 * download-order button bar. refresh rebuilds the rows from the details entries, taking each
 * file's rank and priority from the controller, drops selected keys whose files are gone, and
 * shows the bar only for torrents with enough files. The bar's buttons, the row menu and row
 * activation all act through the controller, after checking that the torrent is still listed;
 * moves and priority changes use the selected indices. updateOrderBar resets the buttons' enabled
 * state and the explanation after each refresh and selection change.
 */
#include "app/ui/details/files_tab.h"

#include "app/ui/fonts.h"

#include "app/ui/details/column.h"
#include "app/ui/details/details_text.h"
#include "app/ui/details/prio_label.h"
#include "app/ui/details/tall_menu.h"
#include "app/ui/graphs/graph_colors.h"
#include "app/ui/icons/icons.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/cell_progress.h"
#include "state/error_text.h"
#include "state/torrent_controller.h"
#include "utils/format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

namespace {

// Sort key for unranked files, so they sort after any rank below 2^30.
constexpr std::int64_t kNoRank = std::int64_t(1) << 30;
constexpr int kSidePadding = 8;

// Row keys are decimal file indices; selectedIndices parses them back.
QString key(std::int64_t index)
{
    return QString::number(index);
}

Icon moveIcon(FileMove move)
{
    switch (move) {
    case FileMove::up:
        return Icon::queueUp;
    case FileMove::down:
        return Icon::queueDown;
    case FileMove::top:
        return Icon::queueTop;
    case FileMove::bottom:
        return Icon::queueBottom;
    case FileMove::clear:
        break;
    }
    // Only reached for clear, which iconFor never passes here, or for a value outside the switch.
    return Icon::queueUp;
}

// "Remove from Order": a circle with a cross, the order's "∞" state.
QIcon clearOrderIcon(const QColor& colour)
{
    // 48 by 48 pixels at ratio 2 is 24 by 24 logical units; the circle from 3 to 21 and the cross
    // are drawn in those units.
    QPixmap pixmap(48, 48);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(3, 3, 18, 18));
    painter.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
    painter.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
    return QIcon(pixmap);
}

QIcon iconFor(FileMove move, const QColor& colour)
{
    return move == FileMove::clear ? clearOrderIcon(colour) : makeIcon(moveIcon(move), colour);
}

void paintRank(QPainter& painter, const QRect& content, const FileRow& row, const CellPaintContext& context)
{
    painter.save();
    // A ranked file shows its rank in semibold; an unranked one shows a 14-pixel ∞ in the
    // secondary text colour at 60% opacity.
    if (row.rank) {
        QFont font = context.font;
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.drawText(content, static_cast<int>(kCellCentre), QString::number(*row.rank));
    } else {
        QFont font = context.font;
        font.setPixelSize(14);
        painter.setFont(font);
        QColor colour = graph_colors::secondaryText(context.palette);
        colour.setAlphaF(0.6f);
        painter.setPen(colour);
        painter.drawText(content, static_cast<int>(kCellCentre), QStringLiteral("∞"));
    }
    painter.restore();
}

} // namespace

QList<TableCol<FileRow>> FilesTab::columns()
{
    using Col = TableCol<FileRow>;
    QList<Col> cols;

    Col order = column<FileRow>(QStringLiteral("order"), QStringLiteral("#"), 44, kCellCentre, 32);
    order.text = [](const FileRow& r) { return r.rank ? QString::number(*r.rank) : QStringLiteral("∞"); };
    order.cell = paintRank;
    // Unranked rows take kNoRank, so an ascending sort lists ranked files from #1 with the ∞ rows
    // last.
    order.sortKey = [](const FileRow& r) { return SortKey(r.rank ? std::int64_t(*r.rank) : kNoRank); };
    order.tooltip = QStringLiteral("Download order. ∞ = no order set (Move Up / Down to set one)");
    cols.append(order);

    Col path = column<FileRow>(QStringLiteral("path"), QStringLiteral("Name"), 360, kCellLeft);
    path.text = [](const FileRow& r) { return r.file.path; };
    cols.append(path);

    Col size = column<FileRow>(QStringLiteral("size"), QStringLiteral("Size"), 80, kCellRight);
    size.text = [](const FileRow& r) { return formatBytes(r.file.size); };
    size.sortKey = [](const FileRow& r) { return SortKey(r.file.size); };
    cols.append(size);

    Col done = column<FileRow>(QStringLiteral("done"), QStringLiteral("Done"), 80, kCellRight);
    done.text = [](const FileRow& r) { return formatBytes(r.file.downloaded); };
    done.sortKey = [](const FileRow& r) { return SortKey(r.file.downloaded); };
    cols.append(done);

    Col pct = column<FileRow>(QStringLiteral("pct"), QStringLiteral("%"), 110, kCellLeft);
    pct.text = [](const FileRow& r) { return formatPercent(details_text::fileFraction(r.file)); };
    pct.cell = [](QPainter& painter, const QRect& content, const FileRow& r, const CellPaintContext& context) {
        const double fraction = details_text::fileFraction(r.file);
        // Files at 100% or more are drawn in the upload colour and all others in the download
        // colour.
        const QColor colour = fraction >= 1.0 ? HlColors::upload : HlColors::download;
        paintCellProgress(painter, content, fraction, colour, formatPercent(fraction), context.palette);
    };
    pct.sortKey = [](const FileRow& r) { return SortKey(details_text::fileFraction(r.file)); };
    cols.append(pct);

    Col prio = column<FileRow>(QStringLiteral("prio"), QStringLiteral("Priority"), 120, kCellLeft);
    prio.text = [](const FileRow& r) { return prio_label::text(r.priority); };
    prio.cell = [](QPainter& painter, const QRect& content, const FileRow& r, const CellPaintContext& context) {
        prio_label::paint(painter, content, r.priority, context.font);
    };
    // Priorities sort by the numeric code of file_priority::code, not by their label text.
    prio.sortKey = [](const FileRow& r) { return SortKey(std::int64_t(file_priority::code(r.priority))); };
    cols.append(prio);

    return cols;
}

FilesTab::FilesTab(DetailsPageContext context, QWidget* parent) : DetailsPage(std::move(context), parent)
{
    setObjectName(QStringLiteral("filesTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_orderBar = new QWidget(this);
    m_orderBar->setObjectName(QStringLiteral("downloadOrderBar"));
    auto* bar = new QHBoxLayout(m_orderBar);
    bar->setContentsMargins(kSidePadding, 3, kSidePadding, 3);
    bar->setSpacing(2);
    bar->addWidget(new QLabel(QStringLiteral("Download order"), m_orderBar));
    bar->addSpacing(6);
    const QColor iconColour = palette().color(QPalette::WindowText);
    // One button per move, appended in the order values() yields them; orderButton indexes this
    // list by the enum's integer value, so the two orders must match.
    for (const FileMove move : file_move::values()) {
        auto* button = new QToolButton(m_orderBar);
        button->setObjectName(QStringLiteral("orderButton") + QString::number(static_cast<int>(move)));
        button->setFixedSize(28, 26);
        button->setIconSize(QSize(16, 16));
        button->setIcon(iconFor(move, iconColour));
        button->setToolTip(file_move::label(move));
        button->setAutoRaise(true);
        // this->move calls the method; a plain move would name the captured enum value.
        connect(button, &QToolButton::clicked, this, [this, move] { this->move(move); });
        bar->addWidget(button);
        m_orderButtons.append(button);
    }
    bar->addSpacing(8);
    m_explanation = new QLabel(m_orderBar);
    m_explanation->setObjectName(QStringLiteral("downloadOrderExplanation"));
    QFont small = m_explanation->font();
    small.setPointSizeF(fonts::points(11));
    m_explanation->setFont(small);
    QPalette secondary = m_explanation->palette();
    secondary.setColor(QPalette::WindowText, graph_colors::secondaryText(secondary));
    m_explanation->setPalette(secondary);
    // Ignored width keeps a long explanation from widening the bar; the label is cut instead.
    m_explanation->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_explanation, 1);
    // Hidden until refresh sees at least kOrderBarMinFiles files.
    m_orderBar->hide();
    layout->addWidget(m_orderBar);

    m_table = new DenseTable<FileRow>(this);
    m_table->setObjectName(QStringLiteral("filesTable"));
    // Keys by file index, so a selection can be matched against the new rows after each setRows.
    m_table->setKeyOf([](const FileRow& r) { return key(r.file.index); });
    m_table->setColumns(columns());
    m_table->setEmptyText(QString::fromUtf8(details_text::kWaitingForMetadata));
    m_table->onSelectionChanged = [this](const QList<QString>& keys) { selectionChanged(keys); };
    // Activating a row opens that file, as the menu's Open does.
    m_table->onActivate = [this](const FileRow& row) { open(row.file.path); };
    m_table->onRowMenu = [this](const FileRow& row, const QPoint& globalPos) { openMenu(row, globalPos); };
    layout->addWidget(m_table, 1);

    // No rows or selection yet, so this disables every button and shows the text for no ordered
    // files.
    updateOrderBar();
}

QToolButton* FilesTab::orderButton(FileMove move) const
{
    const int i = static_cast<int>(move);
    // Null for any move whose integer is outside the button list.
    return i >= 0 && i < m_orderButtons.size() ? m_orderButtons[i] : nullptr;
}

QString FilesTab::orderExplanation() const
{
    return m_explanation->text();
}

QList<std::int64_t> FilesTab::selectedIndices() const
{
    QList<std::int64_t> indices;
    // Keys that do not parse as numbers are skipped.
    for (const QString& k : m_table->selectedKeys()) {
        bool ok = false;
        const std::int64_t index = k.toLongLong(&ok);
        if (ok)
            indices.append(index);
    }
    return indices;
}

void FilesTab::refresh(const TorrentDetails* details)
{
    // Null details leave the last rows in place.
    if (details == nullptr)
        return;
    const TorrentController& controller = torrents();
    QList<FileRow> rows;
    rows.reserve(details->files.size());
    QSet<QString> present;
    for (const TorrentFileEntry& file : details->files) {
        // Rank and priority come from the controller by hash and index, not from the engine's file
        // entry.
        rows.append(FileRow{file, controller.fileRankOf(hash(), file.index), controller.filePriorityOf(hash(), file)});
        present.insert(key(file.index));
    }
    m_table->setRows(std::move(rows));

    // Files that are gone leave the selection.
    QList<QString> kept;
    // The table may still report keys of files that were in the last rows but not in these ones.
    for (const QString& k : m_table->selectedKeys())
        if (present.contains(k))
            kept.append(k);
    // setSelected runs only when a key was dropped.
    if (kept.size() != m_table->selectedKeys().size())
        m_table->setSelected(kept);

    m_orderBar->setVisible(details->files.size() >= kOrderBarMinFiles);
    updateOrderBar();
}

void FilesTab::selectionChanged(const QList<QString>& keys)
{
    m_table->setSelected(keys);
    updateOrderBar();
}

bool FilesTab::selectionHasRank() const
{
    for (const QString& k : m_table->selectedKeys()) {
        // A key with no displayed row counts as unranked.
        const int row = m_table->displayRowOfKey(k);
        if (row >= 0 && m_table->rowAtDisplay(row).rank)
            return true;
    }
    return false;
}

void FilesTab::updateOrderBar()
{
    const bool any = !m_table->selectedKeys().isEmpty();
    const bool ranked = any && selectionHasRank();
    for (const FileMove move : file_move::values())
        orderButton(move)->setEnabled(move == FileMove::clear ? ranked : any);
    const std::optional<FileOrder> order = torrents().fileOrderFor(hash());
    // The count is the torrent's stored order, not the selection; with no stored order it is 0,
    // which gives the "All files in their normal order" text.
    m_explanation->setText(details_text::orderExplanation(order ? order->order.size() : 0));
}

void FilesTab::openMenu(const FileRow& row, const QPoint& globalPos)
{
    // Priority and move actions apply to the whole selection; only Open uses the clicked row's
    // path.
    QMenu* menu = makeTallMenu(this);
    menu->setObjectName(QStringLiteral("filesMenu"));
    for (const FilePriority priority : prio_label::menuOrder()) {
        QAction* action = menu->addAction(prio_label::dotIcon(priority), prio_label::text(priority));
        connect(action, &QAction::triggered, this, [this, priority] { setPriority(priority); });
    }
    menu->addSeparator();
    const QColor iconColour = palette().color(QPalette::WindowText);
    for (const FileMove move : file_move::values()) {
        // Remove from Order is left out when no selected file has a rank, as its button is
        // disabled.
        if (move == FileMove::clear && !selectionHasRank())
            continue;
        QAction* action = menu->addAction(iconFor(move, iconColour), file_move::label(move));
        connect(action, &QAction::triggered, this, [this, move] { this->move(move); });
    }
    menu->addSeparator();
    const QString path = row.file.path;
    QAction* open = menu->addAction(makeIcon(Icon::open, iconColour), QStringLiteral("Open"));
    connect(open, &QAction::triggered, this, [this, path] { this->open(path); });
    menu->popup(globalPos);
}

bool FilesTab::torrentStillListed() const
{
    // Null from byHash means the controller no longer lists the torrent.
    return torrents().byHash(hash()) != nullptr;
}

void FilesTab::move(FileMove move)
{
    const QList<std::int64_t> indices = selectedIndices();
    if (indices.isEmpty() || !torrentStillListed())
        return;
    // The controller call's result goes to detach; this method does not wait on it.
    detach(torrents().moveFiles(hash(), indices, move));
}

void FilesTab::setPriority(FilePriority priority)
{
    const QList<std::int64_t> indices = selectedIndices();
    if (indices.isEmpty() || !torrentStillListed())
        return;
    detach(torrents().setFilePriority(hash(), indices, priority));
}

void FilesTab::open(const QString& path)
{
    if (!torrentStillListed())
        return;
    // Opens the given path within the torrent's content; the row's file path comes from the
    // table's row.
    detach(torrents().openContent(hash(), path));
}

} // namespace hl
