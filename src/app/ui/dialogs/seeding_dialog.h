#pragma once

#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/ui_context.h"
#include "models/app_settings.h"
#include "models/seed_override.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class QButtonGroup;
class QLineEdit;
class QRadioButton;

namespace hl {

class FilledButton;
class TorrentController;

// Edits the seeding override of the selected torrents: when to stop seeding
// and an extra upload cap once complete. "Apply" stores the override for
// every torrent (or removes it) and closes.
class SeedingDialog : public FormDialog {
    Q_OBJECT
public:
    // Hours and upload caps beyond this are taken as it.
    static constexpr std::int64_t kMaxValue = std::int64_t{1} << 30;

    // The dialog's starting values for the torrents.
    struct Start {
        std::optional<SeedGoal> goal;
        QString ratio;
        QString hours;
        QString upload;
    };
    static Start startFor(const TorrentController& controller, const QList<QString>& hashes);
    // The first line: which torrents the dialog is for.
    static QString torrentsText(const TorrentController& controller, const QList<QString>& hashes);
    // "seed indefinitely", "stop at ratio 2.0" or "stop after 24 h".
    static QString globalGoalText(const AppSettings& prefs);

    SeedingDialog(UiContext context, QList<QString> hashes, QWidget* parent = nullptr);

    std::optional<SeedGoal> chosenGoal() const;
    void chooseGoal(std::optional<SeedGoal> goal);
    // The override "Apply" stores, or none to return to the global settings.
    std::optional<SeedOverride> chosenOverride() const;
    bool isBusy() const { return m_busy; }

    QRadioButton* optionFor(std::optional<SeedGoal> goal) const;
    QLineEdit* ratioField() const { return m_ratio; }
    QLineEdit* hoursField() const { return m_hours; }
    QLineEdit* uploadField() const { return m_upload; }
    FilledButton* applyButton() const { return m_apply; }

private:
    QCoro::Task<void> apply();
    void updateFields();

    UiContext m_context;
    QList<QString> m_hashes;
    AppSettings m_prefs;
    bool m_busy = false;
    QButtonGroup* m_goals;
    QList<QRadioButton*> m_options; // global, indefinitely, ratio, time
    QLineEdit* m_ratio;
    QLineEdit* m_hours;
    QLineEdit* m_upload;
    FilledButton* m_apply;
};

} // namespace hl
