// Measures torrent creation: hashes a folder of random files into a v1
// .torrent through the engine plug-in's creator, then runs sha1sum (one
// SHA-1 pass, single-threaded) over the same files as the reference.
// Both read from the page cache: the data is read once before either runs.
// HARBORLINE_CREATE_BENCH_MIB shrinks the folder (default 2048 MiB).
#include "plugin/session/torrent_creator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace hl;

namespace {

// The folder is split across these files, so some pieces span two files.
constexpr int kFiles = 8;

std::int64_t benchMiB()
{
    bool ok = false;
    // A value that is missing, not a number, zero or negative falls back to 2048. For example,
    // "64" gives 64 MiB, which main shifts to 64 << 20 bytes.
    const std::int64_t mib = qEnvironmentVariable("HARBORLINE_CREATE_BENCH_MIB").toLongLong(&ok);
    return ok && mib > 0 ? mib : 2048;
}

// Reports false if the file cannot be opened or a write comes up short, and main stops with exit
// code 1.
bool writeRandom(const QString& path, std::int64_t size, unsigned seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Seeded per file, so the same seed always writes the same bytes.
    std::mt19937_64 random(seed);
    // One 1 MiB block, which is 131,072 64-bit words, is refilled with fresh random words on each
    // pass.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (std::int64_t done = 0; done < size; done += block.size()) {
        auto* words = reinterpret_cast<std::uint64_t*>(block.data());
        for (qsizetype i = 0; i < block.size() / 8; ++i)
            words[i] = random();
        // The last chunk is cut to what remains. A size of 5 MiB plus 100 bytes ends with a
        // 100-byte write.
        const qint64 chunk = std::min<std::int64_t>(block.size(), size - done);
        if (file.write(block.constData(), chunk) != chunk)
            return false;
    }
    return true;
}

// Reads every file once so that both measurements find them in the page cache.
void warmUp(const QStringList& files)
{
    // A 4 MiB buffer whose contents are thrown away. Only the act of reading matters.
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    for (const QString& path : files) {
        QFile file(path);
        // Files that cannot be opened are skipped. The timed runs would then read them cold.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (file.read(buffer.data(), buffer.size()) > 0) {
        }
    }
}

// User plus system CPU seconds of this process, or of its finished children.
double cpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double mibPerSecond(std::int64_t bytes, qint64 nanoseconds)
{
    // An elapsed time of zero or less gives 0 instead of dividing by it.
    if (nanoseconds <= 0)
        return 0.0;
    // For example, 2 GiB in 4e9 ns gives 2048 MiB over 4 s, which is 512 MiB/s.
    return (double(bytes) / double(1 << 20)) / (double(nanoseconds) / 1e9);
}

// Runs the tool over the files; answers the elapsed nanoseconds, or -1.
qint64 timeTool(const QString& tool, const QStringList& files)
{
    // Looked up on PATH. If the tool is missing, the result is -1 and the reference figures print
    // as zero.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return -1;
    QProcess process;
    // The tool's output is sent to the null device, so QProcess does not buffer the listing of
    // checksums.
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, files);
    // A timeout of -1 waits without limit. Failing to finish or a non-zero exit code gives -1.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The default of 2048 MiB gives 2048 << 20 bytes.
    const std::int64_t total = benchMiB() << 20;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString folder = dir.filePath(QStringLiteral("content"));
    QStringList files;
    std::int64_t written = 0;
    for (int i = 0; i < kFiles; ++i) {
        // Unequal sizes, so pieces straddle file boundaries.
        const std::int64_t size = i + 1 < kFiles ? total / kFiles + (i % 3) * 4099 : total - written;
        const QString path = QStringLiteral("%1/part%2.bin").arg(folder).arg(i);
        // Each file gets its own seed, 7 to 14.
        if (!writeRandom(path, size, 7 + i)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        files.append(path);
        written += size;
    }
    // One read of every file, so both timed runs find the data already in the page cache.
    warmUp(files);

    CreateTorrentOptions options;
    options.sourcePath = folder;
    options.outputPath = dir.filePath(QStringLiteral("content.torrent"));
    std::int64_t reported = 0;
    // Keeps only the most recent count of bytes done. It is printed in MiB to show how far the
    // creator's progress got.
    const HashProgressFn progress = [&reported](std::int64_t done, std::int64_t) { reported = done; };
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    try {
        // Failure is reported by a std::exception, which ends the run with exit code 1 before any
        // figures are printed.
        createTorrentFile(options, progress);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "creation failed: %s\n", e.what());
        return 1;
    }
    const qint64 hashNs = timer.nsecsElapsed();
    const double hashCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;

    // CPU of the children is measured as a difference, so it covers only the sha1sum run waited
    // for inside timeTool.
    const double childCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    const qint64 referenceNs = timeTool(QStringLiteral("sha1sum"), files);
    const double referenceCpu = cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
    const double hash = mibPerSecond(written, hashNs);
    // When timeTool returns -1, the reference throughput stays 0, and so does the ratio below.
    const double reference = referenceNs > 0 ? mibPerSecond(written, referenceNs) : 0.0;

    std::printf("data_MiB: %lld\n", static_cast<long long>(written >> 20));
    std::printf("files: %d\n", kFiles);
    std::printf("cores: %d\n", QThread::idealThreadCount());
    std::printf("cache: warm (both runs read from the page cache after one warm-up read)\n");
    std::printf("torrent: v1 only, automatic piece size\n");
    std::printf("progress_reported_MiB: %lld\n", static_cast<long long>(reported >> 20));
    std::printf("hash_seconds: %.3f\n", double(hashNs) / 1e9);
    std::printf("reference_seconds: %.3f\n", double(referenceNs) / 1e9);
    std::printf("hash_cpu_seconds: %.3f\n", hashCpu);
    std::printf("reference_cpu_seconds: %.3f\n", referenceCpu);
    std::printf("hash_MiBps: %.1f\n", hash);
    std::printf("reference_MiBps: %.1f\n", reference);
    // Above 1 means the creator hashed faster than sha1sum; 0 means there was no reference.
    std::printf("ratio: %.2f\n", reference > 0 ? hash / reference : 0.0);
    return 0;
}
