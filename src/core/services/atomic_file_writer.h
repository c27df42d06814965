#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace hl {

class StoreWriteError : public std::runtime_error {
public:
    explicit StoreWriteError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Writes whole files atomically (a complete temporary file, flushed to disk,
// then renamed over the target) off the app's thread. Writes of one file are
// queued: while one is in flight, newer content replaces older pending
// content, so the newest content always lands last and stale content never
// overwrites it. The task of each write completes when a write holding its
// content (or newer) has landed, and throws StoreWriteError when that failed.
class AtomicFileWriter {
public:
    AtomicFileWriter();
    ~AtomicFileWriter();

    QCoro::Task<void> write(QString path, QByteArray content);
    // The content is produced on the worker, just before it is written (so a
    // large document is serialised off the UI thread, in write order).
    using Producer = std::function<QByteArray()>;
    QCoro::Task<void> write(QString path, Producer produce);

    // True while any file has content being written or waiting to be.
    bool isWriting() const;

    // Runs on the worker thread before each write; tests use it to simulate
    // a write that fails part-way (throwing leaves the target untouched).
    using FaultHook = std::function<void(const QString& path, std::size_t bytesWritten)>;
    void setFaultHook(FaultHook hook) { m_faultHook = std::move(hook); }

    // Synchronous form, used by the worker; throws StoreWriteError.
    static void writeNow(const QString& path, const QByteArray& content, const FaultHook& hook = {});

private:
    struct Batch;
    struct FileQueue;
    static QCoro::Task<void> drain(QString path, std::shared_ptr<FileQueue> queue, FaultHook hook);

    QHash<QString, std::shared_ptr<FileQueue>> m_queues;
    FaultHook m_faultHook;
};

} // namespace hl
