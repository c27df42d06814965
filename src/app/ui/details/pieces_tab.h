#pragma once

#include "app/ui/details/details_page.h"

class QLabel;
class QStackedWidget;

namespace hl {

class PieceBar;
class PieceGrid;

// Which pieces are present: a headline with a legend, the piece bar, a grid
// of one square per map cell, and a summary of the grid.
class PiecesTab : public DetailsPage {
    Q_OBJECT
public:
    explicit PiecesTab(DetailsPageContext context, QWidget* parent = nullptr);

    void refresh(const TorrentDetails* details) override;

    bool isWaitingForMetadata() const;
    QString headline() const;
    QString summary() const;
    const PieceBar* pieceBar() const { return m_bar; }
    const PieceGrid* pieceGrid() const { return m_grid; }

private:
    QStackedWidget* m_stack = nullptr;
    QWidget* m_waiting = nullptr;
    QLabel* m_headline = nullptr;
    PieceBar* m_bar = nullptr;
    PieceGrid* m_grid = nullptr;
    QLabel* m_summary = nullptr;
};

} // namespace hl
