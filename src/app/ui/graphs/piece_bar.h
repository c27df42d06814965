#pragma once

#include <QList>
#include <QWidget>

#include <cstdint>

namespace hl {

// A thin horizontal bar of a torrent's piece map: one slice per map cell,
// in shades of blue by how much of the cell is present, over the missing
// colour. Takes the full width it is given.
class PieceBar : public QWidget {
    Q_OBJECT
public:
    explicit PieceBar(int barHeight, QWidget* parent = nullptr);

    void setPieceMap(const QList<std::int64_t>& map);
    const QList<std::int64_t>& pieceMap() const { return m_map; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<std::int64_t> m_map;
};

} // namespace hl
