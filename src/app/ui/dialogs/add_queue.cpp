/*
 * Serialises add dialogs. Each enqueue call gets a ticket and joins one queue per dialog parent. A
 * single coroutine run shows one dialog at a time and finishes each ticket when its dialog closes.
 * While a dialog is open, a footer bar shows how many more are waiting and offers to apply the
 * answer to all of them: accepting adds them directly with shared choices, and cancelling finishes
 * their tickets without a dialog. At kMaxWaiting, new items are refused and counted, and a
 * single-shot timer reports each burst of refusals as one notice.
 */
#include "app/ui/dialogs/add_queue.h"

#include "app/ui/dialogs/add_torrent_dialog.h"
#include "app/ui/dialogs/add_url_dialog.h"
#include "app/ui/dialogs/dialog_runner.h"
#include "app/ui/dialogs/dialog_style.h"
#include "state/error_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimer>

namespace hl {

namespace {

// What "Apply to all waiting" gives every other torrent: the dialog's save
// folder, label and start options; which files to download is the shown
// torrent's own.
AddRequest sharedChoices(FormDialog* dialog)
{
    AddRequest choices;
    if (auto* file = qobject_cast<AddTorrentDialog*>(dialog)) {
        choices = file->request();
        // Clearing the priorities keeps this torrent's file picks off the other torrents.
        choices.priorities.reset();
    } else if (auto* links = qobject_cast<AddUrlDialog*>(dialog)) {
        choices = links->request();
    }
    return choices;
}

} // namespace

// ---------------------------------------------------------------- AddTicket

void AddTicket::finish()
{
    // Finishing twice emits done only once, which wait relies on.
    if (m_done)
        return;
    m_done = true;
    emit done();
}

QCoro::Task<void> AddTicket::wait()
{
    // An already finished ticket returns at once; otherwise wait would hang on a signal that has
    // already fired.
    if (m_done)
        co_return;
    co_await qCoro(this, &AddTicket::done);
}

// ---------------------------------------------------------------- AddQueue

AddQueue& AddQueue::of(const UiContext& context)
{
    // There is one queue per dialog parent, found as a direct child. Without a window, one
    // app-wide queue is kept, held by a QPointer so it is made again if deleted.
    QWidget* window = context.dialogParent();
    if (!window) {
        static QPointer<AddQueue> windowless;
        if (!windowless)
            windowless = new AddQueue(qApp);
        return *windowless;
    }
    if (auto* queue = window->findChild<AddQueue*>(QString(), Qt::FindDirectChildrenOnly))
        return *queue;
    return *new AddQueue(window);
}

AddQueue::AddQueue(QObject* parent) : QObject(parent), m_burst(new QTimer(this))
{
    setObjectName(QStringLiteral("addQueue"));
    m_burst->setSingleShot(true);
    m_burst->setInterval(kBurstMs);
    connect(m_burst, &QTimer::timeout, this, &AddQueue::postRefused);
}

AddQueue::~AddQueue()
{
    std::deque<Entry> left;
    // Tickets are finished from a moved-out list, so anything reacting to done sees m_waiting
    // already empty.
    left.swap(m_waiting);
    for (Entry& entry : left)
        entry.ticket->finish();
}

FormDialog* AddQueue::dialog() const
{
    return m_dialog;
}

QLabel* AddQueue::waitingLabel() const
{
    return m_waitingLabel;
}

QCheckBox* AddQueue::applyToAllCheck() const
{
    return m_applyAll;
}

QString AddQueue::waitingText(int count)
{
    return tr("%n more torrents waiting", nullptr, count);
}

QString AddQueue::refusedText(int count)
{
    // %n takes count with plural handling, and %1 is kMaxWaiting in the locale's number format.
    return tr("%n torrents were not opened: %1 are already waiting to be added.", nullptr, count)
        .arg(QLocale().toString(kMaxWaiting));
}

std::shared_ptr<AddTicket> AddQueue::enqueue(UiContext context, Item item)
{
    // A full queue returns a null ticket, so callers must check the ticket before waiting on it.
    if (waiting() >= kMaxWaiting) {
        refuse(context);
        return nullptr;
    }
    auto ticket = std::make_shared<AddTicket>();
    m_waiting.push_back(Entry{std::move(context), std::move(item), ticket});
    // While a dialog is running, the new entry only updates the footer count. Otherwise a fresh
    // run starts, detached because nobody awaits it.
    if (m_running) {
        updateWaitingBar();
        emit changed();
    } else {
        detach(run());
    }
    return ticket;
}

QCoro::Task<void> AddQueue::run()
{
    if (m_running)
        co_return;
    m_running = true;
    // The queue can be deleted while a dialog or an add is awaited, so self is checked after each
    // await.
    QPointer<AddQueue> self(this);
    while (!m_waiting.empty()) {
        Entry entry = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Entries whose context lacks torrents or screen are finished without a dialog.
        if (!entry.context.torrents || !entry.context.screen) {
            entry.ticket->finish();
            continue;
        }
        FormDialog* dialog = dialogFor(entry);
        QPointer<FormDialog> shown(dialog);
        m_dialog = dialog;
        attachWaitingBar(dialog);
        emit changed();
        const int code = co_await runDialog(dialog);
        entry.ticket->finish();
        if (!self)
            co_return;
        // The dialog is deleted only later: its answer can still be read.
        const bool toAll = m_applyAll && m_applyAll->isChecked() && !m_waiting.empty();
        // If the dialog is already gone, default choices are used.
        const AddRequest choices = shown ? sharedChoices(shown) : AddRequest();
        m_dialog = nullptr;
        m_waitingLabel = nullptr;
        m_applyAll = nullptr;
        emit changed();
        if (!toAll)
            continue;
        // The answer covers those waiting now; later arrivals get a dialog.
        std::deque<Entry> batch;
        batch.swap(m_waiting);
        // An accepted dialog adds the whole batch with the shared choices. Any other result
        // finishes the batch's tickets without adding.
        if (code == QDialog::Accepted) {
            co_await addAll(std::move(batch), choices);
            if (!self)
                co_return;
        } else {
            for (Entry& skipped : batch)
                skipped.ticket->finish();
        }
        emit changed();
    }
    m_running = false;
}

FormDialog* AddQueue::dialogFor(const Entry& entry)
{
    QWidget* parent = entry.context.dialogParent();
    if (entry.item.kind == Item::Kind::torrentFile) {
        auto* dialog = new AddTorrentDialog(entry.context, entry.item.text, parent);
        dialog->applyPreset(entry.item.preset);
        return dialog;
    }
    auto* dialog = new AddUrlDialog(entry.context, entry.item.text, parent);
    dialog->applyPreset(entry.item.preset);
    return dialog;
}

void AddQueue::attachWaitingBar(FormDialog* dialog)
{
    auto* bar = new QWidget(dialog);
    bar->setObjectName(QStringLiteral("waitingBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(12);
    QLabel* label = dialog_style::smallText(QString(), bar);
    label->setObjectName(QStringLiteral("waitingText"));
    row->addWidget(label);
    auto* check = new QCheckBox(tr("Apply to all waiting"), bar);
    check->setObjectName(QStringLiteral("applyToAllCheck"));
    check->setToolTip(tr("Adding gives every waiting torrent this save folder, label and start option; "
                         "cancelling skips them all."));
    row->addWidget(check);
    row->addStretch(1);
    dialog->setFooterWidget(bar);
    m_waitingLabel = label;
    m_applyAll = check;
    updateWaitingBar();
}

void AddQueue::updateWaitingBar()
{
    if (!m_waitingLabel || !m_dialog)
        return;
    m_waitingLabel->setText(waitingText(waiting()));
    // The bar hides when nothing is waiting, so a lone dialog shows no footer.
    if (QWidget* bar = m_dialog->footerWidget())
        bar->setVisible(waiting() > 0);
}

QCoro::Task<void> AddQueue::addAll(std::deque<Entry> entries, AddRequest choices)
{
    // Works on its own copies: the queue may go away meanwhile, and the
    // torrents the user asked for are still added.
    for (Entry& entry : entries) {
        // The controller is checked for each entry and each link, since any await may outlive it.
        // Entries whose controller is gone are only finished.
        QPointer<TorrentController> controller(entry.context.torrents);
        if (controller) {
            if (entry.item.kind == Item::Kind::torrentFile) {
                QString path = entry.item.text;
                AddRequest request = choices;
                co_await controller->addTorrentFile(std::move(path), std::move(request));
            } else {
                // Each line of the text is normalised and added as its own URI.
                for (const QString& line : AddUrlDialog::linesOf(entry.item.text)) {
                    if (!controller)
                        break;
                    QString address = add_links::normalised(line);
                    AddRequest request = choices;
                    co_await controller->addFromUri(std::move(address), std::move(request),
                                                    add_links::uriOrigin(entry.item.origin));
                }
            }
        }
        entry.ticket->finish();
    }
}

void AddQueue::refuse(const UiContext& context)
{
    ++m_refused;
    // Remembers the latest context that has torrents, to post the notice there.
    if (context.torrents)
        m_notices = context.torrents;
    // The timer is not restarted while it runs, so refusals within kBurstMs of the first are
    // counted into one notice.
    if (!m_burst->isActive())
        m_burst->start();
}

void AddQueue::postRefused()
{
    // The count is reset before notifying, so refusals arriving later start a new count.
    const int count = std::exchange(m_refused, 0);
    if (count > 0 && m_notices)
        m_notices->notify(refusedText(count), true);
}

} // namespace hl
