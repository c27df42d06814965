#pragma once

#include "app/ui/ui_context.h"

#include <QKeySequence>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QToolButton;

namespace hl {

// The bar of command buttons above the main row, with the torrent filter
// field while the torrent list is shown.
class HlToolbar : public QWidget {
    Q_OBJECT
public:
    explicit HlToolbar(UiContext context, QWidget* parent = nullptr);

    void setTorrentsViewShown(bool shown);
    // Re-reads the selection and the details flag.
    void refresh();

    QToolButton* button(const QString& objectName) const;
    QLineEdit* searchField() const { return m_search; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QToolButton* addButton(const QString& objectName, const QString& tooltip, int icon);
    void addDivider();

    UiContext m_context;
    bool m_torrentsView = true;
    QList<QToolButton*> m_selectionButtons;
    QToolButton* m_details = nullptr;
    QLineEdit* m_search = nullptr;
    QHBoxLayout* m_layout = nullptr;
};

// "Add Torrent (Ctrl+O)": a tooltip naming the shortcut as this platform writes it.
QString tooltipWithShortcut(const QString& text, const QKeySequence& keys);

} // namespace hl
