/*
 * A two-column table model over a torrent's file list, with a parallel list holding one wanted
 * flag per file. setFiles resets both lists together with every file wanted. A tick in a view goes
 * through setData to setWanted. Each flag change emits wantedChanged, so a dialog can refresh from
 * allWanted and wantedSize. Only column 0 is checkable; column 1 shows the formatted size
 * right-aligned.
 */
#include "app/ui/dialogs/preview_files_model.h"

#include "app/ui/dialogs/dialog_style.h"
#include "utils/format.h"

#include <QSize>

#include <algorithm>

namespace hl {

PreviewFilesModel::PreviewFilesModel(QObject* parent)
    : QAbstractTableModel(parent), m_font(dialog_style::option())
{
}

void PreviewFilesModel::setFiles(QList<TorrentFileEntry> files)
{
    beginResetModel();
    m_files = std::move(files);
    // The flags are rebuilt to the new length inside the reset; wantedSize and data index both
    // lists by the same row.
    m_wanted = QList<bool>(m_files.size(), true);
    endResetModel();
    emit wantedChanged();
}

bool PreviewFilesModel::isWanted(int row) const
{
    // A row outside the list reads as wanted.
    return m_wanted.value(row, true);
}

void PreviewFilesModel::setWanted(int row, bool wanted)
{
    // An out-of-range row or an unchanged value is ignored and emits nothing.
    if (row < 0 || row >= m_wanted.size() || m_wanted[row] == wanted)
        return;
    m_wanted[row] = wanted;
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
    emit wantedChanged();
}

void PreviewFilesModel::setAllWanted(bool wanted)
{
    std::fill(m_wanted.begin(), m_wanted.end(), wanted);
    // dataChanged covers column 0 of every row and is skipped for an empty list; wantedChanged is
    // emitted either way.
    if (!m_files.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
    emit wantedChanged();
}

bool PreviewFilesModel::allWanted() const
{
    // True for an empty list.
    return std::all_of(m_wanted.begin(), m_wanted.end(), [](bool w) { return w; });
}

std::int64_t PreviewFilesModel::wantedSize() const
{
    std::int64_t total = 0;
    for (qsizetype i = 0; i < m_files.size(); ++i)
        if (m_wanted[i])
            total += std::max<std::int64_t>(0, m_files[i].size);
    return total;
}

int PreviewFilesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_files.size());
}

int PreviewFilesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant PreviewFilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_files.size())
        return {};
    const TorrentFileEntry& file = m_files[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? file.path : formatBytes(file.size);
    case Qt::ToolTipRole:
        return index.column() == 0 ? QVariant(file.path) : QVariant();
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return m_wanted[index.row()] ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        return m_font;
    case Qt::SizeHintRole:
        // Only column 0 gives a size hint, which sets the row height to 26.
        return index.column() == 0 ? QVariant(QSize(0, kRowHeight)) : QVariant();
    default:
        return {};
    }
}

bool PreviewFilesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    // Any state other than Checked, including PartiallyChecked, counts as not wanted.
    setWanted(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags PreviewFilesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are enabled but neither selectable nor editable; only the path column carries a tick.
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace hl
