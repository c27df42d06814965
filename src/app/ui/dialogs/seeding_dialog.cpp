/*
 * Edits the seeding override for a list of info-hashes. startFor turns the torrents' shared
 * override, or the global settings, into starting field texts. The constructor builds four radio
 * options whose button-group ids follow idFor and goalFor, and updateFields enables only the field
 * the checked goal uses. On Apply, chosenOverride turns the fields into an override, or into none
 * to fall back to the global settings. apply() then awaits the controller and closes. m_prefs is a
 * copy of the global settings taken at construction and is used for the fallbacks.
 */
#include "app/ui/dialogs/seeding_dialog.h"

#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/dialogs/elided_label.h"
#include "app/ui/dialogs/filled_button.h"
#include "state/error_text.h"
#include "state/torrent_controller.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

constexpr int kFieldWidth = 100;
constexpr double kFallbackRatio = 2.0;

// Maps no goal to id 0 and a goal to its enum value plus one. goalFor reads ids 1, 2 and 3 as
// indefinitely, ratio and time, and the two functions must stay inverse.
int idFor(std::optional<SeedGoal> goal)
{
    return goal ? static_cast<int>(*goal) + 1 : 0;
}

std::optional<SeedGoal> goalFor(int id)
{
    switch (id) {
    case 1:
        return SeedGoal::indefinitely;
    case 2:
        return SeedGoal::ratio;
    case 3:
        return SeedGoal::time;
    // Any other id, including -1 from checkedId() when nothing is checked, reads as no goal.
    default:
        return std::nullopt;
    }
}

// A ratio the goals can reach: the global one, or the usual 2.0 when the
// global one is not usable either.
double usableRatio(double ratio)
{
    // For example, 0, a negative value or NaN gives 2.0, while 1.5 stays 1.5.
    return std::isfinite(ratio) && ratio > 0 ? ratio : kFallbackRatio;
}

QLineEdit* numberField(const QString& name, const QString& text, const QString& pattern, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setFixedWidth(kFieldWidth);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setMaxLength(12);
    // The validator only limits what can be typed. An empty or partial text still reaches
    // chosenOverride, which parses it and falls back when that fails.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), field));
    return field;
}

// A text that goes with the dense options, at their size.
QLabel* optionText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(dialog_style::option());
    return label;
}

QHBoxLayout* fieldRow(QWidget* lead, QLineEdit* field, const QString& suffix, QWidget* parent)
{
    // The lead radio button, its field and a suffix label, with a stretch that keeps them packed
    // to the left. parent is only for the suffix label, since a layout does not own widgets.
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(lead);
    row->addSpacing(12);
    row->addWidget(field);
    row->addSpacing(6);
    row->addWidget(optionText(suffix, parent));
    row->addStretch(1);
    return row;
}

} // namespace

SeedingDialog::Start SeedingDialog::startFor(const TorrentController& controller, const QList<QString>& hashes)
{
    const AppSettings& prefs = controller.prefs();
    // Starts from the first torrent's override and checks every hash against it, the first
    // included. Any difference clears it, so a mixed selection opens on the global option. An
    // empty list also leads to the global values.
    std::optional<SeedOverride> first = hashes.isEmpty() ? std::nullopt : controller.seedOverrideFor(hashes.first());
    for (const QString& hash : hashes) {
        const std::optional<SeedOverride> other = controller.seedOverrideFor(hash);
        // When first holds no override, "same" means the other torrent has none either.
        const bool same = first ? (other && other->goal == first->goal && other->ratio == first->ratio
                                   && other->hours == first->hours)
                                : !other.has_value();
        if (!same) {
            first.reset();
            break;
        }
    }
    Start start;
    start.goal = first ? first->goal : std::nullopt;
    // A stored ratio that is negative or not finite shows the global ratio instead. A stored 0 is
    // shown as is, although chosenOverride later replaces it.
    const double ratio = first && std::isfinite(first->ratio) && first->ratio >= 0 ? first->ratio : prefs.seedRatio;
    start.ratio = dialog_style::decimalText(ratio);
    start.hours = QString::number(first ? first->hours : prefs.seedHours);
    // With no shared override, the upload field starts at 0, meaning no extra limit.
    start.upload = QString::number(first ? first->uploadKBs : 0);
    return start;
}

