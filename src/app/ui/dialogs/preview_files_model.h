#pragma once

#include "engine/engine_models.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QList>

#include <cstdint>

namespace hl {

// The files of a torrent about to be added, each with a wanted tick.
// Column 0 is the path with the tick, column 1 the size.
class PreviewFilesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 26;

    explicit PreviewFilesModel(QObject* parent = nullptr);

    // Every file starts wanted.
    void setFiles(QList<TorrentFileEntry> files);
    const QList<TorrentFileEntry>& files() const { return m_files; }

    bool isWanted(int row) const;
    void setWanted(int row, bool wanted);
    void setAllWanted(bool wanted);
    bool allWanted() const;
    std::int64_t wantedSize() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void wantedChanged();

private:
    QList<TorrentFileEntry> m_files;
    QList<bool> m_wanted;
    QFont m_font;
};

} // namespace hl
