#pragma once

#include <QString>
#include <QStringList>

namespace hl::app_folder {

// The platform's per-user data folder for this application.
QString standardLocation();

// Names the application's folder had in earlier builds. Qt names the folder
// after the executable ("harborline") when no application name is set, which
// is where builds before the name was set kept their files.
QStringList formerNames();

// When `dir` has no settings yet (and none kept aside as damaged), copies the
// first former sibling folder that has them (with subfolders) into `dir`. Failures are ignored: start-up goes
// on with whatever was copied. Blocking; run it off the UI thread.
void migrateFromFormer(const QString& dir, const QStringList& formerNames);

// Recursive copy of files and folders; other kinds of entry are skipped.
bool copyTree(const QString& from, const QString& to);

// Removes temporary files left by writes that were cut short.
void removeStaleTemporaries(const QString& dir);

} // namespace hl::app_folder