QString SeedingDialog::torrentsText(const TorrentController& controller, const QList<QString>& hashes)
{
    auto nameOf = [&controller](const QString& hash) {
        const TorrentStatus* status = controller.byHash(hash);
        // A hash with no known torrent or with an empty name shows the hash itself.
        return status && !status->name.isEmpty() ? status->name : hash;
    };
    if (hashes.size() == 1)
        return nameOf(hashes.first());
    QStringList names;
    // At most three names are listed. For example, five hashes give "5 torrents: A, B, C…".
    for (const QString& hash : hashes.mid(0, 3))
        names.append(nameOf(hash));
    QString text = QStringLiteral("%1 torrents: ").arg(hashes.size()) + names.join(QStringLiteral(", "));
    if (hashes.size() > 3)
        text += QStringLiteral("…");
    return text;
}

QString SeedingDialog::globalGoalText(const AppSettings& prefs)
{
    switch (prefs.seedGoalMode()) {
    case SeedGoal::ratio:
        return QStringLiteral("stop at ratio ") + dialog_style::decimalText(prefs.seedRatio);
    case SeedGoal::time:
        return QStringLiteral("stop after %1 h").arg(prefs.seedHours);
    case SeedGoal::indefinitely:
        break;
    }
    return QStringLiteral("seed indefinitely");
}

SeedingDialog::SeedingDialog(UiContext context, QList<QString> hashes, QWidget* parent)
    : FormDialog(QStringLiteral("Seeding options"), parent),
      m_context(std::move(context)),
      m_hashes(std::move(hashes)),
      m_goals(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("seedingDialog"));
    setContentWidth(440);
    const TorrentController* controller = m_context.torrents;
    // Without a controller, m_prefs stays default-constructed, the fields start from it, no
    // torrents text is shown, and apply() does nothing.
    if (controller)
        m_prefs = controller->prefs();
    Start start;
    if (controller) {
        start = startFor(*controller, m_hashes);
    } else {
        start.ratio = dialog_style::decimalText(m_prefs.seedRatio);
        start.hours = QString::number(m_prefs.seedHours);
        start.upload = QStringLiteral("0");
    }

    auto* which = new ElidedLabel(2, contentArea());
    which->setObjectName(QStringLiteral("torrentsText"));
    which->setFont(dialog_style::smallBody());
    which->setText(controller ? torrentsText(*controller, m_hashes) : QString());
    content()->addWidget(which);
    content()->addSpacing(8);

    // The ratio pattern accepts digits with at most one point and two decimals, such as "2", "2.",
    // ".5" or "1.25". Hours and upload accept digits only.
    const QString ratioPattern = QStringLiteral("^[0-9]*\\.?[0-9]{0,2}$");
    const QString digits = QStringLiteral("^[0-9]*$");
    m_ratio = numberField(QStringLiteral("ratioField"), start.ratio, ratioPattern, contentArea());
    m_hours = numberField(QStringLiteral("hoursField"), start.hours, digits, contentArea());
    m_upload = numberField(QStringLiteral("uploadField"), start.upload, digits, contentArea());

    const QStringList texts = {
        QStringLiteral("Use the global setting (%1)").arg(globalGoalText(m_prefs)),
        QStringLiteral("Seed indefinitely (never stop)"),
        QStringLiteral("Stop when the share ratio reaches"),
        QStringLiteral("Stop after seeding for"),
    };
    // Each radio button's group id is also its index in m_options and texts. idFor, goalFor and
    // the layout rows below all rely on this.
    for (int id = 0; id < texts.size(); ++id) {
        auto* option = new QRadioButton(texts[id], contentArea());
        option->setObjectName(QStringLiteral("goalOption%1").arg(id));
        option->setFont(dialog_style::option());
        m_goals->addButton(option, id);
        m_options.append(option);
    }
    auto* options = new QVBoxLayout;
    options->setSpacing(6);
    options->addWidget(m_options[0], 0, Qt::AlignLeft);
    options->addWidget(m_options[1], 0, Qt::AlignLeft);
    options->addLayout(fieldRow(m_options[2], m_ratio, QStringLiteral("×"), contentArea()));
    options->addLayout(fieldRow(m_options[3], m_hours, QStringLiteral("hours"), contentArea()));
    content()->addLayout(options);
    content()->addSpacing(10);

    auto* divider = new QFrame(contentArea());
    divider->setFrameShape(QFrame::HLine);
    divider->setForegroundRole(QPalette::Mid);
    content()->addWidget(divider);
    content()->addSpacing(10);

    auto* uploadRow = new QHBoxLayout;
    uploadRow->setSpacing(0);
    QLabel* uploadLabel = optionText(tr("Upload limit while seeding"), contentArea());
    uploadLabel->setObjectName(QStringLiteral("uploadLabel"));
    uploadLabel->setBuddy(m_upload);
    uploadRow->addWidget(uploadLabel);
    uploadRow->addStretch(1);
    uploadRow->addWidget(m_upload);
    uploadRow->addSpacing(6);
    uploadRow->addWidget(optionText(QStringLiteral("kB/s"), contentArea()));
    content()->addLayout(uploadRow);
    content()->addSpacing(4);
    QLabel* note = dialog_style::smallText(
        QStringLiteral("0 = no extra limit. Applies once the download is complete; the global and scheduled "
                       "limits still apply on top."),
        contentArea());
    note->setWordWrap(true);
    content()->addWidget(note);

    addCancelButton();
    m_apply = addFilledButton(QStringLiteral("Apply"));
    m_apply->setObjectName(QStringLiteral("applyButton"));
    // apply() is a coroutine, and detach lets it keep running after the click handler returns.
    connect(m_apply, &QPushButton::clicked, this, [this] { detach(apply()); });
    // idToggled fires for both the button being unchecked and the one being checked. Reacting only
    // to the checked one updates the fields once per change.
    connect(m_goals, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            updateFields();
    });
    chooseGoal(start.goal);
}

