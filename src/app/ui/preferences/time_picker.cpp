/*
 * Lets the app ask for a time of day through pickTime. pickTime calls a Picker installed with
 * setPicker when one is set, and otherwise shows a modal dialog with a 24-hour QTimeEdit. The
 * installed picker lives in a function-local static.
 */
#include "app/ui/preferences/time_picker.h"

#include "app/ui/dialogs/filled_button.h"
#include "app/ui/dialogs/form_dialog.h"

#include <QPointer>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace hl::time_picker {

namespace {

Picker& installed()
{
    static Picker picker;
    return picker;
}

std::optional<int> platformPicker(QWidget* parent, int minutes)
{
    // Wraps any value into 0..1439. For example, -30 gives 1410 (23:30) and 1500 gives 60 (01:00).
    const int m = ((minutes % 1440) + 1440) % 1440;
    QPointer<FormDialog> dialog = new FormDialog(QStringLiteral("Select time"), parent);
    dialog->setObjectName(QStringLiteral("timePicker"));
    // Keeping the dialog alive after exec lets the chosen time be read afterwards. The QPointer
    // notices if the dialog is deleted during exec anyway, and then answers none.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* edit = new QTimeEdit(QTime(m / 60, m % 60), dialog->contentArea());
    edit->setObjectName(QStringLiteral("timeEdit"));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setWrapping(true);
    dialog->content()->addWidget(edit);
    dialog->addCancelButton();
    FilledButton* ok = dialog->addFilledButton(QStringLiteral("OK"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    const int result = dialog->exec();
    if (!dialog)
        return std::nullopt;
    // Read before the delete, because the edit is a child of the dialog and goes with it.
    const QTime chosen = edit->time();
    delete dialog;
    if (result != QDialog::Accepted)
        return std::nullopt;
    // Minutes of the day; for example, 23:30 gives 23 * 60 + 30 = 1410.
    return chosen.hour() * 60 + chosen.minute();
}

} // namespace

void setPicker(Picker picker)
{
    installed() = std::move(picker);
}

std::optional<int> pickTime(QWidget* parent, int minutes)
{
    // An empty std::function tests false, so setPicker(nullptr) falls back to the dialog.
    if (installed())
        return installed()(parent, minutes);
    return platformPicker(parent, minutes);
}

} // namespace hl::time_picker
