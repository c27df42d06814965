#pragma once

#include "app/ui/ui_context.h"
#include "models/provider_models.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QTimer;

namespace hl {

class DetailsElidedText;
class FeedTable;
class FilledButton;
class FilterChip;

// Searches several providers at once: a search field and button, a chip per
// enabled provider choosing which are searched, the providers whose search
// failed, and the merged results. The last query and its results live in
// the aggregator, so reopening the view shows them again.
class SearchView : public QWidget {
    Q_OBJECT
public:
    explicit SearchView(UiContext context, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_field; }
    FilledButton* searchButton() const { return m_button; }
    // The chips in the aggregator's order of providers, by provider id.
    const QList<QPair<QString, FilterChip*>>& chips() const { return m_chips; }
    FilterChip* chip(const QString& providerId) const;
    QWidget* chipRow() const { return m_chipRow; }
    DetailsElidedText* errorLine() const { return m_errors; }
    FeedTable* table() const { return m_table; }

    // The ids the user picked, or none while no chip has been touched
    // (then the followed providers are searched).
    const std::optional<QSet<QString>>& chipSelection() const { return m_selection; }

    // Searches for the field's text with the chosen providers; a search
    // still running is superseded.
    void runSearch();

    static QString introText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void rebuildChips();
    void toggleChip(const QString& providerId);
    bool isChipSelected(const QString& providerId, bool followed) const;

    UiContext m_context;
    std::optional<QSet<QString>> m_selection;
    QTimer* m_rebuildSoon;
    QLineEdit* m_field;
    FilledButton* m_button;
    QWidget* m_chipRow;
    QList<QPair<QString, FilterChip*>> m_chips;
    QList<QPair<QString, QString>> m_chipLabels; // id and label of each chip
    DetailsElidedText* m_errors;
    FeedTable* m_table;
    bool m_focused = false;
    // The aggregator's results as last shown.
    QList<FeedItem> m_shownResults;
    bool m_resultsShown = false;
};

} // namespace hl
