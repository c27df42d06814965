#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace hl {

class CountryRow;

// A searchable list of every country with a check box each: the checked
// ones first, then the rest, each group in name order. A toggle hands the
// new sorted list of codes to the change callback. Disabled, it still shows
// the selection, greyed out.
class CountryChecklist : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;
    static constexpr int kListHeight = 170;

    CountryChecklist(QList<QString> selected, std::function<void(QList<QString>)> onChanged, QWidget* parent = nullptr);

    void setSelected(QList<QString> selected);
    const QList<QString>& selected() const { return m_selected; }
    void setInputEnabled(bool enabled);
    bool inputEnabled() const { return m_enabled; }

    QLineEdit* searchField() const { return m_search; }
    QLabel* emptyLabel() const { return m_empty; }
    // The codes shown, in their order.
    QList<QString> shownCodes() const;
    // Toggles a country as a click on its row would.
    void toggle(const QString& code);

    static QString noMatchText();

private:
    void refill();

    QList<QString> m_selected;
    std::function<void(QList<QString>)> m_onChanged;
    bool m_enabled = true;
    QLineEdit* m_search;
    QScrollArea* m_scroll;
    QWidget* m_rows;
    QVBoxLayout* m_rowLayout;
    QLabel* m_empty;
    QList<CountryRow*> m_rowWidgets;
};

} // namespace hl
