#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QAbstractItemView;
class QCompleter;
class QLineEdit;
class QStringListModel;

namespace hl {

// A torrent label: a text field captioned "Label (optional)" that, while it
// has focus, lists below it the known labels containing what was typed
// (ignoring case). Clicking one puts it into the field; any other text may
// be typed.
class LabelField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListMaxWidth = 280;
    static constexpr int kListMaxHeight = 180;

    explicit LabelField(QList<QString> labels = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return m_edit; }
    void setLabels(QList<QString> labels);

    // The suggestions for the current text, in the labels' order.
    QList<QString> suggestions() const;
    static QList<QString> suggestionsFor(const QList<QString>& labels, const QString& text);
    // The suggestion list (shown only while it has entries and the field has focus).
    QAbstractItemView* suggestionList() const;

signals:
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSuggestions();

    QLineEdit* m_edit;
    QStringListModel* m_model;
    QCompleter* m_completer;
    QList<QString> m_labels;
};

} // namespace hl
