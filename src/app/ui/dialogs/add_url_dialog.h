#pragma once

#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/ui_context.h"
#include "state/torrent_controller.h"

#include <QCoroTask>

class QCheckBox;

namespace hl {

class FilledButton;
class FolderField;
class GrowingTextEdit;
class LabelField;

// Adds any number of magnet links or web addresses of torrent files, one per
// line, with a common save folder, label and start option. Closes when every
// line was added; otherwise stays open with the text unchanged (the
// controller tells why a line failed). Closed while adding, it still adds
// the lines it accepted and then names those that failed in a notice.
class AddUrlDialog : public FormDialog {
    Q_OBJECT
public:
    AddUrlDialog(UiContext context, QString initial, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    // Starts with the preset's save folder and start state.
    void applyPreset(const AddPreset& preset);
    // What "Add" sends with every line: the save folder, label and start option.
    AddRequest request() const;
    // The notice for lines that failed after the dialog closed.
    static QString notAddedText(const QList<QString>& lines);
    // The trimmed, non-empty lines of the addresses text.
    QList<QString> addresses() const;
    static QList<QString> linesOf(const QString& text);
    // Whether clipboard text is worth offering: a magnet link, or a web
    // address that names a .torrent file.
    static bool looksLikeTorrentAddress(const QString& text);

    GrowingTextEdit* addressField() const { return m_urls; }
    FolderField* folderField() const { return m_folder; }
    LabelField* labelField() const { return m_label; }
    QCheckBox* startCheck() const { return m_start; }
    FilledButton* addButton() const { return m_add; }

private:
    QCoro::Task<void> add();
    void setBusy(bool busy);

    UiContext m_context;
    bool m_busy = false;
    GrowingTextEdit* m_urls;
    FolderField* m_folder;
    LabelField* m_label;
    QCheckBox* m_start;
    FilledButton* m_add;
};

} // namespace hl
