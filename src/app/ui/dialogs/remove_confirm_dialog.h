#pragma once

#include "app/ui/dialogs/form_dialog.h"

#include <QList>
#include <QString>

class QCheckBox;

namespace hl {

class FilledButton;

// Asks before torrents are removed, and whether their downloaded data goes
// too. Accepted means remove; deleteFiles() then holds the answer.
class RemoveConfirmDialog : public FormDialog {
    Q_OBJECT
public:
    static constexpr int kListedNames = 5;

    RemoveConfirmDialog(QList<QString> names, bool deleteFiles, QWidget* parent = nullptr);

    bool deleteFiles() const;
    QCheckBox* deleteCheck() const { return m_deleteCheck; }
    FilledButton* removeButton() const { return m_remove; }

    static QString titleFor(qsizetype count);
    static QString bodyFor(const QList<QString>& names);

private:
    void updateButton();

    QCheckBox* m_deleteCheck;
    FilledButton* m_remove;
};

} // namespace hl
