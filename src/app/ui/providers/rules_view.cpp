/*
 * Builds the follow-rules panel: a header with the auto-download switch and a "New rule" button, a
 * scrolling column of one row per rule, and a fixed-height band listing the aggregator's auto-add
 * log. Rules and log are read from the context's aggregator and the switch state from the settings
 * controller, and each controller's changed signal re-runs the matching show method. User actions
 * go the other way: switches write a changed copy of the settings or the rule, while the edit and
 * "New rule" buttons open the rule dialog. showRules and showActivity compare with what they last
 * drew, so a signal that brings nothing new leaves the widgets untouched.
 */
#include "app/ui/providers/rules_view.h"

#include "app/ui/dialogs/elided_label.h"
#include "app/ui/fonts.h"
#include "app/ui/home/divider.h"
#include "app/ui/icons/icons.h"
#include "app/ui/preferences/toggle_switch.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/providers/rule_dialog.h"
#include "app/ui/theme.h"
#include "state/error_text.h"
#include "state/settings_controller.h"
#include "utils/format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace hl {

namespace {

// Side in pixels of the rule icon in the header.
constexpr int kRuleIconSize = 20;
// Side in pixels of the success or error mark at the start of each activity row.
constexpr int kActivityIconSize = 14;

// A line icon in a fixed colour, or in the palette's text colour so that it
// follows theme switches.
class IconMark : public QWidget {
public:
    // The widget is a fixed square, and the icon is painted to fill all of it.
    IconMark(Icon icon, int size, std::optional<QColor> color, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_color(std::move(color))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved on every paint rather than at construction, so with no fixed
        // colour a repaint after a palette change picks up the new text colour.
        paintIcon(painter, QRectF(rect()), m_icon, m_color.value_or(palette().color(QPalette::WindowText)));
    }

private:
    Icon m_icon;
    std::optional<QColor> m_color;
};

// A one-pixel line across the full width.
Divider* horizontalLine(QWidget* parent)
{
    auto* line = new Divider(1, 1, parent);
    // The limits and size policy are reset so that the line takes whatever width its layout gives
    // it while its height stays fixed.
    line->setMinimumWidth(0);
    line->setMaximumWidth(QWIDGETSIZE_MAX);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return line;
}

// Used for the two empty-state messages; the placeholder role gives them the palette's muted text
// colour.
QLabel* centredText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(fonts::sized(13));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// widgetResizable makes the column as wide as the viewport, so the elided labels shorten their
// text instead of needing a horizontal bar. Both backgrounds stay unfilled so the panel behind
// shows through.
QScrollArea* plainScrollArea(QWidget* column, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    scroll->setWidget(column);
    return scroll;
}

// The trailing stretch keeps rows packed at the top. Rows must therefore be inserted by index
// before it, which is why showRules and showActivity use insertWidget rather than addWidget.
QVBoxLayout* columnLayout(QWidget* column)
{
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    return layout;
}

// The object name is what showRules later uses with findChild to reach the label when it patches a
// row in place.
ElidedLabel* oneLine(const QString& name, const QFont& font, QWidget* parent)
{
    auto* label = new ElidedLabel(1, parent);
    label->setObjectName(name);
    label->setFont(font);
    return label;
}

} // namespace

