#pragma once

#include "app/ui/ui_context.h"

#include <QWidget>

namespace hl {

class DetailsPanel;
class SplitterGrip;
class TorrentList;

// The torrent list and, while details are shown, the details panel under it
// with a grip between them.
class TorrentsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinPanel = 120;

    explicit TorrentsView(UiContext context, QWidget* parent = nullptr);

    TorrentList* list() const { return m_list; }
    DetailsPanel* details() const { return m_details; }
    int storedPanelHeight() const { return m_storedHeight; }
    // The panel's height for the available height: the stored height clamped
    // to 120 .. available - 120 (never below 120).
    static int panelHeightFor(int stored, int available);
    int shownPanelHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    UiContext m_context;
    TorrentList* m_list;
    SplitterGrip* m_grip;
    DetailsPanel* m_details;
    int m_storedHeight = 260;
};

} // namespace hl
