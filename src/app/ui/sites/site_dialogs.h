#pragma once

#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/ui_context.h"
#include "models/site_models.h"

#include <QCoroTask>

#include <optional>

class QComboBox;
class QLineEdit;

namespace hl {

class FilledButton;
class SitesController;

// Asks for any web address to open in the site browser without saving it.
// Return in the field or "Open" closes it with the text as typed.
class OpenUrlDialog : public FormDialog {
    Q_OBJECT
public:
    explicit OpenUrlDialog(QWidget* parent = nullptr);

    QString text() const;
    QLineEdit* urlField() const { return m_url; }
    FilledButton* openButton() const { return m_open; }

private:
    QLineEdit* m_url;
    FilledButton* m_open;
};

// Adds one of the user's own sites or edits one: its address, an optional
// name and its category. "Save" confirms only with an address; with none it
// closes without saving.
class SiteDialog : public FormDialog {
    Q_OBJECT
public:
    explicit SiteDialog(std::optional<TorrentSite> existing, QWidget* parent = nullptr);

    bool isEditing() const { return m_existing.has_value(); }
    const std::optional<TorrentSite>& existing() const { return m_existing; }
    SiteCategory category() const;

    QLineEdit* urlField() const { return m_url; }
    QLineEdit* nameField() const { return m_name; }
    QComboBox* categoryBox() const { return m_category; }
    FilledButton* saveButton() const { return m_save; }

private:
    void save();

    std::optional<TorrentSite> m_existing;
    QLineEdit* m_url;
    QLineEdit* m_name;
    QComboBox* m_category;
    FilledButton* m_save;
};

// The site that shows an address without being saved: id "tmp_" and a hash
// of the normalised address, named after its host (or the whole address),
// in the user's category. Nothing for a blank text. A magnet link stays as
// it is; the browser hands it to the add flow.
std::optional<TorrentSite> temporarySite(const QString& text);

// The Open URL dialog over the context's screen; answers the temporary site
// to open, or nothing when cancelled or left blank.
QCoro::Task<std::optional<TorrentSite>> showOpenUrlDialog(UiContext context);

// The add/edit site dialog over the context's screen; on confirmation the
// site is stored through `sites` and answered.
QCoro::Task<std::optional<TorrentSite>> showSiteDialog(UiContext context, SitesController* sites,
                                                       std::optional<TorrentSite> existing = std::nullopt);

} // namespace hl
