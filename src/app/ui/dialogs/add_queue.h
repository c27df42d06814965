#pragma once

#include "app/ui/actions/add_links.h"
#include "app/ui/ui_context.h"
#include "state/torrent_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>

class QCheckBox;
class QLabel;
class QTimer;

namespace hl {

class FormDialog;

// Tells whoever waits for one queued torrent that it has been dealt with:
// added, skipped, or dropped with the queue.
class AddTicket : public QObject {
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    void finish();
    // Completes once the ticket is done.
    QCoro::Task<void> wait();

signals:
    void done();

private:
    bool m_done = false;
};

// Shows the add dialogs of a window one at a time. Torrents to add (files the
// system hands over, magnet links, picked files) wait in line behind the
// dialog on screen, which says how many wait and offers to give them all the
// same answer: its choices when it adds, skipping them when cancelled. At
// most kMaxWaiting wait; what comes beyond that is refused, with one notice
// per burst naming how many.
class AddQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxWaiting = 1000;
    // Refusals this close to the first one make one notice.
    static constexpr int kBurstMs = 400;

    struct Item {
        enum class Kind { torrentFile, links };
        Kind kind = Kind::torrentFile;
        // A .torrent file's path, or the add-URL dialog's starting text.
        QString text;
        AddOrigin origin = AddOrigin::typed;
        // The dialog's starting folder and start state.
        AddPreset preset = {};
    };

    // The queue of the window the context's screen is in.
    static AddQueue& of(const UiContext& context);

    explicit AddQueue(QObject* parent = nullptr);
    ~AddQueue() override;

    // Opens the item's dialog, or queues it behind the one on screen. Answers
    // a ticket that is done once the item was dealt with, or nothing when
    // the queue is full.
    std::shared_ptr<AddTicket> enqueue(UiContext context, Item item);

    // How many wait behind the dialog on screen.
    int waiting() const { return static_cast<int>(m_waiting.size()); }
    // The add dialog on screen, if any.
    FormDialog* dialog() const;
    // Its line about the waiting torrents and its "Apply to all waiting" box.
    QLabel* waitingLabel() const;
    QCheckBox* applyToAllCheck() const;
    // "3 more torrents waiting".
    static QString waitingText(int count);
    // The notice for a burst of refused torrents.
    static QString refusedText(int count);

signals:
    void changed();

private:
    struct Entry {
        UiContext context;
        Item item;
        std::shared_ptr<AddTicket> ticket;
    };

    QCoro::Task<void> run();
    FormDialog* dialogFor(const Entry& entry);
    void attachWaitingBar(FormDialog* dialog);
    void updateWaitingBar();
    QCoro::Task<void> addAll(std::deque<Entry> entries, AddRequest choices);
    void refuse(const UiContext& context);
    void postRefused();

    std::deque<Entry> m_waiting;
    bool m_running = false;
    QPointer<FormDialog> m_dialog;
    QPointer<QLabel> m_waitingLabel;
    QPointer<QCheckBox> m_applyAll;
    QTimer* m_burst;
    int m_refused = 0;
    QPointer<TorrentController> m_notices;
};

} // namespace hl