RulesView::RulesView(UiContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("rulesView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(horizontalLine(this));

    // The empty message and the scroll area both take stretch 1; showRules shows exactly one of
    // them, so whichever is visible fills the space.
    m_emptyRules = centredText(tr("Rules watch your followed providers and add matching torrents automatically\n"
                                  "(e.g. \"ubuntu desktop amd64\", min. 10 seeds, label \"Linux\")."),
                               this);
    m_emptyRules->setObjectName(QStringLiteral("rulesEmptyText"));
    layout->addWidget(m_emptyRules, 1);
    // Created without a parent because setWidget in plainScrollArea reparents it and gives the
    // scroll area ownership.
    m_ruleColumn = new QWidget;
    m_ruleColumn->setObjectName(QStringLiteral("ruleList"));
    m_ruleLayout = columnLayout(m_ruleColumn);
    m_ruleScroll = plainScrollArea(m_ruleColumn, this);
    layout->addWidget(m_ruleScroll, 1);

    layout->addWidget(horizontalLine(this));
    auto* heading = new QLabel(tr("Recent activity"), this);
    heading->setObjectName(QStringLiteral("activityHeading"));
    heading->setFont(fonts::sized(13, QFont::DemiBold));
    heading->setContentsMargins(14, 8, 14, 4);
    layout->addWidget(heading);
    auto* band = new QWidget(this);
    band->setObjectName(QStringLiteral("activityBand"));
    // The band keeps the same height however long the log is; extra entries scroll inside it.
    band->setFixedHeight(kActivityHeight);
    auto* bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->setSpacing(0);
    m_emptyActivity = centredText(tr("Nothing added by rules this session"), band);
    m_emptyActivity->setObjectName(QStringLiteral("activityEmptyText"));
    bandLayout->addWidget(m_emptyActivity);
    m_activityColumn = new QWidget;
    m_activityColumn->setObjectName(QStringLiteral("activityList"));
    m_activityLayout = columnLayout(m_activityColumn);
    m_activityScroll = plainScrollArea(m_activityColumn, band);
    bandLayout->addWidget(m_activityScroll);
    layout->addWidget(band);

    // Either controller may be absent. Without settings, showSetting disables the switch; without
    // an aggregator, no rules or activity are ever shown.
    if (m_context.settings)
        connect(m_context.settings, &SettingsController::changed, this, &RulesView::showSetting);
    if (m_context.aggregator)
        connect(m_context.aggregator, &AggregatorController::changed, this, [this] {
            showRules();
            showActivity();
        });
    // Initial fill. The show methods do the same work later in response to signals.
    showSetting();
    showRules();
    showActivity();
}

QWidget* RulesView::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("rulesHeader"));
    // One pixel less than kHeaderHeight, so the header and the one-pixel line below it together
    // take kHeaderHeight.
    header->setFixedHeight(kHeaderHeight - 1);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    row->addWidget(new IconMark(Icon::rule, kRuleIconSize, std::nullopt, header));
    auto* title = new QLabel(tr("Follow rules"), header);
    title->setObjectName(QStringLiteral("rulesTitle"));
    title->setFont(fonts::sized(15, QFont::DemiBold));
    row->addWidget(title);
    row->addStretch(1);

    auto* label = new QLabel(tr("Auto-download"), header);
    label->setObjectName(QStringLiteral("autoDownloadLabel"));
    label->setFont(fonts::sized(12.5));
    row->addWidget(label);
    m_autoDownload = new ToggleSwitch(header);
    m_autoDownload->setObjectName(QStringLiteral("autoDownloadSwitch"));
    m_autoDownload->setAccessibleName(label->text());
    label->setBuddy(m_autoDownload);
    row->addWidget(m_autoDownload);
    // Returns early when there is no settings controller, or when the value already matches. This
    // way a toggle that would change nothing writes nothing; showSetting also blocks signals while
    // it sets the switch. Otherwise only autoDownloadEnabled is changed on a copy of the current
    // settings.
    connect(m_autoDownload, &ToggleSwitch::toggled, this, [this](bool on) {
        SettingsController* settings = m_context.settings;
        if (!settings || settings->settings().autoDownloadEnabled == on)
            return;
        detach(settings->update(settings->settings().copyWith([on](AppSettings& s) { s.autoDownloadEnabled = on; })));
    });
    row->addSpacing(8);

    auto* newRule = new FilledButton(Icon::plus, tr("New rule"), header);
    newRule->setObjectName(QStringLiteral("newRuleButton"));
    // nullopt opens the dialog for a new rule; the edit button passes an existing one.
    connect(newRule, &QPushButton::clicked, this, [this] { openRuleDialog(m_context, std::nullopt); });
    m_newRule = newRule;
    row->addWidget(newRule);
    return header;
}

// Example: words pattern "ubuntu", minSeeders 10, maxSizeMB 0, no provider ids, label "Linux"
// gives "words: ubuntu · ≥ 10 seeds · all followed providers · label Linux". Zero limits are
// omitted. A provider id the aggregator no longer knows shows as "?" in its place, so the list
// keeps its length.
QString RulesView::summaryFor(const FollowRule& rule, const AggregatorController& aggregator)
{
    QStringList parts;
    parts.append(rule.useRegex ? tr("regex /%1/").arg(rule.pattern) : tr("words: %1").arg(rule.pattern));
    if (!rule.exclude.isEmpty())
        parts.append(tr("excluding %1").arg(rule.exclude));
    if (rule.minSeeders > 0)
        parts.append(tr("≥ %1 seeds").arg(rule.minSeeders));
    if (rule.maxSizeMB > 0)
        parts.append(tr("≤ %1 MB").arg(rule.maxSizeMB));
    if (rule.providerIds.isEmpty()) {
        parts.append(tr("all followed providers"));
    } else {
        QStringList names;
        for (const QString& id : rule.providerIds) {
            const std::optional<TorrentProvider> provider = aggregator.providerById(id);
            names.append(provider ? provider->name : QStringLiteral("?"));
        }
        parts.append(names.join(QStringLiteral(", ")));
    }
    if (!rule.label.isEmpty())
        parts.append(tr("label %1").arg(rule.label));
    if (rule.onePerEpisode)
        parts.append(tr("one per episode"));
    return parts.join(QStringLiteral(" · "));
}

