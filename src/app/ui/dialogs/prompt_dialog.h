#pragma once

#include "app/ui/actions/hl_actions.h"
#include "app/ui/dialogs/form_dialog.h"

class QLineEdit;

namespace hl {

class GrowingTextEdit;

// Asks for one text. Accepted means answered; text() is the answer as typed.
// A one-line field answers on Return; a multi-line one takes Return as a
// line break and answers only through "OK". Suggestions appear as chips
// that replace the text.
class PromptDialog : public FormDialog {
    Q_OBJECT
public:
    PromptDialog(const PromptOptions& options, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // The field: a QLineEdit when single-line, a GrowingTextEdit when multi-line.
    QWidget* field() const;
    QList<QPushButton*> chips() const { return m_chips; }

private:
    QLineEdit* m_line = nullptr;
    GrowingTextEdit* m_multi = nullptr;
    QList<QPushButton*> m_chips;
};

} // namespace hl
