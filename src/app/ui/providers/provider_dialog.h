#pragma once

#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/ui_context.h"
#include "models/provider_models.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace hl {

class FilledButton;
class ProgressRing;
class SegmentedControl;

// Adds or edits one feed provider: its kind, name, address, Torznab key and
// categories, schedule and flags, with a test fetch that records nothing.
// "Save" stores it through the aggregator, "Delete" removes an existing one.
class ProviderDialog : public FormDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 560;
    static constexpr int kIntervalWidth = 160;

    ProviderDialog(UiContext context, std::optional<TorrentProvider> provider, QWidget* parent = nullptr);

    // A trimmed http or https address with a host.
    static bool isValidUrl(const QString& text);
    // "OK · 120 ms · 2 items · avg 7 seeds" or "Failed: …".
    static QString resultText(const ProviderCheck& check);

    ProviderKind kind() const { return m_kind; }
    bool isEditing() const { return m_original.has_value(); }
    bool isValid() const;
    bool isTesting() const { return m_testing; }
    const std::optional<ProviderCheck>& testResult() const { return m_result; }
    // The provider "Save" stores: the form's values, with a fresh id for a
    // new provider (drawn once per dialog).
    TorrentProvider builtProvider() const;

    SegmentedControl* kindSelector() const { return m_kindSelector; }
    QLabel* helpText() const { return m_help; }
    QLineEdit* nameField() const { return m_name; }
    QLabel* urlCaption() const { return m_urlCaption; }
    QLineEdit* urlField() const { return m_url; }
    // The row of the Torznab-only fields.
    QWidget* torznabFields() const { return m_torznab; }
    QLineEdit* apiKeyField() const { return m_apiKey; }
    QLineEdit* categoriesField() const { return m_categories; }
    QLineEdit* intervalField() const { return m_interval; }
    QCheckBox* monitorCheck() const { return m_monitor; }
    QCheckBox* followCheck() const { return m_follow; }
    QPushButton* testButton() const { return m_test; }
    ProgressRing* testSpinner() const { return m_spinner; }
    QLabel* resultLabel() const { return m_resultLabel; }
    // Null for a new provider.
    QPushButton* deleteButton() const { return m_delete; }
    FilledButton* saveButton() const { return m_save; }

private:
    QWidget* buildForm(QWidget* parent, const TorrentProvider& start);
    void setKind(ProviderKind kind);
    void updateState();
    void showResult();
    QCoro::Task<void> runTest();
    void save();
    void remove();

    UiContext m_context;
    std::optional<TorrentProvider> m_original;
    QString m_newId;
    ProviderKind m_kind = ProviderKind::torznab;
    bool m_testing = false;
    std::optional<ProviderCheck> m_result;

    SegmentedControl* m_kindSelector = nullptr;
    QLabel* m_help = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_urlCaption = nullptr;
    QLineEdit* m_url = nullptr;
    QWidget* m_torznab = nullptr;
    QLineEdit* m_apiKey = nullptr;
    QLineEdit* m_categories = nullptr;
    QLineEdit* m_interval = nullptr;
    QCheckBox* m_monitor = nullptr;
    QCheckBox* m_follow = nullptr;
    QPushButton* m_test = nullptr;
    ProgressRing* m_spinner = nullptr;
    QLabel* m_resultLabel = nullptr;
    QPushButton* m_delete = nullptr;
    FilledButton* m_save = nullptr;
};

// Opens the provider editor over the context's screen without blocking it;
// the dialog deletes itself once closed.
void openProviderDialog(const UiContext& context, std::optional<TorrentProvider> provider);

} // namespace hl
