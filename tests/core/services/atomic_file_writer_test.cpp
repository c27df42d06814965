/*
 * Checks that AtomicFileWriter replaces a file's content whole or not at all. Each test writes
 * into a temporary folder and awaits the writer's tasks through test::await; a fault hook, called
 * with the path and the count of bytes written so far, lets a test throw partway. The tests
 * require that a failed write keeps the previous content and leaves no other file behind, that
 * several writes to one path end with the content started last, that different paths proceed
 * independently, and that a failure reaches only the write whose content failed.
 */
#include "services/atomic_file_writer.h"
#include "support/coro.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entriesOf(const QString& dir)
{
    // Hidden files are listed too, so a leftover temporary file with a dot name would still be
    // seen.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(AtomicFileWriter, WritesTheWholeContentAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    AtomicFileWriter writer;
    // The sub folder does not exist yet; the write must create it.
    const QString path = dir.filePath(QStringLiteral("sub/a.json"));
    const QByteArray big(300 * 1024, 'x');
    test::await(writer.write(path, big));
    EXPECT_EQ(readAll(path), big);
    EXPECT_EQ(entriesOf(dir.filePath(QStringLiteral("sub"))), QStringList{QStringLiteral("a.json")});
}

TEST(AtomicFileWriter, AWriteFailingAtAnyPointLeavesThePreviousFileIntact)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    AtomicFileWriter writer;
    test::await(writer.write(path, QByteArray("old")));

    const QByteArray content(200 * 1024, 'n');
    // The hook throws once the written count reaches failAt: at the very start, at 64 and 128 KiB,
    // and at the full 200 KiB, after every byte is written.
    for (std::size_t failAt : {std::size_t{0}, std::size_t{64 * 1024}, std::size_t{128 * 1024}, static_cast<std::size_t>(content.size())}) {
        SCOPED_TRACE(failAt);
        writer.setFaultHook([failAt](const QString&, std::size_t written) {
            if (written >= failAt)
                throw std::runtime_error("disk removed");
        });
        // The hook's runtime_error reaches the caller as StoreWriteError.
        EXPECT_THROW(test::await(writer.write(path, content)), StoreWriteError);
        EXPECT_EQ(readAll(path), QByteArray("old"));
        EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("a.json")});
    }
}

TEST(AtomicFileWriter, TheNewestOfManyWritesInFlightLandsLast)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    AtomicFileWriter writer;
    std::vector<QCoro::Task<void>> writes;
    // All 40 writes are started before any is awaited; the one started last, content 39, must be
    // what stays.
    for (int i = 0; i < 40; ++i)
        writes.push_back(writer.write(path, QByteArray::number(i).repeated(10000)));
    auto all = [&]() -> QCoro::Task<void> {
        for (auto& w : writes)
            co_await w;
    };
    test::await(all());
    EXPECT_EQ(readAll(path), QByteArray::number(39).repeated(10000));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("a.json")});
}

TEST(AtomicFileWriter, WritesOfDifferentFilesDoNotWaitForEachOther)
{
    QTemporaryDir dir;
    AtomicFileWriter writer;
    auto both = [&]() -> QCoro::Task<void> {
        auto a = writer.write(dir.filePath(QStringLiteral("a")), "A");
        auto b = writer.write(dir.filePath(QStringLiteral("b")), "B");
        co_await a;
        co_await b;
    };
    test::await(both());
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("a"))), QByteArray("A"));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("b"))), QByteArray("B"));
}

TEST(AtomicFileWriter, AFailureReachesOnlyTheWritesOfThatContent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    AtomicFileWriter writer;
    bool failFirst = true;
    // Only the first call of the hook throws, so later content writes untouched.
    writer.setFaultHook([&failFirst](const QString&, std::size_t) {
        if (failFirst) {
            failFirst = false;
            throw std::runtime_error("transient");
        }
    });
    bool firstFailed = false;
    bool secondFailed = false;
    auto run = [&]() -> QCoro::Task<void> {
        auto first = writer.write(path, "1");
        auto second = writer.write(path, "2");
        try {
            co_await first;
        } catch (const StoreWriteError&) {
            firstFailed = true;
        }
        try {
            co_await second;
        } catch (const StoreWriteError&) {
            secondFailed = true;
        }
    };
    test::await(run());
    // The second content waited behind the first and landed on its own.
    EXPECT_TRUE(firstFailed);
    EXPECT_FALSE(secondFailed);
    EXPECT_EQ(readAll(path), QByteArray("2"));
}
