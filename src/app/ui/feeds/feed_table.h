#pragma once

#include "app/ui/feeds/feed_columns.h"
#include "app/ui/ui_context.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QMenu;
class QToolButton;

namespace hl {

class FilledButton;

using FeedItemTable = DenseTable<FeedItem>;

// Feed items in a dense table with a state icon per row, a context menu and
// a footer with the download buttons. The selection (item keys) is held
// here and survives new items for the keys still among them.
class FeedTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFooterHeight = 34;

    // `tableId` names this table's identity (its own selection and sort);
    // `initialSort` is a column id, sorted descending at first.
    FeedTable(UiContext context, QString tableId, QString initialSort, QWidget* parent = nullptr);

    const QString& tableId() const { return m_tableId; }
    void setItems(QList<FeedItem> items);
    const QList<FeedItem>& items() const { return m_items; }
    void setEmptyText(const QString& text);
    // The items whose key is selected, in the order of items().
    QList<FeedItem> selectedItems() const;

    FeedItemTable* table() const { return m_table; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* addStoppedButton() const { return m_addStopped; }
    FilledButton* downloadButton() const { return m_download; }
    // The context menu while it is open.
    QMenu* openMenu() const;

    // Adds the items one after another through the aggregator and then says
    // what was added: "Added "{title}"" for one, "Added {n} torrents" for
    // several, nothing for none (failures are reported by the torrent
    // controller). Touches no widget, so the caller may go away meanwhile.
    static QCoro::Task<void> downloadItems(UiContext context, QList<FeedItem> items,
                                           std::optional<bool> startPaused);

signals:
    void selectionChanged();

private:
    void select(const QList<QString>& keys);
    void updateFooter();
    void downloadSelected(std::optional<bool> startPaused);
    void showMenu(const FeedItem& clicked, const QPoint& globalPos);
    bool eventFilter(QObject* watched, QEvent* event) override;

    UiContext m_context;
    QString m_tableId;
    QList<FeedItem> m_items;
    QList<QString> m_selection;
    FeedItemTable* m_table;
    QLabel* m_count;
    QToolButton* m_addStopped;
    FilledButton* m_download;
    QPointer<QMenu> m_menu;
};

} // namespace hl
