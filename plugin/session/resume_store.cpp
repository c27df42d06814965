/*
 * Keeps each torrent's resume data as <hash>.fastresume under the folder's resume directory, plus
 * one session.state file for session and DHT state. Writes go through QSaveFile, so a file is
 * replaced whole or not at all. loadAll checks every file, moves bad ones to damagedFolder() via
 * setAside with whatever salvageResume recovers, and returns the rest ordered for re-adding. With
 * an empty folder every operation does nothing or reports failure.
 */
#include "plugin/session/resume_store.h"

#include "plugin/session/lt_convert.h"
#include "plugin/session/resume_salvage.h"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <iterator>

namespace hl {

namespace {

// Extra key written into each resume file beside libtorrent's own fields, holding the torrent's
// queue position; loadAll reads it back.
const char* const kQueueKey = "harborline-queue-position";

bool writeAtomically(const QString& path, const std::vector<char>& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write cancels, so the existing file stays untouched; only commit replaces it.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file reads as empty, which loadAll treats as damaged.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

ResumeStore::ResumeStore(QString folder) : m_folder(std::move(folder)) {}

bool ResumeStore::prepare() const
{
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder + QStringLiteral("/resume")))
        return false;
    // mkpath succeeds on an existing read-only folder: probe for writing.
    QSaveFile probe(m_folder + QStringLiteral("/resume/.probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    // Discards the temporary file, so the probe leaves nothing behind.
    probe.cancelWriting();
    return true;
}

QString ResumeStore::resumePath(const QString& hash) const
{
    return m_folder + QStringLiteral("/resume/") + hash + QStringLiteral(".fastresume");
}

bool ResumeStore::save(const QString& hash, const lt::add_torrent_params& params, int queuePosition) const
{
    if (m_folder.isEmpty())
        return false;
    lt::entry e = lt::write_resume_data(params);
    // A negative position here sorts the torrent among the unqueued ones on load.
    e[kQueueKey] = queuePosition;
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), e);
    return writeAtomically(resumePath(hash), bytes);
}

void ResumeStore::remove(const QString& hash) const
{
    if (!m_folder.isEmpty())
        QFile::remove(resumePath(hash));
}

ResumeStore::Loaded ResumeStore::loadAll() const
{
    Loaded loaded;
    std::vector<Entry>& out = loaded.entries;
    if (m_folder.isEmpty())
        return loaded;
    static const QRegularExpression kHashName(QStringLiteral("^[0-9a-f]{40}$"));
    const QDir dir(m_folder + QStringLiteral("/resume"));
    const QStringList files = dir.entryList({QStringLiteral("*.fastresume")}, QDir::Files, QDir::Name);
    out.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        // Strips the suffix, e.g. "<hash>.fastresume" leaves "<hash>".
        const QString hash = name.chopped(int(qstrlen(".fastresume")));
        const QByteArray bytes = readFile(path);
        // Each failed check below records the file as damaged with a translated reason and skips
        // it.
        auto damaged = [&](const char* reason) {
            loaded.damaged.push_back(setAside(path, hash, bytes, QCoreApplication::translate("ResumeStore", reason)));
        };
        // Only 40 lower-case hex digits match, the same form hashText produces.
        if (!kHashName.match(hash).hasMatch()) {
            damaged(QT_TRANSLATE_NOOP("ResumeStore", "the file's name is not an info-hash"));
            continue;
        }
        if (bytes.isEmpty()) {
            damaged(QT_TRANSLATE_NOOP("ResumeStore", "the file is empty"));
            continue;
        }
        lt::error_code ec;
        const lt::bdecode_node node = lt::bdecode({bytes.constData(), bytes.size()}, ec);
        if (ec || node.type() != lt::bdecode_node::dict_t) {
            damaged(QT_TRANSLATE_NOOP("ResumeStore", "the file is not valid resume data"));
            continue;
        }
        Entry entry;
        entry.params = lt::read_resume_data(node, ec);
        // The hash comes from the metadata when present, else from the stored info-hashes, and
        // must match the file name.
        if (ec || lt_convert::hashText(entry.params.ti ? entry.params.ti->info_hashes() : entry.params.info_hashes) != hash) {
            damaged(QT_TRANSLATE_NOOP("ResumeStore", "the resume data does not describe this torrent"));
            continue;
        }
        // A file without the key reads as -1, i.e. unqueued.
        entry.queuePosition = static_cast<int>(node.dict_find_int_value(kQueueKey, -1));
        out.push_back(std::move(entry));
    }
    // Queued entries come first in queue order, then unqueued ones by added time; ties keep the
    // directory's name order. E.g. positions 2, -1, 0 load as 0, 2, -1.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        const bool aQueued = a.queuePosition >= 0;
        const bool bQueued = b.queuePosition >= 0;
        if (aQueued != bQueued)
            return aQueued;
        if (aQueued)
            return a.queuePosition < b.queuePosition;
        return a.params.added_time < b.params.added_time;
    });
    return loaded;
}

ResumeStore::Damaged ResumeStore::setAside(const QString& path, const QString& hash, const QByteArray& bytes,
                                           QString reason) const
{
    Damaged d;
    d.hash = hash;
    d.reason = std::move(reason);
    if (auto salvaged = salvageResume(bytes, hash)) {
        d.salvaged = std::move(salvaged->params);
        d.savePathKnown = salvaged->savePathKnown;
    }
    const QString folder = damagedFolder();
    if (QDir().mkpath(folder)) {
        QString target = folder + QLatin1Char('/') + QFileInfo(path).fileName();
        // A name clash in the damaged folder gets a UTC timestamp suffix down to milliseconds, so
        // an earlier set-aside copy is not overwritten.
        if (QFile::exists(target))
            target = folder + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QLatin1Char('-')
                + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QStringLiteral(".fastresume");
        // When the move fails, movedTo stays empty and the file remains in place.
        if (QFile::rename(path, target))
            d.movedTo = target;
    }
    return d;
}

bool ResumeStore::saveSession(const lt::session_params& params) const
{
    if (m_folder.isEmpty())
        return false;
    return writeAtomically(m_folder + QStringLiteral("/session.state"),
                           lt::write_session_params_buf(params, lt::session::save_dht_state));
}

lt::session_params ResumeStore::loadSession() const
{
    const QByteArray bytes = readFile(m_folder + QStringLiteral("/session.state"));
    // A missing, empty or unparsable state file gives default session_params, so the session
    // starts without saved state.
    if (bytes.isEmpty())
        return {};
    try {
        return lt::read_session_params({bytes.constData(), bytes.size()}, lt::session::save_dht_state);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace hl