QString RulesView::activityText(const AutoAddEntry& entry)
{
    // Time, rule name and provider name always appear; the error becomes a fourth part only when
    // the entry has one.
    QString text = QStringLiteral("%1 · %2 · %3").arg(formatDateTime(entry.time), entry.ruleName, entry.providerName);
    if (entry.error)
        text += QStringLiteral(" · ") + *entry.error;
    return text;
}

// One entry per rule, in the aggregator's order; the list is empty when there is no aggregator.
QList<RulesView::RowContent> RulesView::rowContents() const
{
    QList<RowContent> out;
    if (!m_context.aggregator)
        return out;
    for (const FollowRule& rule : m_context.aggregator->rules())
        out.append({rule.id, rule.enabled, rule.name, summaryFor(rule, *m_context.aggregator)});
    return out;
}

void RulesView::showSetting()
{
    const bool on = m_context.settings && m_context.settings->settings().autoDownloadEnabled;
    // Blocking signals keeps this programmatic change from reaching the toggled handler and
    // writing the setting back.
    const QSignalBlocker quiet(m_autoDownload);
    m_autoDownload->setChecked(on);
    m_autoDownload->setEnabled(m_context.settings != nullptr);
}

void RulesView::showRules()
{
    const QList<RowContent> contents = rowContents();
    // Visibility is set before the early return, so the empty message is correct even on the first
    // call, when both lists are empty and nothing is built.
    m_emptyRules->setVisible(contents.isEmpty());
    m_ruleScroll->setVisible(!contents.isEmpty());
    if (contents == m_shownRows)
        return;
    // Same ids at the same positions means only enabled state, names or summaries changed, so the
    // existing widgets can be reused.
    bool sameRules = contents.size() == m_shownRows.size();
    for (qsizetype i = 0; sameRules && i < contents.size(); ++i)
        sameRules = contents[i].id == m_shownRows[i].id;
    m_shownRows = contents;

    if (sameRules) {
        // The same rules in the same order: update the rows in place, so a
        // switch being used keeps its focus.
        for (qsizetype i = 0; i < contents.size(); ++i) {
            // Relies on m_ruleRows matching the previously shown rows index by index, which holds
            // because both are rebuilt together below.
            QWidget* row = m_ruleRows[i];
            auto* toggle = row->findChild<ToggleSwitch*>(QStringLiteral("ruleSwitch"));
            // Blocked so that re-checking the switch does not call setRuleEnabled again.
            const QSignalBlocker quiet(toggle);
            toggle->setChecked(contents[i].enabled);
            row->findChild<ElidedLabel*>(QStringLiteral("ruleName"))->setText(contents[i].name);
            row->findChild<ElidedLabel*>(QStringLiteral("ruleSummary"))->setText(contents[i].summary);
        }
        return;
    }
    // Rows go later: this may run inside the click of one of their switches.
    for (QWidget* row : std::as_const(m_ruleRows)) {
        // Hiding at once removes the old rows from view before the deferred deletion happens.
        row->hide();
        row->deleteLater();
    }
    m_ruleRows.clear();
    // This point is only reached when contents differ from the last shown rows. Without an
    // aggregator, rowContents is always empty and equal to the initial m_shownRows, so the
    // aggregator exists here.
    const QList<FollowRule>& rules = m_context.aggregator->rules();
    for (qsizetype i = 0; i < rules.size(); ++i) {
        QWidget* row = buildRuleRow(rules[i], m_ruleColumn);
        // Index i places the row before the column's trailing stretch and keeps the aggregator's
        // order.
        m_ruleLayout->insertWidget(static_cast<int>(i), row);
        m_ruleRows.append(row);
    }
}

