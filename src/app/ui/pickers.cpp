/*
 * Routes each picker call either to a replacement function installed through the matching setter
 * or, when none is set, to a QFileDialog. Each replacement lives in a function-local static, so
 * each slot starts empty and lasts for the whole run, and assigning an empty function makes the
 * boolean test fail and brings the dialog back. The dialog results are reshaped to the header's
 * types: an empty path becomes no value, and the folder dialog counts as cancelled when it is
 * rejected or returns no selection.
 */
#include "app/ui/pickers.h"

#include <QFileDialog>

namespace hl::pickers {

namespace {
// Function-local statics, so each slot is built on its first call and starts as an empty
// std::function.
FilesPicker& filesOverride()
{
    static FilesPicker picker;
    return picker;
}
FilePicker& fileOverride()
{
    static FilePicker picker;
    return picker;
}
FolderPicker& folderOverride()
{
    static FolderPicker picker;
    return picker;
}
SavePicker& saveOverride()
{
    static SavePicker picker;
    return picker;
}
} // namespace

void setFilesPicker(FilesPicker picker) { filesOverride() = std::move(picker); }
void setFilePicker(FilePicker picker) { fileOverride() = std::move(picker); }
void setFolderPicker(FolderPicker picker) { folderOverride() = std::move(picker); }
void setSavePicker(SavePicker picker) { saveOverride() = std::move(picker); }

QList<QString> pickFiles(QWidget* parent, const QString& title, const QString& filter)
{
    // An installed replacement answers alone and no dialog is opened.
    if (filesOverride())
        return filesOverride()(parent, title, filter);
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

std::optional<QString> pickFile(QWidget* parent, const QString& title, const QString& filter)
{
    if (fileOverride())
        return fileOverride()(parent, title, filter);
    const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    // QFileDialog gives an empty string on cancel, which is mapped to no value.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> pickFolder(QWidget* parent, const QString& start, const QString& acceptLabel)
{
    if (folderOverride())
        return folderOverride()(parent, start, acceptLabel);
    // A dialog object instead of the static helper, so that the accept button's label can be set;
    // an empty acceptLabel keeps Qt's default label.
    QFileDialog dialog(parent, QString(), start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!acceptLabel.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    // Rejected, or accepted with nothing selected, both count as cancelled; otherwise the first
    // selected path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> pickSavePath(QWidget* parent, const QString& suggestedPath, const QString& filter)
{
    if (saveOverride())
        return saveOverride()(parent, suggestedPath, filter);
    const QString path = QFileDialog::getSaveFileName(parent, QString(), suggestedPath, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace hl::pickers
