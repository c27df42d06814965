#pragma once

#include "app/ui/ui_context.h"
#include "models/provider_models.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace hl {

class BusyToolButton;
class DetailsElidedText;
class FeedTable;

// The items of one provider, or of every followed feed when no provider is
// given, under a bar with the provider's last check, a filter field and the
// edit and refresh buttons. Rebuilds when the aggregator or the torrent list
// changes, at most once per turn of the event loop.
class FeedView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 44;

    FeedView(UiContext context, std::optional<QString> providerId, QWidget* parent = nullptr);

    const std::optional<QString>& providerId() const { return m_providerId; }
    // Whether the shown provider (or, for all feeds, any provider) is refreshing.
    bool isBusy() const;

    QLabel* titleLabel() const { return m_title; }
    DetailsElidedText* lastCheckText() const { return m_lastCheck; }
    QLineEdit* filterField() const { return m_filter; }
    QToolButton* editButton() const { return m_edit; }
    BusyToolButton* refreshButton() const { return m_refresh; }
    FeedTable* table() const { return m_table; }

    static QString noProvidersText();
    static QString noItemsText();

signals:
    // The user asked to edit the shown provider.
    void editProviderRequested(QString providerId);

private:
    void rebuild();
    void refreshNow();
    void updateIcons();
    void changeEvent(QEvent* event) override;

    UiContext m_context;
    std::optional<QString> m_providerId;
    QString m_filterText;
    // What the table was last given: the aggregator's list and the filter.
    QList<FeedItem> m_source;
    QString m_shownFilter;
    bool m_rowsShown = false;
    QTimer* m_rebuildSoon;
    QLabel* m_icon;
    QLabel* m_title;
    DetailsElidedText* m_lastCheck;
    QLineEdit* m_filter;
    QAction* m_filterIcon;
    QToolButton* m_edit;
    BusyToolButton* m_refresh;
    FeedTable* m_table;
};

} // namespace hl
