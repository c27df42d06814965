#pragma once

#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/ui_context.h"
#include "engine/engine_models.h"
#include "state/torrent_controller.h"

#include <QCoroTask>

#include <optional>

class QCheckBox;
class QLabel;
class QStackedWidget;
class QTreeView;

namespace hl {

class ElidedLabel;
class FilledButton;
class FolderField;
class FlowLayout;
class LabelField;
class PreviewFilesModel;

// Adds one .torrent file with options. The file is inspected first so the
// user sees its name, size and files, can leave files out, and chooses the
// save folder, a label and how it starts. "OK" hands the choices to the
// controller and closes once the torrent is added; a failed add keeps the
// dialog open with every choice as it was (the controller tells why).
class AddTorrentDialog : public FormDialog {
    Q_OBJECT
public:
    enum class Phase { loading, failed, ready };

    AddTorrentDialog(UiContext context, QString path, QWidget* parent = nullptr);

    Phase phase() const { return m_phase; }
    QString failureText() const { return m_failure; }
    const std::optional<TorrentPreview>& preview() const { return m_preview; }
    bool isBusy() const { return m_busy; }

    // Starts with the preset's save folder and start state.
    void applyPreset(const AddPreset& preset);
    // What "OK" sends to the controller with the current choices.
    AddRequest request() const;
    // One priority per file index up to the largest, unwanted files skipped;
    // none while every file is wanted.
    static std::optional<QList<FilePriority>> prioritiesFor(const QList<TorrentFileEntry>& files,
                                                            const QList<bool>& wanted);

    FolderField* folderField() const { return m_folder; }
    LabelField* labelField() const { return m_label; }
    QCheckBox* startCheck() const { return m_start; }
    QCheckBox* sequentialCheck() const { return m_sequential; }
    QTreeView* fileView() const { return m_fileView; }
    PreviewFilesModel* filesModel() const { return m_files; }
    QLabel* sizeLabel() const { return m_sizeLabel; }
    // The reason the file was refused, shown whole.
    ElidedLabel* failureLabel() const { return m_failureLabel; }
    FilledButton* okButton() const { return m_ok; }

private:
    QWidget* buildContent();
    QCoro::Task<void> inspect();
    QCoro::Task<void> add();
    void showPreview(TorrentPreview preview);
    void showFailure(const QString& text);
    void setBusy(bool busy);
    void updateOk();
    void updateSize();

    UiContext m_context;
    QString m_path;
    Phase m_phase = Phase::loading;
    QString m_failure;
    std::optional<TorrentPreview> m_preview;
    bool m_busy = false;

    QStackedWidget* m_pages;
    ElidedLabel* m_failureLabel;
    FolderField* m_folder;
    LabelField* m_label;
    QCheckBox* m_start;
    QCheckBox* m_sequential;
    PreviewFilesModel* m_files;
    QTreeView* m_fileView;
    QWidget* m_facts;
    FlowLayout* m_factsLayout;
    QLabel* m_sizeLabel;
    FilledButton* m_ok;
};

} // namespace hl
