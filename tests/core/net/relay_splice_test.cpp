/*
 * Tests RelaySplice, which joins two RelaySocket ends so that bytes flow in both directions. Each
 * test creates two AF_UNIX socketpairs, hands the inner ends to the splice and drives the outer
 * ends from plain threads with blocking send and recv. The first test checks that a long upload
 * counts as a kernel direction while the short answer does not, and that the half-close is passed
 * on. The second checks that a receiver that stops reading also halts the splice.
 */
#include "net/relay_splice.h"

#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace hl {
namespace {

using namespace std::chrono_literals;

// The index shifted by 9 changes the pattern every 512 bytes, so it does not repeat every 256, and
// lost or reordered chunks change the content.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + (i >> 9)) & 0xff);
    return bytes;
}

// Shuts down writing even after a failed send, so the peer still gets end-of-stream.
void sendAllThenFinish(int fd, QByteArray data)
{
    for (qsizetype sent = 0; sent < data.size();) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    ::shutdown(fd, SHUT_WR);
}

// Returns what it gathered on end-of-stream, on an error, or when the 10 s receive timeout from
// SplicedPairs runs out.
QByteArray readToEnd(int fd)
{
    QByteArray got;
    char buffer[32 * 1024];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return got;
        got.append(buffer, n);
    }
}

// Two connected pairs: the test holds the outer ends, the splice the inner ones.
struct SplicedPairs {
    SplicedPairs()
    {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, browser);
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, site);
        // The timeout bounds every blocking recv in the test threads if the splice stalls.
        const timeval timeout{10, 0};
        for (int fd : {browser[0], site[0]})
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~SplicedPairs()
    {
        ::close(browser[0]);
        ::close(site[0]);
    }
    int browser[2];
    int site[2];
};

TEST(RelaySplice, GivesLongTransfersToTheKernelAndKeepsTheHalfClose)
{
    SplicedPairs pairs;
    RelaySocket browser(pairs.browser[1]);
    RelaySocket site(pairs.site[1]);
    bool finished = false;
    // The splice gets a 64 KiB buffer and a 30 s limit; the callback records that the splice
    // ended.
    RelaySplice splice(&browser, &site, 64 * 1024, 30s, [&finished] { finished = true; });
    splice.start();

    // The upload is long, the answer short and sent only after the upload ended.
    const QByteArray upload = pattern(3 * 1024 * 1024 + 5);
    std::atomic<bool> siteDone{false};
    QByteArray siteGot;
    std::thread siteSide([&] {
        siteGot = readToEnd(pairs.site[0]);
        sendAllThenFinish(pairs.site[0], "thanks");
        siteDone = true;
    });
    std::atomic<bool> browserDone{false};
    QByteArray browserGot;
    std::thread browserSide([&] {
        sendAllThenFinish(pairs.browser[0], upload);
        browserGot = readToEnd(pairs.browser[0]);
        browserDone = true;
    });
    // finished must also become true, which shows the callback ran after both directions ended.
    const bool ended = QTest::qWaitFor([&] { return siteDone && browserDone && finished; }, 15000);
    siteSide.join();
    browserSide.join();
    ASSERT_TRUE(ended);
    // Only the 3 MiB upload counts as a kernel direction, not the six-byte answer.
    EXPECT_EQ(splice.kernelDirections(), 1); // the upload only
    EXPECT_EQ(siteGot.size(), upload.size());
    EXPECT_TRUE(siteGot == upload);
    EXPECT_EQ(browserGot, QByteArray("thanks"));
}

TEST(RelaySplice, StopsReadingWhileTheReceiverDoesNot)
{
    SplicedPairs pairs;
    RelaySocket browser(pairs.browser[1]);
    RelaySocket site(pairs.site[1]);
    RelaySplice splice(&browser, &site, 64 * 1024, 30s, {});
    splice.start();
    // The site reads the first MiB (by then the kernel moves the bytes), then no more.
    constexpr qint64 kRead = 1024 * 1024;
    std::atomic<qint64> siteRead{0};
    std::thread siteSide([&] {
        char buffer[16 * 1024];
        while (siteRead < kRead) {
            const ssize_t n = ::recv(pairs.site[0], buffer, size_t(std::min<qint64>(sizeof buffer, kRead - siteRead)), 0);
            if (n <= 0)
                return;
            siteRead += n;
        }
    });
    const QByteArray chunk(64 * 1024, 'x');
    qint64 sent = 0;
    // 300 non-blocking 64 KiB sends with 3 ms pauses offer about 19 MiB. Sends that would block
    // fail and are not counted in sent.
    for (int round = 0; round < 300; ++round) {
        const ssize_t n = ::send(pairs.browser[0], chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent += n;
        QTest::qWait(3);
    }
    siteSide.join();
    ASSERT_EQ(siteRead, kRead);
    EXPECT_EQ(splice.kernelDirections(), 1);
    // What went in beyond what was read sits in socket buffers and the
    // splice's bounded pipe: far from the 19 MiB offered.
    EXPECT_LT(sent - kRead, 4 * 1024 * 1024);
    // Neither side ended, so the splice must not report itself finished.
    EXPECT_FALSE(splice.isFinished());
}

} // namespace
} // namespace hl
