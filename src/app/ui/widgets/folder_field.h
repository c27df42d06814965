#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace hl {

// A folder path: a text field under its caption and a "Browse…" button that
// opens the folder picker in the folder the field names. Typed paths are
// taken as they are; the field does not check that the folder exists.
// Disabling the widget disables both.
class FolderField : public QWidget {
    Q_OBJECT
public:
    explicit FolderField(const QString& label, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return m_edit; }
    QPushButton* browseButton() const { return m_browse; }

signals:
    void textChanged(const QString& text);

private:
    void browse();

    QLineEdit* m_edit;
    QPushButton* m_browse;
};

} // namespace hl
