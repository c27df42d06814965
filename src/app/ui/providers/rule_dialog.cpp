/*
 * Edits or creates one follow rule: a pattern with an optional regex, excluded words, seed and
 * size limits, provider chips, where to save it and how to add items, plus a live preview of the
 * cached items that match. Every field change runs refreshState, which validates the pattern,
 * enables or disables Save, and asks the aggregator to preview the rule built from the form. The
 * provider chips mirror m_providers, an ordered id list in which empty means all followed
 * providers; clicks edit that list and showChips then resyncs every chip's check state. The chip
 * row is rebuilt when the aggregator's followed providers change, and Save and Delete hand their
 * work to the aggregator before closing the dialog.
 */
#include "app/ui/providers/rule_dialog.h"

#include "app/ui/dialogs/dialog_keys.h"
#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/flow_layout.h"
#include "app/ui/home/divider.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/folder_field.h"
#include "app/ui/widgets/form_fields.h"
#include "app/ui/widgets/label_field.h"
#include "app/ui/widgets/num_field.h"
#include "state/aggregator_controller.h"
#include "state/error_text.h"
#include "state/torrent_controller.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace hl {

namespace {

// Caps the digit fields at 9 characters, so at most 999999999 can be typed.
constexpr int kNumberLength = 9;

QCheckBox* option(const QString& name, const QString& text, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setFont(dialog_style::option());
    box->setChecked(checked);
    return box;
}

QLineEdit* textField(const QString& name, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    return field;
}

QLineEdit* digitsField(const QString& name, std::int64_t value, QWidget* parent)
{
    QLineEdit* field = textField(name, QString::number(value), parent);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setMaxLength(kNumberLength);
    // The pattern also accepts the empty string, so a cleared field is allowed while typing.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), field));
    return field;
}

QPushButton* makeChip(const QString& name, const QString& text, QWidget* parent)
{
    auto* chip = new QPushButton(text, parent);
    chip->setObjectName(name);
    chip->setCheckable(true);
    chip->setAutoDefault(false);
    // Tab focus only, so clicking a chip leaves keyboard focus on the field being edited.
    chip->setFocusPolicy(Qt::TabFocus);
    chip->setCursor(Qt::PointingHandCursor);
    // Colours come from palette roles, so the chips follow the active theme, and the checked state
    // takes the highlight colours.
    chip->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); border-radius: 8px; padding: 3px 10px; "
        "background: palette(base); }"
        "QPushButton:hover { background: palette(alternate-base); }"
        "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text); "
        "border-color: palette(highlight); }"));
    return chip;
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette p = widget->palette();
    // Both the Active and Inactive groups are set, so the colour holds when the window loses
    // focus; the Disabled group keeps its own colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, colour);
        p.setColor(group, QPalette::ButtonText, colour);
    }
    widget->setPalette(p);
}

// The followed providers, as the chips show them.
QList<std::pair<QString, QString>> followedProviders(const AggregatorController* aggregator)
{
    // Each pair is an id and a name, in the aggregator's order; the list is empty without an
    // aggregator.
    QList<std::pair<QString, QString>> out;
    if (!aggregator)
        return out;
    for (const TorrentProvider& provider : aggregator->providers())
        if (provider.followed)
            out.append({provider.id, provider.name});
    return out;
}

} // namespace

