#pragma once

#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/ui_context.h"
#include "models/provider_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace hl {

class FilledButton;
class FlowLayout;
class FolderField;
class LabelField;

// Adds or edits a follow rule, showing as it is typed which of the items
// held now the rule would take. "Save" stores the rule and closes; "Delete"
// (when editing) removes it and closes.
class RuleDialog : public FormDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 620;
    static constexpr int kContentHeight = 520;
    static constexpr int kPreviewLimit = 50;

    RuleDialog(UiContext context, std::optional<FollowRule> rule, QWidget* parent = nullptr);

    bool isNew() const { return !m_rule.has_value(); }
    // The rule the form describes, as "Save" would store it.
    FollowRule builtRule() const;
    // The compiler's message for the pattern while "Regex" is ticked; empty
    // when it compiles or is not a regular expression.
    QString regexError() const;
    // Whether the pattern is non-blank and compiles.
    bool isSavable() const;
    // The provider ids the rule is limited to; empty for all followed ones.
    QStringList chosenProviders() const { return m_providers; }
    // A line of the preview for an item.
    static QString previewLine(const FeedItem& item);

    QLineEdit* nameField() const { return m_name; }
    QCheckBox* enabledCheck() const { return m_enabled; }
    QLabel* patternCaption() const { return m_patternCaption; }
    QLineEdit* patternField() const { return m_pattern; }
    QLabel* patternError() const { return m_patternError; }
    QCheckBox* regexCheck() const { return m_regex; }
    QLineEdit* excludeField() const { return m_exclude; }
    QLineEdit* minSeedsField() const { return m_minSeeds; }
    QLineEdit* maxSizeField() const { return m_maxSize; }
    QPushButton* allFollowedChip() const { return m_allChip; }
    // One chip per followed provider, in the aggregator's order; each carries
    // the provider's id in the property "providerId".
    QList<QPushButton*> providerChips() const { return m_providerChips; }
    FolderField* folderField() const { return m_folder; }
    LabelField* labelField() const { return m_label; }
    QCheckBox* pausedCheck() const { return m_paused; }
    // Only for a new rule; null when editing.
    QCheckBox* onlyNewCheck() const { return m_onlyNew; }
    QCheckBox* onePerEpisodeCheck() const { return m_onePerEpisode; }
    QLabel* previewCaption() const { return m_previewCaption; }
    QListWidget* previewList() const { return m_preview; }
    FilledButton* saveButton() const { return m_save; }
    // Only when editing; null for a new rule.
    QPushButton* deleteButton() const { return m_delete; }

private:
    QWidget* buildPatternRow(const FollowRule& start);
    QWidget* buildNumbersRow(const FollowRule& start);
    void buildChips();
    void setProviderChosen(const QString& id, bool chosen);
    void showChips();
    void refreshState();
    void save();
    void remove();

    UiContext m_context;
    std::optional<FollowRule> m_rule;
    QStringList m_providers;
    QList<std::pair<QString, QString>> m_chipProviders; // id, name of the chips shown

    QLineEdit* m_name = nullptr;
    QCheckBox* m_enabled = nullptr;
    QLabel* m_patternCaption = nullptr;
    QLineEdit* m_pattern = nullptr;
    QLabel* m_patternError = nullptr;
    QCheckBox* m_regex = nullptr;
    QLineEdit* m_exclude = nullptr;
    QLineEdit* m_minSeeds = nullptr;
    QLineEdit* m_maxSize = nullptr;
    QWidget* m_chipRow = nullptr;
    FlowLayout* m_chipLayout = nullptr;
    QPushButton* m_allChip = nullptr;
    QList<QPushButton*> m_providerChips;
    FolderField* m_folder = nullptr;
    LabelField* m_label = nullptr;
    QCheckBox* m_paused = nullptr;
    QCheckBox* m_onlyNew = nullptr;
    QCheckBox* m_onePerEpisode = nullptr;
    QLabel* m_previewCaption = nullptr;
    QListWidget* m_preview = nullptr;
    FilledButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
};

// Opens the rule editor without blocking, over the context's window; it is
// deleted once closed.
void openRuleDialog(const UiContext& context, std::optional<FollowRule> rule);

} // namespace hl
