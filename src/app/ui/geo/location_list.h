#pragma once

#include "app/ui/geo/peer_group.h"

#include <QList>
#include <QWidget>

class QScrollArea;

namespace hl {

// The list right of the map: one 40-point row per group, in group order,
// with the flag, the label and "{n} peers  ↓ {rate}  ↑ {rate}". Hovering a
// row highlights its group; clicking it focuses the map on it.
class LocationList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 250;
    static constexpr int kRowHeight = 40;

    explicit LocationList(QWidget* parent = nullptr);

    void setGroups(const QList<PeerGroup>& groups);
    void setHighlighted(const QString& key);

    // The two lines of row i as shown (tests); the empty text with no rows.
    QStringList rowText(int row) const;
    int rowCount() const;
    QString emptyText() const;
    QWidget* rowsWidget() const;
    // The row's centre in rowsWidget() coordinates.
    QPoint rowCentre(int row) const;

    static QString subtitle(const PeerGroup& group);

signals:
    void rowHovered(const QString& key); // empty when the pointer left the rows
    void rowClicked(const QString& key);

private:
    class Rows;
    QScrollArea* m_scroll = nullptr;
    Rows* m_rows = nullptr;
};

} // namespace hl
