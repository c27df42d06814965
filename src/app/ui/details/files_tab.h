#pragma once

#include "app/ui/details/details_page.h"
#include "app/ui/widgets/dense_table.h"
#include "models/file_order.h"

#include <QList>

#include <cstdint>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;

namespace hl {

// One file as the files tab shows it: the engine's entry with the file's
// rank in the download order and its current priority.
struct FileRow {
    TorrentFileEntry file;
    std::optional<int> rank;
    FilePriority priority = FilePriority::normal;
};

// The torrent's files with their download order and priorities; the one
// place where both are edited. The download-order bar shows for torrents of
// more than three files.
class FilesTab : public DetailsPage {
    Q_OBJECT
public:
    static constexpr int kOrderBarMinFiles = 4;

    explicit FilesTab(DetailsPageContext context, QWidget* parent = nullptr);

    void refresh(const TorrentDetails* details) override;

    DenseTable<FileRow>* table() const { return m_table; }
    QWidget* orderBar() const { return m_orderBar; }
    QToolButton* orderButton(FileMove move) const;
    QString orderExplanation() const;
    QList<std::int64_t> selectedIndices() const;

    static QList<TableCol<FileRow>> columns();

private:
    void selectionChanged(const QList<QString>& keys);
    void updateOrderBar();
    bool selectionHasRank() const;
    void openMenu(const FileRow& row, const QPoint& globalPos);
    void move(FileMove move);
    void setPriority(FilePriority priority);
    void open(const QString& path);
    // False when the torrent has gone since the last refresh.
    bool torrentStillListed() const;

    DenseTable<FileRow>* m_table = nullptr;
    QWidget* m_orderBar = nullptr;
    QList<QToolButton*> m_orderButtons; // in FileMove order
    QLabel* m_explanation = nullptr;
};

} // namespace hl
