#pragma once

#include <QCoroTask>
#include <QDialog>

namespace hl {

// Opens the dialog window-modal and completes with its result code once it
// closes; the dialog is deleted afterwards. A dialog destroyed while open
// (its parent went away) completes with QDialog::Rejected.
QCoro::Task<int> runDialog(QDialog* dialog);

} // namespace hl
