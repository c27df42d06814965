#pragma once

#include "app/ui/providers/provider_columns.h"
#include "app/ui/ui_context.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace hl {

class ElidedLabel;
class FilledButton;
class HealthChart;

using ProviderTable = DenseTable<ProviderRow>;

// The provider monitor: every provider ranked by health, with switches to
// follow and monitor each, and the check history of the selected one.
// Rebuilds whenever the aggregator notifies.
class ProvidersView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 44;
    static constexpr int kDetailHeight = 170;
    static constexpr int kDetailTextWidth = 280;

    explicit ProvidersView(UiContext context, QWidget* parent = nullptr);

    static QString summaryText(int online, int followed);

    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* checkAllButton() const { return m_checkAll; }
    FilledButton* addButton() const { return m_add; }
    // The panel shown instead of the table while there are no providers.
    QWidget* emptyPanel() const { return m_empty; }
    ProviderTable* table() const { return m_table; }
    // The health detail of the selected provider, under the table.
    QWidget* detailBand() const { return m_detail; }
    HealthChart* chart() const { return m_chart; }
    QLabel* detailName() const { return m_detailName; }
    QLabel* detailScore() const { return m_detailScore; }
    QLabel* detailLatency() const { return m_detailLatency; }
    QLabel* detailSchedule() const { return m_detailSchedule; }
    ElidedLabel* detailError() const { return m_detailError; }

    // The first provider, in the aggregator's order, that is selected.
    std::optional<TorrentProvider> selectedProvider() const;
    // Where the switch of a Follow or Monitor cell is drawn, in the table's
    // viewport; empty for other columns or rows not shown.
    QRect switchRect(int displayRow, const QString& columnId) const;
    // The tooltip of a point of the table's viewport (the status dots').
    QString toolTipAt(const QPoint& viewportPos) const;

    // Takes the aggregator's current state.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildEmptyPanel();
    QWidget* buildDetail();
    void updateDetail();
    void updateIcons();
    // The Follow or Monitor column under a viewport point, or -1.
    int switchColumnAt(const QPoint& viewportPos) const;
    void toggle(const ProviderRow& row, const QString& columnId);
    void openEditor(const std::optional<TorrentProvider>& provider);

    UiContext m_context;
    QList<QString> m_selection;

    QLabel* m_headerIcon = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_checkAll = nullptr;
    FilledButton* m_add = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QWidget* m_tablePage = nullptr;
    ProviderTable* m_table = nullptr;
    QWidget* m_detail = nullptr;
    QWidget* m_detailLine = nullptr;
    QLabel* m_detailName = nullptr;
    QLabel* m_detailScore = nullptr;
    QLabel* m_detailLatency = nullptr;
    QLabel* m_detailSchedule = nullptr;
    ElidedLabel* m_detailError = nullptr;
    HealthChart* m_chart = nullptr;
    QTimer* m_ageTimer = nullptr;
};

} // namespace hl
