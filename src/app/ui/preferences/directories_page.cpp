/*
 * Builds the Directories page: the default download folder, a switch for moving completed
 * downloads, and the completed folder field, which is enabled only while that switch is on.
 */
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/widgets/folder_field.h"

namespace hl {

void buildDirectoriesPage(PageBuilder& page)
{
    page.section(QStringLiteral("Location of downloaded files"));
    FolderField* save = page.folderField(QStringLiteral("Default download folder"), PreferencesDraft::Editor::savePath);
    save->setObjectName(QStringLiteral("savePathField"));
    page.section(QStringLiteral("Completed downloads"));
    page.switchRow(QStringLiteral("Move completed downloads to"), &AppSettings::moveCompleted);
    FolderField* move = page.folderField(QStringLiteral("Completed folder"), PreferencesDraft::Editor::movePath);
    move->setObjectName(QStringLiteral("movePathField"));
    // The watch runs now and after every draft change, so the field greys out as soon as the
    // switch is turned off.
    page.watch(move, [move](const AppSettings& s) { move->setEnabled(s.moveCompleted); });
}

} // namespace hl
