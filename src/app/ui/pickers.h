#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace hl::pickers {

// The platform's file and folder pickers. Tests replace them so a picker
// "answers" without a desktop; nullptr restores the real one.
using FilesPicker = std::function<QList<QString>(QWidget* parent, QString title, QString filter)>;
using FilePicker = std::function<std::optional<QString>(QWidget* parent, QString title, QString filter)>;
using FolderPicker = std::function<std::optional<QString>(QWidget* parent, QString start, QString acceptLabel)>;
using SavePicker = std::function<std::optional<QString>(QWidget* parent, QString suggestedPath, QString filter)>;

void setFilesPicker(FilesPicker picker);
void setFilePicker(FilePicker picker);
void setFolderPicker(FolderPicker picker);
void setSavePicker(SavePicker picker);

// Several existing files; empty when cancelled. filter like "Torrent files (*.torrent)".
QList<QString> pickFiles(QWidget* parent, const QString& title, const QString& filter);
// One existing file; none when cancelled. An empty filter offers every file.
std::optional<QString> pickFile(QWidget* parent, const QString& title, const QString& filter = {});
// One folder; none when cancelled. An empty start opens without a starting folder.
std::optional<QString> pickFolder(QWidget* parent, const QString& start, const QString& acceptLabel = {});
// A path to save to; none when cancelled.
std::optional<QString> pickSavePath(QWidget* parent, const QString& suggestedPath, const QString& filter);

} // namespace hl::pickers