RuleDialog::RuleDialog(UiContext context, std::optional<FollowRule> rule, QWidget* parent)
    : FormDialog(rule ? tr("Edit Follow Rule") : tr("New Follow Rule"), parent),
      m_context(std::move(context)),
      m_rule(std::move(rule))
{
    setObjectName(QStringLiteral("ruleDialog"));
    setContentWidth(kContentWidth);
    contentArea()->setFixedHeight(kContentHeight);
    // A new rule starts from FollowRule's defaults.
    const FollowRule start = m_rule.value_or(FollowRule());
    m_providers = start.providerIds;
    // Duplicates are removed so the saved list holds each id once.
    m_providers.removeDuplicates();
    QWidget* area = contentArea();

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(12);
    m_name = textField(QStringLiteral("nameField"), start.name, area);
    nameRow->addWidget(captionedField(tr("Rule name"), m_name, area), 1);
    m_enabled = option(QStringLiteral("enabledCheck"), tr("Enabled"), start.enabled, area);
    nameRow->addWidget(m_enabled, 0, Qt::AlignBottom);
    content()->addLayout(nameRow);
    content()->addSpacing(10);

    content()->addWidget(buildPatternRow(start));
    content()->addSpacing(10);
    content()->addWidget(buildNumbersRow(start));
    content()->addSpacing(10);

    m_chipRow = new QWidget(area);
    m_chipRow->setObjectName(QStringLiteral("providerChips"));
    m_chipLayout = new FlowLayout(6, 4, m_chipRow);
    auto* chipsCaption = new QLabel(tr("Providers:"), m_chipRow);
    chipsCaption->setFont(dialog_style::option());
    m_chipLayout->addWidget(chipsCaption);
    m_allChip = makeChip(QStringLiteral("allFollowedChip"), tr("All followed"), m_chipRow);
    // All followed empties the list, which stands for every followed provider; clicking it while
    // checked leaves it checked, because showChips rechecks it.
    connect(m_allChip, &QPushButton::clicked, this, [this] {
        m_providers.clear();
        showChips();
        refreshState();
    });
    m_chipLayout->addWidget(m_allChip);
    chipsCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The caption is given the chip height so it sits level with the chips in the flow layout.
    chipsCaption->setFixedHeight(m_allChip->sizeHint().height());
    buildChips();
    content()->addWidget(m_chipRow);
    content()->addSpacing(10);

    auto* whereRow = new QHBoxLayout;
    whereRow->setSpacing(12);
    m_folder = new FolderField(tr("Save in (empty = default)"), area);
    m_folder->setText(start.savePath);
    whereRow->addWidget(m_folder, 2);
    // Label suggestions come from the torrent controller; without one the field starts with no
    // suggestions.
    m_label = new LabelField(m_context.torrents ? m_context.torrents->allLabels() : QList<QString>(), area);
    m_label->setText(start.label);
    whereRow->addWidget(m_label, 1, Qt::AlignBottom);
    content()->addLayout(whereRow);
    content()->addSpacing(10);

    auto* optionsRow = new QHBoxLayout;
    optionsRow->setSpacing(16);
    m_paused = option(QStringLiteral("pausedCheck"), tr("Add stopped"), start.startPaused, area);
    optionsRow->addWidget(m_paused);
    m_onePerEpisode = option(QStringLiteral("onePerEpisodeCheck"), tr("One item per episode"), start.onePerEpisode, area);
    m_onePerEpisode->setToolTip(
        tr("Take only the first release of each episode. Titles such as S01E02, 1x02 or a date (2024.03.05) name "
           "an episode; other releases of an episode already taken are skipped."));
    optionsRow->addWidget(m_onePerEpisode);
    optionsRow->addStretch(1);
    content()->addLayout(optionsRow);
    // The only-new option exists only for a new rule; m_onlyNew stays null when editing, and save
    // checks for that.
    if (isNew()) {
        content()->addSpacing(6);
        m_onlyNew = option(QStringLiteral("onlyNewCheck"),
                           tr("Only items published from now on (skip the current backlog)"), true, area);
        content()->addWidget(m_onlyNew, 0, Qt::AlignLeft);
    }
    content()->addSpacing(10);

    auto* line = new Divider(1, 1, area);
    line->setMinimumWidth(0);
    line->setMaximumWidth(QWIDGETSIZE_MAX);
    content()->addWidget(line);
    content()->addSpacing(8);
    m_previewCaption = dialog_style::smallText(QString(), area);
    m_previewCaption->setObjectName(QStringLiteral("previewCaption"));
    content()->addWidget(m_previewCaption);
    content()->addSpacing(4);
    m_preview = new QListWidget(area);
    m_preview->setObjectName(QStringLiteral("previewList"));
    m_preview->setFrameShape(QFrame::NoFrame);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    m_preview->setFocusPolicy(Qt::NoFocus);
    m_preview->setTextElideMode(Qt::ElideRight);
    m_preview->setUniformItemSizes(true);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_preview->setFont(dialog_style::option());
    m_preview->viewport()->setAutoFillBackground(false);
    m_preview->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    content()->addWidget(m_preview, 1);

    // Delete appears only when editing an existing rule.
    if (!isNew()) {
        m_delete = textButton(tr("Delete"), this);
        m_delete->setObjectName(QStringLiteral("deleteButton"));
        setTextColour(m_delete, HlColors::error);
        connect(m_delete, &QPushButton::clicked, this, &RuleDialog::remove);
        setFooterWidget(m_delete);
    }
    addCancelButton();
    m_save = addFilledButton(tr("Save"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, &RuleDialog::save);

    // Each text field and check box reruns refreshState; chip clicks call it themselves.
    for (QLineEdit* field : {m_name, m_pattern, m_exclude, m_minSeeds, m_maxSize})
        connect(field, &QLineEdit::textChanged, this, &RuleDialog::refreshState);
    connect(m_folder, &FolderField::textChanged, this, &RuleDialog::refreshState);
    connect(m_label, &LabelField::textChanged, this, &RuleDialog::refreshState);
    for (QCheckBox* box : {m_enabled, m_regex, m_paused, m_onePerEpisode})
        connect(box, &QCheckBox::toggled, this, &RuleDialog::refreshState);
    if (m_context.aggregator)
        connect(m_context.aggregator, &AggregatorController::changed, this, [this] {
            // Chips are rebuilt only when the followed list differs in ids, names or order, while
            // the preview is recomputed on every notification.
            if (followedProviders(m_context.aggregator) != m_chipProviders)
                buildChips();
            refreshState();
        });
    refreshState();
    // No focus set here: showing the dialog focuses its first field, the name.
}

QWidget* RuleDialog::buildPatternRow(const FollowRule& start)
{
    auto* row = new QWidget(contentArea());
    m_pattern = textField(QStringLiteral("patternField"), start.pattern, row);
    m_regex = option(QStringLiteral("regexCheck"), tr("Regex"), start.useRegex, row);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    m_patternCaption = fieldCaption(QString(), row);
    m_patternCaption->setObjectName(QStringLiteral("patternCaption"));
    m_patternCaption->setBuddy(m_pattern);
    grid->addWidget(m_patternCaption, 0, 0);
    grid->addWidget(m_pattern, 1, 0);
    grid->addWidget(m_regex, 1, 1);
    m_patternError = new QLabel(row);
    m_patternError->setObjectName(QStringLiteral("patternError"));
    m_patternError->setFont(dialog_style::smallBody());
    m_patternError->setWordWrap(true);
    setTextColour(m_patternError, HlColors::error);
    grid->addWidget(m_patternError, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    return row;
}

QWidget* RuleDialog::buildNumbersRow(const FollowRule& start)
{
    auto* row = new QWidget(contentArea());
    m_exclude = textField(QStringLiteral("excludeField"), start.exclude, row);
    m_minSeeds = digitsField(QStringLiteral("minSeedsField"), start.minSeeders, row);
    m_maxSize = digitsField(QStringLiteral("maxSizeField"), start.maxSizeMB, row);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(captionedField(tr("Exclude words (comma separated)"), m_exclude, row), 2);
    line->addWidget(captionedField(tr("Min seeds"), m_minSeeds, row), 1);
    line->addWidget(captionedField(tr("Max size (MB)"), m_maxSize, row), 1);
    return row;
}

void RuleDialog::buildChips()
{
    // Old chips leave the layout and are hidden at once, while their deletion waits for the event
    // loop.
    for (QPushButton* chip : std::as_const(m_providerChips)) {
        m_chipLayout->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    m_providerChips.clear();
    m_chipProviders = followedProviders(m_context.aggregator);
    // Chosen ids of providers that are no longer followed stay in m_providers; they simply get no
    // chip.
    for (const auto& [id, name] : std::as_const(m_chipProviders)) {
        QPushButton* chip = makeChip(QStringLiteral("providerChip"), name, m_chipRow);
        // showChips reads this property back to decide whether the chip is checked.
        chip->setProperty("providerId", id);
        // The id is captured by value, so each chip keeps its provider after m_chipProviders is
        // replaced.
        connect(chip, &QPushButton::clicked, this, [this, id](bool checked) {
            setProviderChosen(id, checked);
            showChips();
            refreshState();
        });
        m_chipLayout->addWidget(chip);
        m_providerChips.append(chip);
    }
    showChips();
    // New chips join the end of the window's Tab chain: put them in place.
    dialog_keys::followLayout(this);
}

void RuleDialog::setProviderChosen(const QString& id, bool chosen)
{
    // Unchecking removes every copy of the id, and checking appends it once at the end, so order
    // follows the clicks: choosing b and then a gives [b, a].
    if (!chosen)
        m_providers.removeAll(id);
    else if (!m_providers.contains(id))
        m_providers.append(id);
}

void RuleDialog::showChips()
{
    {
        // Check states are set under signal blockers, so syncing the chips emits no signals from
        // them.
        const QSignalBlocker quiet(m_allChip);
        // Checked exactly when the list is empty, which means all followed providers.
        m_allChip->setChecked(m_providers.isEmpty());
    }
    for (QPushButton* chip : std::as_const(m_providerChips)) {
        const QSignalBlocker quiet(chip);
        chip->setChecked(m_providers.contains(chip->property("providerId").toString()));
    }
}

QString RuleDialog::regexError() const
{
    // Trimmed as in builtRule and checked only in regex mode; an empty pattern yields no error
    // here, since isSavable rejects it on its own.
    const QString pattern = m_pattern->text().trimmed();
    if (!m_regex->isChecked() || pattern.isEmpty())
        return {};
    const QRegularExpression regex(pattern, QRegularExpression::CaseInsensitiveOption);
    return regex.isValid() ? QString() : regex.errorString();
}

bool RuleDialog::isSavable() const
{
    // Savable needs a non-blank pattern and, in regex mode, one that compiles.
    return !m_pattern->text().trimmed().isEmpty() && regexError().isEmpty();
}

FollowRule RuleDialog::builtRule() const
{
    FollowRule rule;
    // A new rule gets a blank id here; save draws a fresh one from the aggregator.
    rule.id = m_rule ? m_rule->id : QString();
    rule.pattern = m_pattern->text().trimmed();
    const QString name = m_name->text().trimmed();
    // A blank name falls back to the pattern: pattern "foo bar" with an empty name saves the name
    // "foo bar".
    rule.name = name.isEmpty() ? rule.pattern : name;
    rule.useRegex = m_regex->isChecked();
    rule.exclude = m_exclude->text().trimmed();
    rule.providerIds = m_providers;
    // Both digit fields are parsed with NumField::kValueMax passed as the limit argument.
    rule.minSeeders = NumField::parse(m_minSeeds->text().trimmed(), NumField::kValueMax);
    rule.maxSizeMB = NumField::parse(m_maxSize->text().trimmed(), NumField::kValueMax);
    rule.savePath = m_folder->text().trimmed();
    rule.label = m_label->text().trimmed();
    rule.startPaused = m_paused->isChecked();
    rule.enabled = m_enabled->isChecked();
    // Saving an edit keeps the moment the rule first skipped the backlog.
    rule.onlyNewSince = m_rule ? m_rule->onlyNewSince : std::nullopt;
    rule.onePerEpisode = m_onePerEpisode->isChecked();
    return rule;
}

QString RuleDialog::previewLine(const FeedItem& item)
{
    // A negative seeder count leaves out the seeds part; zero still shows, as in "• Title  (Prov,
    // 0 seeds)".
    if (item.seeders >= 0)
        return tr("• %1  (%2, %3 seeds)").arg(item.title, item.providerName).arg(item.seeders);
    return tr("• %1  (%2)").arg(item.title, item.providerName);
}

void RuleDialog::refreshState()
{
    m_patternCaption->setText(m_regex->isChecked() ? tr("Regular expression") : tr("Must contain all words"));
    const QString error = regexError();
    m_patternError->setText(error);
    m_patternError->setVisible(!error.isEmpty());
    const bool savable = isSavable();
    // Save also needs an aggregator, since save() writes through it.
    m_save->setEnabled(savable && m_context.aggregator != nullptr);

    // The preview runs only on a savable form, so an invalid regex never reaches previewRule; the
    // caption counts every match while the list shows only the first kPreviewLimit.
    const QList<FeedItem> matches =
        savable && m_context.aggregator ? m_context.aggregator->previewRule(builtRule()) : QList<FeedItem>();
    m_previewCaption->setText(tr("Currently matching %n cached item(s):", nullptr, static_cast<int>(matches.size())));
    m_preview->clear();
    for (const FeedItem& item : matches.mid(0, kPreviewLimit))
        m_preview->addItem(previewLine(item));
}

void RuleDialog::save()
{
    // Returns without effect if the form isn't savable, there is no aggregator, or the dialog is
    // already closed, so a repeated trigger cannot upsert twice.
    if (!isSavable() || !m_context.aggregator || isClosed())
        return;
    FollowRule rule = builtRule();
    if (rule.id.isEmpty())
        rule.id = m_context.aggregator->newId();
    // m_onlyNew exists only for new rules, so an edit always passes false.
    const bool onlyNew = m_onlyNew && m_onlyNew->isChecked();
    // The upsert task is detached and the dialog accepts at once, without waiting for its result.
    detach(m_context.aggregator->upsertRule(std::move(rule), onlyNew));
    accept();
}

void RuleDialog::remove()
{
    if (!m_rule || !m_context.aggregator || isClosed())
        return;
    detach(m_context.aggregator->removeRule(m_rule->id));
    accept();
}

void openRuleDialog(const UiContext& context, std::optional<FollowRule> rule)
{
    // Parented to the context's dialog parent and deleted on close; show() returns at once instead
    // of running a nested loop as exec would.
    auto* dialog = new RuleDialog(context, std::move(rule), context.dialogParent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

} // namespace hl
