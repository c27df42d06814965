/*
 * Writes files atomically and merges writes that overlap on the same path. write puts its producer
 * into the path's pending Batch, replacing an older producer that has not started yet, and starts
 * drain when no write is running for that path. drain takes one batch at a time, runs writeNow on
 * a worker thread, then finishes the batch, which resumes its waiters through the event loop.
 * writeNow writes to a mkstemp temporary beside the target, flushes and closes it, then renames it
 * over the target, removing the temporary on any failure.
 */
#include "services/atomic_file_writer.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <coroutine>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hl {

// The callers waiting for one content to land.
struct AtomicFileWriter::Batch {
    // Later write calls replace this until drain takes the batch.
    Producer produce;
    bool done = false;
    QString error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish(QString failure)
    {
        done = true;
        error = std::move(failure);
        // Emptying waiters first means no handle is resumed twice. Each handle resumes from the
        // event loop on a later turn, not inside finish.
        for (auto handle : std::exchange(waiters, {}))
            QTimer::singleShot(0, [handle] { handle.resume(); });
    }
};

struct AtomicFileWriter::FileQueue {
    bool writing = false;
    // At most one batch waits per path. The batch being written has already been taken out of
    // pending.
    std::shared_ptr<Batch> pending;
};

namespace {

// Owns nothing: GCC 12 may destroy co_await temporaries twice.
struct BatchAwaiter {
    bool* done;
    std::vector<std::coroutine_handle<>>* waiters;

    bool await_ready() const { return *done; }
    void await_suspend(std::coroutine_handle<> h) { waiters->push_back(h); }
    void await_resume() const {}
};

QString systemError(const QString& what, const QString& path)
{
    // This reads errno, so it must be called straight after the failing call, before anything else
    // can change errno.
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

AtomicFileWriter::AtomicFileWriter() = default;
AtomicFileWriter::~AtomicFileWriter() = default;

bool AtomicFileWriter::isWriting() const
{
    // True while any path has a write running or queued.
    for (const auto& queue : m_queues)
        if (queue->writing || queue->pending)
            return true;
    return false;
}

void AtomicFileWriter::writeNow(const QString& path, const QByteArray& content, const FaultHook& hook)
{
    const QFileInfo target(path);
    // mkstemp needs the folder to exist already.
    if (!QDir().mkpath(target.absolutePath()))
        throw StoreWriteError(QStringLiteral("Could not create folder %1").arg(target.absolutePath()));

    // The temporary sits beside the target, so the final rename stays within one file system.
    QByteArray tmpl = QFile::encodeName(path + QStringLiteral(".tmp-XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        throw StoreWriteError(systemError(QStringLiteral("Could not create a temporary file for"), path));
    const QString tempPath = QFile::decodeName(tmpl);
    // Used only while fd is still open: it closes fd, removes the temporary and throws.
    auto fail = [&](const QString& message) {
        ::close(fd);
        ::unlink(tmpl.constData());
        throw StoreWriteError(message);
    };

    std::size_t written = 0;
    const auto total = static_cast<std::size_t>(content.size());
    while (written < total) {
        // The hook is called before each chunk with the number of bytes written so far, and once
        // more at the end. An exception from the hook becomes a StoreWriteError.
        if (hook) {
            try {
                hook(path, written);
            } catch (const std::exception& e) {
                fail(QString::fromUtf8(e.what()));
            }
        }
        // Small chunks keep the fault hook meaningful; the kernel coalesces them.
        const std::size_t chunk = std::min<std::size_t>(total - written, 64 * 1024);
        const ssize_t n = ::write(fd, content.constData() + written, chunk);
        if (n < 0) {
            // An interrupted call wrote nothing and is retried. A short write simply continues
            // from the new offset.
            if (errno == EINTR)
                continue;
            fail(systemError(QStringLiteral("Could not write"), tempPath));
        }
        written += static_cast<std::size_t>(n);
    }
    if (hook) {
        try {
            hook(path, written);
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
        }
    }
    // Flushing before the rename makes the new content durable before it becomes visible under the
    // target name.
    if (::fsync(fd) != 0)
        fail(systemError(QStringLiteral("Could not flush"), tempPath));
    // After close, fd is invalid, so fail() cannot be used here.
    if (::close(fd) != 0) {
        ::unlink(tmpl.constData());
        throw StoreWriteError(systemError(QStringLiteral("Could not close"), tempPath));
    }
    // The rename replaces the target in one step, so readers see either the old content or the
    // new, never a partial file.
    if (::rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString message = systemError(QStringLiteral("Could not replace"), path);
        ::unlink(tmpl.constData());
        throw StoreWriteError(message);
    }
}

QCoro::Task<void> AtomicFileWriter::write(QString path, QByteArray content)
{
    // Each call of the producer returns a copy of the captured content.
    Producer produce = [content = std::move(content)] { return content; };
    co_await write(std::move(path), std::move(produce));
}

QCoro::Task<void> AtomicFileWriter::write(QString path, Producer produce)
{
    // Each path gets its queue on first use, and the queue stays in m_queues.
    auto& slot = m_queues[path];
    if (!slot)
        slot = std::make_shared<FileQueue>();
    std::shared_ptr<FileQueue> queue = slot;

    // Newer content replaces content that has not started writing yet.
    if (!queue->pending)
        queue->pending = std::make_shared<Batch>();
    // Every caller that joins this batch before drain takes it waits on it and gets the outcome of
    // the last producer given.
    std::shared_ptr<Batch> batch = queue->pending;
    batch->produce = std::move(produce);

    if (!queue->writing)
        drain(path, queue, m_faultHook); // runs detached until the queue is empty

    // The awaiter points into the batch, which the local shared_ptr keeps alive until the
    // coroutine resumes.
    if (!batch->done)
        co_await BatchAwaiter{&batch->done, &batch->waiters};
    // An empty error means the write succeeded.
    if (!batch->error.isEmpty())
        throw StoreWriteError(batch->error);
}

QCoro::Task<void> AtomicFileWriter::drain(QString path, std::shared_ptr<FileQueue> queue, FaultHook hook)
{
    // Touches only shared state: it may outlive the writer.
    queue->writing = true;
    while (queue->pending) {
        // Taking the batch out before writing lets new calls start a fresh batch, which the loop
        // picks up next.
        std::shared_ptr<Batch> batch = std::exchange(queue->pending, nullptr);
        // The lambda captures copies of path, producer and hook, so the worker thread never
        // touches the queue. The producer runs on the worker.
        auto writeOnce = [path, produce = batch->produce, hook]() -> QString {
            try {
                writeNow(path, produce(), hook);
                return {};
            } catch (const StoreWriteError& e) {
                // Errors come back as text instead of being thrown across threads. An empty
                // message is replaced, because an empty string means success.
                return e.message().isEmpty() ? QStringLiteral("Could not write %1").arg(path) : e.message();
            } catch (const std::exception& e) {
                return QStringLiteral("Could not write %1: %2").arg(path, QString::fromUtf8(e.what()));
            }
        };
        // Named locals: GCC 12 destroys temporaries of a co_await operand twice.
        QFuture<QString> written = QtConcurrent::run(std::move(writeOnce));
        const QString failure = co_await written;
        batch->finish(failure);
    }
    // Cleared only when no batch is pending, so the next write call starts a new drain.
    queue->writing = false;
}

} // namespace hl

