/*
 * Fills the Seeding page with three radio options for when a finished download stops seeding, with
 * the ratio and hours fields beside their options. The button group's ids are the goal values as
 * ints. A click therefore stores the id straight into seedGoal, and the watch maps seedGoalMode()
 * back to a button.
 */
#include "app/ui/preferences/page_builder.h"
#include "app/ui/preferences/preferences_pages.h"
#include "app/ui/widgets/decimal_field.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalBlocker>

namespace hl {

namespace {

// Fixes the order of the rows from top to bottom.
const QList<SeedGoal> kGoals = {SeedGoal::indefinitely, SeedGoal::ratio, SeedGoal::time};

// Moves the radio button and its optional control into one row, with a stretch so they stay
// left-aligned. A null control gives a row with only the button.
QWidget* optionRow(QRadioButton* option, QWidget* control, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    option->setParent(box);
    layout->addWidget(option);
    if (control) {
        control->setParent(box);
        layout->addWidget(control);
    }
    layout->addStretch(1);
    return box;
}

} // namespace

void buildSeedingPage(PageBuilder& page)
{
    page.section(QStringLiteral("When a download completes"));
    PreferencesDraft* draft = &page.draft();
    auto* group = new QButtonGroup(page.page());

    // Takes the ratio from the draft once, at build time, and writes each edit back through
    // change(). The watch below only enables or disables it.
    auto* ratio = new DecimalField(draft->settings().seedRatio, [draft](double value) {
        draft->change([value](AppSettings& s) { s.seedRatio = value; });
    }, QStringLiteral("×"), page.page());
    ratio->setObjectName(QStringLiteral("seedRatio"));
    NumField* hours = page.numField(&AppSettings::seedHours, NumField::kValueMax, 1, {}, QStringLiteral("hours"));
    hours->setObjectName(QStringLiteral("seedHours"));

    for (const SeedGoal goal : kGoals) {
        auto* option = new QRadioButton(seedGoalLabel(goal), page.page());
        option->setObjectName(QStringLiteral("seedGoal%1").arg(static_cast<int>(goal)));
        group->addButton(option, static_cast<int>(goal));
        QWidget* control = goal == SeedGoal::ratio ? static_cast<QWidget*>(ratio)
                                                   : goal == SeedGoal::time ? static_cast<QWidget*>(hours) : nullptr;
        page.add(optionRow(option, control, page.page()));
    }
    QObject::connect(group, &QButtonGroup::idClicked, group, [draft](int id) {
        draft->change([id](AppSettings& s) { s.seedGoal = id; });
    });
    // If seedGoalMode() matches no button, nothing is checked, but the fields are still enabled or
    // disabled. Signals are blocked so that checking a button does not write back.
    page.watch(group, [group, ratio, hours](const AppSettings& s) {
        const SeedGoal goal = s.seedGoalMode();
        if (QAbstractButton* selected = group->button(static_cast<int>(goal))) {
            const QSignalBlocker block(group);
            selected->setChecked(true);
        }
        ratio->setEnabled(goal == SeedGoal::ratio);
        hours->setEnabled(goal == SeedGoal::time);
    });

    page.spacing(8);
    page.note(QStringLiteral("Ratio is uploaded ÷ downloaded (2.0 = you shared twice the size). Seeding time counts "
                             "from when the download completed. A torrent that reaches its goal is stopped; start it "
                             "again to keep seeding it regardless of the goal."));
}

} // namespace hl
