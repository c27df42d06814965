/*
 * Fills the Scheduler page with two identical blocks, one for downloads and one for seeding, each
 * built from a table of member pointers into AppSettings. A block has an enable switch, start and
 * end time buttons, an unlimited toggle with a kB/s limit, and a choice of what happens outside
 * the hours. User actions write into the draft with change(). One watch per block then pushes the
 * draft back into the widgets, greying the block while its schedule is off.
 */
#include "app/ui/dialogs/dialog_style.h"
#include "app/ui/icons/icons.h"
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/preferences/switch_row.h"
#include "app/ui/preferences/time_picker.h"
#include "app/ui/preferences/toggle_switch.h"
#include "models/schedule.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace hl {

namespace {

// The settings one schedule block edits.
struct ScheduleFields {
    // Member pointers let one builder serve both schedules. The title heads the section, and what
    // is spliced into labels and object names, e.g. "downloading-start".
    QString title;
    QString what;
    bool AppSettings::*enabled;
    std::int64_t AppSettings::*start;
    std::int64_t AppSettings::*end;
    bool AppSettings::*unlimited;
    std::int64_t AppSettings::*limitKBs;
    bool AppSettings::*pauseOutside;
    QString fallbackNote;
};

// Makes a button that shows one time field of the schedule; a click opens the time picker with the
// current value in minutes.
QPushButton* timeButton(PageBuilder& page, QWidget* parent, const ScheduleFields& fields,
                        std::int64_t AppSettings::*field, const QString& name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setIcon(makeIcon(Icon::clock));
    PreferencesDraft* draft = &page.draft();
    QObject::connect(button, &QPushButton::clicked, button, [draft, button, field] {
        // The button may be destroyed while pickTime runs, so it is checked through a QPointer
        // before the choice is used. A cancelled pick leaves the draft alone.
        QPointer<QPushButton> alive(button);
        const std::optional<int> chosen =
            time_picker::pickTime(button->window(), static_cast<int>(draft->settings().*field));
        if (!alive || !chosen)
            return;
        const std::int64_t minutes = *chosen;
        draft->change([field, minutes](AppSettings& s) { s.*field = minutes; });
    });
    const bool AppSettings::*enabled = fields.enabled;
    // Keeps the label in step with the draft and disables the button while the schedule is off.
    page.watch(button, [button, field, enabled](const AppSettings& s) {
        button->setText(TimeWindow::format(s.*field));
        button->setEnabled(s.*enabled);
    });
    return button;
}

// Lays out a label that takes the spare width, with the controls to its right.
QWidget* blockRow(const QString& label, QLayout* controls, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(new QLabel(label, box), 1);
    layout->addLayout(controls);
    return box;
}

void scheduleBlock(PageBuilder& page, const ScheduleFields& fields)
{
    page.section(fields.title);
    SwitchRow* enable = page.switchRow(QStringLiteral("Enable %1 schedule").arg(fields.what), fields.enabled);
    enable->setObjectName(fields.what + QStringLiteral("-enabled"));

    // The body holds everything below the enable switch, so the switch itself is never dimmed.
    auto* body = new QWidget(page.page());
    body->setObjectName(fields.what + QStringLiteral("-block"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Dims the body to half opacity when the schedule is off; the watch below also disables the
    // controls.
    auto* dim = new QGraphicsOpacityEffect(body);
    body->setGraphicsEffect(dim);

    auto* hours = new QHBoxLayout;
    hours->setSpacing(8);
    hours->addWidget(timeButton(page, body, fields, fields.start, fields.what + QStringLiteral("-start")));
    hours->addWidget(new QLabel(QStringLiteral("–"), body));
    hours->addWidget(timeButton(page, body, fields, fields.end, fields.what + QStringLiteral("-end")));
    column->addWidget(blockRow(QStringLiteral("Active hours"), hours, body));

    PreferencesDraft* draft = &page.draft();
    auto* unlimited = new ToggleSwitch(body);
    unlimited->setObjectName(fields.what + QStringLiteral("-unlimited"));
    unlimited->setAccessibleName(QStringLiteral("Unlimited"));
    const auto unlimitedField = fields.unlimited;
    QObject::connect(unlimited, &ToggleSwitch::clicked, unlimited, [draft, unlimitedField](bool on) {
        draft->change([unlimitedField, on](AppSettings& s) { s.*unlimitedField = on; });
    });
    NumField* limit = page.numField(fields.limitKBs, NumField::kValueMax, 0, {}, QStringLiteral("kB/s"));
    limit->setObjectName(fields.what + QStringLiteral("-limit"));
    auto* speed = new QHBoxLayout;
    speed->setSpacing(0);
    speed->addWidget(new QLabel(QStringLiteral("Unlimited"), body));
    speed->addSpacing(8);
    speed->addWidget(unlimited, 0, Qt::AlignVCenter);
    speed->addSpacing(8);
    // Reparenting puts the field inside the body, so it is dimmed with the rest of the block.
    limit->setParent(body);
    speed->addWidget(limit);
    column->addWidget(blockRow(QStringLiteral("Speed during these hours"), speed, body));

    auto* outside = new QComboBox(body);
    outside->setObjectName(fields.what + QStringLiteral("-outside"));
    // Item data true means pause. The watch below relies on this order: index 0 for pause and 1
    // for the Bandwidth limits.
    outside->addItem(QStringLiteral("Pause %1").arg(fields.what), true);
    outside->addItem(QStringLiteral("Use the Bandwidth limits"), false);
    const auto pauseField = fields.pauseOutside;
    // activated fires only for user choices, not for setCurrentIndex, so syncing from the draft
    // does not write back.
    QObject::connect(outside, &QComboBox::activated, outside, [draft, outside, pauseField](int index) {
        const bool pause = outside->itemData(index).toBool();
        draft->change([pauseField, pause](AppSettings& s) { s.*pauseField = pause; });
    });
    auto* outsideBox = new QHBoxLayout;
    outsideBox->addWidget(outside);
    column->addWidget(blockRow(QStringLiteral("Outside these hours"), outsideBox, body));

    QLabel* fallback = dialog_style::smallText(fields.fallbackNote, body);
    fallback->setWordWrap(true);
    fallback->setContentsMargins(0, 4, 0, 4);
    column->addWidget(fallback);
    page.add(body);

    // Copies the fields because the watch outlives the argument, which refers to a temporary.
    const ScheduleFields f = fields;
    page.watch(body, [f, dim, unlimited, limit, outside](const AppSettings& s) {
        const bool on = s.*f.enabled;
        dim->setOpacity(on ? 1.0 : 0.5);
        {
            // Signals are blocked while syncing, so setting the toggle does not feed back into the
            // draft.
            const QSignalBlocker block(unlimited);
            unlimited->setChecked(s.*f.unlimited);
        }
        unlimited->setEnabled(on);
        // The limit is editable only while the schedule is on and not unlimited. For example, a
        // schedule that is on with unlimited set leaves the toggle enabled but the field disabled.
        limit->setEnabled(on && !(s.*f.unlimited));
        {
            const QSignalBlocker block(outside);
            outside->setCurrentIndex(s.*f.pauseOutside ? 0 : 1);
        }
        outside->setEnabled(on);
    });
}

} // namespace

void buildSchedulerPage(PageBuilder& page)
{
#ifdef Q_OS_MACOS
    const QString machine = QStringLiteral("this Mac's");
#else
    const QString machine = QStringLiteral("this computer's");
#endif
    // Shown once above both blocks, since the time rules hold for each.
    page.note(QStringLiteral("Times are daily, in %1 local time; a window may pass midnight (e.g. 22:00 – 06:00). "
                             "Equal start and end times mean all day.")
                  .arg(machine));
    // Fields for the download block; its labels and object names splice in "downloading".
    scheduleBlock(page, ScheduleFields{
        QStringLiteral("Download schedule"),
        QStringLiteral("downloading"),
        &AppSettings::dlScheduleEnabled,
        &AppSettings::dlScheduleStart,
        &AppSettings::dlScheduleEnd,
        &AppSettings::dlScheduleUnlimited,
        &AppSettings::dlScheduleLimitKBs,
        &AppSettings::dlSchedulePauseOutside,
        QStringLiteral("While this schedule is on it sets the download rate instead of the Bandwidth limit. When it "
                       "is off, the Bandwidth download limit applies."),
    });
    scheduleBlock(page, ScheduleFields{
        QStringLiteral("Seed schedule"),
        QStringLiteral("seeding"),
        &AppSettings::seedScheduleEnabled,
        &AppSettings::seedScheduleStart,
        &AppSettings::seedScheduleEnd,
        &AppSettings::seedScheduleUnlimited,
        &AppSettings::seedScheduleLimitKBs,
        &AppSettings::seedSchedulePauseOutside,
        QStringLiteral("While this schedule is on, the upload limit from the Bandwidth page is ignored and this speed "
                       "is used. When it is off, the Bandwidth upload limit applies."),
    });
    // Leaves a small gap before the closing note.
    page.spacing(8);
    page.note(QStringLiteral("Torrents paused by a schedule resume automatically when their hours begin. Starting one "
                             "yourself keeps it running until the next change of schedule."));
}

} // namespace hl