std::optional<SeedGoal> SeedingDialog::chosenGoal() const
{
    return goalFor(m_goals->checkedId());
}

void SeedingDialog::chooseGoal(std::optional<SeedGoal> goal)
{
    // idFor always yields 0 to 3 for the values goalFor produces, so the index stays inside
    // m_options.
    m_options[idFor(goal)]->setChecked(true);
    // Also called directly, because setChecked on a button that is already checked emits no
    // toggle.
    updateFields();
}

QRadioButton* SeedingDialog::optionFor(std::optional<SeedGoal> goal) const
{
    return m_options[idFor(goal)];
}

void SeedingDialog::updateFields()
{
    const std::optional<SeedGoal> goal = chosenGoal();
    // Disabling keeps the text, so switching back to that goal brings the value back.
    m_ratio->setEnabled(goal == SeedGoal::ratio);
    m_hours->setEnabled(goal == SeedGoal::time);
}

std::optional<SeedOverride> SeedingDialog::chosenOverride() const
{
    bool ok = false;
    const qlonglong upload = m_upload->text().trimmed().toLongLong(&ok);
    // An upload that is empty or not a number counts as 0, and parsed values are clamped to
    // 0..kMaxValue.
    const std::int64_t uploadKBs = ok ? std::clamp<std::int64_t>(upload, 0, kMaxValue) : 0;
    const std::optional<SeedGoal> goal = chosenGoal();
    // With no goal and no upload cap there is nothing to store, so the override is removed.
    if (!goal && uploadKBs < 1)
        return std::nullopt;

    SeedOverride out;
    // With an upload cap but no goal, the override still carries a filled-in ratio and hours,
    // taken from the fields or from the fallbacks.
    out.goal = goal;
    // A ratio of 0 would never be reached: it counts as not given.
    const double ratio = m_ratio->text().trimmed().toDouble(&ok);
    // For example, "0" or "" gives usableRatio(global ratio), which is 2.0 when the global ratio
    // is 0 too.
    out.ratio = ok && std::isfinite(ratio) && ratio > 0 ? ratio : usableRatio(m_prefs.seedRatio);
    // 0 hours would stop at once: the shortest goal is one hour.
    const qlonglong hours = m_hours->text().trimmed().toLongLong(&ok);
    // For example, "0" becomes 1, and "" takes the global hours, also raised to at least 1.
    out.hours = std::clamp<std::int64_t>(ok ? hours : m_prefs.seedHours, 1, kMaxValue);
    out.uploadKBs = uploadKBs;
    return out;
}

QCoro::Task<void> SeedingDialog::apply()
{
    // m_busy ignores further clicks while a call is awaiting, and nothing in the shown code clears
    // it.
    if (m_busy || !m_context.torrents)
        co_return;
    m_busy = true;
    m_apply->setBusy(true);
    // The controller, the chosen override and the hashes are copied to locals before the
    // suspension. The QPointer shows afterwards whether the dialog still exists.
    QPointer<SeedingDialog> self(this);
    TorrentController* controller = m_context.torrents;
    std::optional<SeedOverride> chosen = chosenOverride();
    QList<QString> hashes = m_hashes;
    co_await controller->setSeedOverride(std::move(chosen), std::move(hashes));
    // If the dialog was deleted or closed during the await, nothing more is done.
    if (!self || self->isClosed())
        co_return;
    accept();
}

} // namespace hl
