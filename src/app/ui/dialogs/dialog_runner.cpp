/*
 * Turns a dialog's end into an awaitable result: a watcher maps finished(code), or the dialog's
 * destruction as Rejected, onto one ended signal. runDialog opens the dialog, awaits that signal
 * and then schedules the dialog's deletion.
 */
#include "app/ui/dialogs/dialog_runner.h"

#include <QCoroSignal>

#include <memory>

namespace hl {

namespace {

// Reports the dialog's end once, whether it finished or was destroyed open.
class DialogWatcher : public QObject {
    Q_OBJECT
public:
    explicit DialogWatcher(QDialog* dialog)
    {
        connect(dialog, &QDialog::finished, this, [this](int code) { end(code); });
        connect(dialog, &QObject::destroyed, this, [this] { end(QDialog::Rejected); });
    }

signals:
    void ended(int code);

private:
    void end(int code)
    {
        if (m_ended)
            return;
        m_ended = true;
        emit ended(code);
    }
    bool m_ended = false;
};

} // namespace

QCoro::Task<int> runDialog(QDialog* dialog)
{
    auto watcher = std::make_unique<DialogWatcher>(dialog);
    // Goes null if the dialog was destroyed meanwhile, so deleteLater is skipped in that case.
    QPointer<QDialog> guard(dialog);
    dialog->open();
    const int code = co_await qCoro(watcher.get(), &DialogWatcher::ended);
    if (guard)
        guard->deleteLater();
    co_return code;
}

} // namespace hl

#include "dialog_runner.moc"