QWidget* RulesView::buildRuleRow(const FollowRule& rule, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("ruleRow"));
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(14, 6, 8, 6);
    line->setSpacing(12);

    auto* toggle = new ToggleSwitch(row);
    toggle->setObjectName(QStringLiteral("ruleSwitch"));
    toggle->setChecked(rule.enabled);
    toggle->setAccessibleName(tr("Enabled"));
    // Only the id is captured, so each click looks the rule up again in the aggregator's current
    // list instead of using this snapshot.
    const QString id = rule.id;
    connect(toggle, &ToggleSwitch::toggled, this, [this, id](bool on) { setRuleEnabled(id, on); });
    line->addWidget(toggle);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    ElidedLabel* name = oneLine(QStringLiteral("ruleName"), fonts::sized(13, QFont::Medium), row);
    name->setText(rule.name);
    texts->addWidget(name);
    ElidedLabel* summary = oneLine(QStringLiteral("ruleSummary"), fonts::sized(11.5), row);
    summary->setForegroundRole(QPalette::PlaceholderText);
    summary->setText(summaryFor(rule, *m_context.aggregator));
    texts->addWidget(summary);
    line->addLayout(texts, 1);

    auto* edit = new QToolButton(row);
    edit->setObjectName(QStringLiteral("ruleEdit"));
    edit->setAutoRaise(true);
    edit->setIcon(makeIcon(Icon::edit));
    edit->setIconSize(QSize(18, 18));
    edit->setFixedSize(30, 30);
    edit->setToolTip(tr("Edit rule"));
    edit->setAccessibleName(edit->toolTip());
    edit->setCursor(Qt::PointingHandCursor);
    // Opens the dialog with the rule as currently stored; if no rule has this id any more, the
    // click does nothing.
    connect(edit, &QToolButton::clicked, this, [this, id] {
        for (const FollowRule& r : m_context.aggregator->rules())
            if (r.id == id) {
                openRuleDialog(m_context, r);
                return;
            }
    });
    line->addWidget(edit);
    outer->addLayout(line);
    outer->addWidget(horizontalLine(row));
    return row;
}

// Does nothing when the id is not found or the flag already matches. Otherwise it upserts a copy
// with only enabled changed. The aggregator is not checked for null; this is reached only from
// rule rows, which exist only when there is an aggregator.
void RulesView::setRuleEnabled(const QString& id, bool enabled)
{
    AggregatorController* aggregator = m_context.aggregator;
    for (const FollowRule& rule : aggregator->rules()) {
        if (rule.id != id)
            continue;
        if (rule.enabled == enabled)
            return;
        FollowRule copy = rule;
        copy.enabled = enabled;
        detach(aggregator->upsertRule(std::move(copy)));
        return;
    }
}

void RulesView::showActivity()
{
    const QList<AutoAddEntry> log = m_context.aggregator ? m_context.aggregator->autoLog() : QList<AutoAddEntry>();
    // m_logShown makes the first call build even when the log is empty, because here visibility is
    // set after the early return.
    if (m_logShown && log == m_shownLog)
        return;
    m_logShown = true;
    m_shownLog = log;
    m_emptyActivity->setVisible(log.isEmpty());
    m_activityScroll->setVisible(!log.isEmpty());
    // The log has no in-place path: any change deletes and rebuilds every activity row.
    for (QWidget* row : std::as_const(m_activityRows)) {
        row->hide();
        row->deleteLater();
    }
    m_activityRows.clear();
    for (qsizetype i = 0; i < log.size(); ++i) {
        QWidget* row = buildActivityRow(log[i], m_activityColumn);
        m_activityLayout->insertWidget(static_cast<int>(i), row);
        m_activityRows.append(row);
    }
}

QWidget* RulesView::buildActivityRow(const AutoAddEntry& entry, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("activityRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 2, 14, 2);
    line->setSpacing(8);
    // Whether an error is present picks both the mark and its colour. The same values are stored
    // as properties on the icon, with the icon enum as an int.
    const bool failed = entry.error.has_value();
    const Icon mark = failed ? Icon::error : Icon::checkCircle;
    const QColor colour = failed ? HlColors::error : HlColors::upload;
    auto* icon = new IconMark(mark, kActivityIconSize, colour, row);
    icon->setObjectName(QStringLiteral("activityIcon"));
    icon->setProperty("hlIcon", int(mark));
    icon->setProperty("hlColor", colour);
    line->addWidget(icon);
    ElidedLabel* title = oneLine(QStringLiteral("activityTitle"), fonts::sized(12), row);
    title->setText(entry.title);
    line->addWidget(title, 1);
    // The detail is a plain label at its full text width; the title gets stretch 1, so it is the
    // title that gets elided when space runs short.
    auto* detail = new QLabel(activityText(entry), row);
    detail->setObjectName(QStringLiteral("activityDetail"));
    detail->setFont(fonts::sized(11.5));
    detail->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(detail);
    return row;
}

} // namespace hl
