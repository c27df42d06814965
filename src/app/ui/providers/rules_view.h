#pragma once

#include "app/ui/ui_context.h"
#include "state/aggregator_controller.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace hl {

class ToggleSwitch;

// The follow rules: a header with the auto-download switch and "New rule",
// one row per rule (its switch, name, what it matches and an edit button),
// and below them what the rules added this session.
class RulesView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 44;
    static constexpr int kActivityHeight = 150;

    explicit RulesView(UiContext context, QWidget* parent = nullptr);

    // What the rule matches, as its row says it: the parts joined by " · ".
    static QString summaryFor(const FollowRule& rule, const AggregatorController& aggregator);
    // The second line of an activity row.
    static QString activityText(const AutoAddEntry& entry);

    ToggleSwitch* autoDownloadSwitch() const { return m_autoDownload; }
    QPushButton* newRuleButton() const { return m_newRule; }
    // The shown rows, in the aggregator's order ("ruleRow" with the children
    // "ruleSwitch", "ruleName", "ruleSummary" and "ruleEdit").
    QList<QWidget*> ruleRows() const { return m_ruleRows; }
    // The shown activity rows, newest first ("activityRow" with the children
    // "activityIcon", "activityTitle" and "activityDetail"; the icon carries
    // the properties "hlIcon" and "hlColor").
    QList<QWidget*> activityRows() const { return m_activityRows; }

private:
    struct RowContent {
        QString id;
        bool enabled = true;
        QString name;
        QString summary;

        bool operator==(const RowContent&) const = default;
    };

    QWidget* buildHeader();
    QWidget* buildRuleRow(const FollowRule& rule, QWidget* parent);
    QWidget* buildActivityRow(const AutoAddEntry& entry, QWidget* parent);
    QList<RowContent> rowContents() const;
    void showSetting();
    void showRules();
    void showActivity();
    void setRuleEnabled(const QString& id, bool enabled);

    UiContext m_context;
    ToggleSwitch* m_autoDownload = nullptr;
    QPushButton* m_newRule = nullptr;
    QLabel* m_emptyRules = nullptr;
    QScrollArea* m_ruleScroll = nullptr;
    QWidget* m_ruleColumn = nullptr;
    QVBoxLayout* m_ruleLayout = nullptr;
    QList<QWidget*> m_ruleRows;
    QList<RowContent> m_shownRows;
    QLabel* m_emptyActivity = nullptr;
    QScrollArea* m_activityScroll = nullptr;
    QWidget* m_activityColumn = nullptr;
    QVBoxLayout* m_activityLayout = nullptr;
    QList<QWidget*> m_activityRows;
    QList<AutoAddEntry> m_shownLog;
    bool m_logShown = false;
};

} // namespace hl
