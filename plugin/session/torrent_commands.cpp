/*
 * Carries out the engine channel's per-torrent commands against EngineSession. Each command reads
 * its arguments with the decode helpers and looks the torrent up through the session. It acts on
 * the libtorrent handle, then usually asks the session to refresh its cached status and to save
 * resume data. Adding goes through loading or parsing, then the shared add options, then
 * addBounded, which trims the tracker and web-seed lists and reports what it dropped as a warning
 * event. Errors are EngineError with a short code and a message.
 */
#include "plugin/session/torrent_commands.h"

#include "engine/channel_decode.h"
#include "engine/engine_models.h"
#include "models/add_limits.h"
#include "plugin/session/add_bounds.h"
#include "plugin/session/engine_error.h"
#include "plugin/session/engine_session.h"
#include "plugin/session/lt_convert.h"
#include "plugin/session/torrent_details.h"

#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace hl {

using namespace decode;

namespace {

// Creates the folder when missing and checks that files can be written there.
QString writableFolder(const QString& path)
{
    // An empty or cleaned-to-empty path fails at once; mkpath also creates missing parent folders.
    const QString folder = QDir::cleanPath(path);
    bool ok = !folder.isEmpty() && QDir().mkpath(folder);
    if (ok) {
        // The probe proves a file can be created in the folder. cancelWriting discards it, so the
        // probe never stays on disk.
        QSaveFile probe(folder + QStringLiteral("/.harborline-probe"));
        ok = probe.open(QIODevice::WriteOnly);
        probe.cancelWriting();
    }
    if (!ok)
        throw EngineError(QStringLiteral("unwritable"), QStringLiteral("cannot write to folder: %1").arg(path));
    return folder;
}

QString defaultSaveFolder()
{
    // Falls back to the home folder when the platform reports no downloads location.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

// The add options shared by files and magnets.
void applyAddOptions(lt::add_torrent_params& p, const ChannelMap& args)
{
    const QString savePath = text(args, u"savePath");
    // The folder is checked, and created if needed, before the torrent is handed to the session.
    // An unwritable folder therefore fails the add with "unwritable".
    p.save_path = lt_convert::utf8(writableFolder(savePath.isEmpty() ? defaultSaveFolder() : savePath));
    // A torrent started paused is also taken off auto-management; otherwise the queue would start
    // it again. Without startPaused it is put under the queue's control.
    if (boolean(args, u"startPaused")) {
        p.flags |= lt::torrent_flags::paused;
        p.flags &= ~lt::torrent_flags::auto_managed;
    } else {
        p.flags |= lt::torrent_flags::auto_managed;
    }
    if (boolean(args, u"sequential"))
        p.flags |= lt::torrent_flags::sequential_download;
    // Each priority is clamped to 0..7, and a missing or non-integer value counts as 4; for
    // example, -3 becomes 0 and 9 becomes 7. An empty list leaves the params' priorities as they
    // were.
    const ChannelList& priorities = list(args, u"filePriorities");
    if (!priorities.empty()) {
        p.file_priorities.clear();
        for (const ChannelValue& v : priorities)
            p.file_priorities.push_back(lt::download_priority_t(static_cast<std::uint8_t>(std::clamp<std::int64_t>(integerValue(v, 4), 0, 7))));
    }
}

std::shared_ptr<lt::torrent_info> loadTorrentFile(const QString& path, BoundsDropped* dropped = nullptr)
{
    if (path.isEmpty())
        throw EngineError(QStringLiteral("not_a_torrent"), QStringLiteral("no torrent file given"));
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("not_a_torrent"), QStringLiteral("torrent file not found: %1").arg(path));
    // The size is checked before reading, so an oversized file is rejected without being loaded.
    if (file.size() > add_limits::kMaxTorrentFileBytes)
        throw EngineError(QStringLiteral("not_a_torrent"),
                          QCoreApplication::translate("TorrentCommands", "not a torrent file: %1 (larger than %2 MB)")
                              .arg(path)
                              .arg(add_limits::kMaxTorrentFileBytes / (1024 * 1024)));
    // When the caller does not need the drop counts, boundTorrentFile writes them to this local
    // and they are discarded.
    BoundsDropped ignored;
    const QByteArray bytes = boundTorrentFile(file.read(add_limits::kMaxTorrentFileBytes), dropped ? dropped : &ignored);
    lt::load_torrent_limits limits;
    // libtorrent's own buffer limit is set to the same bound as the file-size check.
    limits.max_buffer_size = static_cast<int>(add_limits::kMaxTorrentFileBytes);
    try {
        return std::make_shared<lt::torrent_info>(lt::span<char const>(bytes.constData(), bytes.size()), limits,
                                                  lt::from_span);
    } catch (const lt::system_error& e) {
        // Parse failures from libtorrent become the same "not_a_torrent" code as a missing or
        // oversized file.
        throw EngineError(QStringLiteral("not_a_torrent"),
                          QStringLiteral("not a torrent file: %1 (%2)").arg(path, lt_convert::text(e.code().message())));
    }
}

// One map per file, in file-index order, with its path inside the torrent and its size.
ChannelList fileEntries(const lt::torrent_info& ti)
{
    ChannelList out;
    const lt::file_storage& fs = ti.files();
    for (const lt::file_index_t i : fs.file_range()) {
        TorrentFileEntry f;
        f.index = static_cast<int>(i);
        f.path = lt_convert::text(fs.file_path(i));
        f.size = fs.file_size(i);
        out.emplace_back(f.toMap());
    }
    return out;
}

} // namespace

ChannelValue TorrentCommands::addTorrentFile(const ChannelMap& args)
{
    lt::add_torrent_params p;
    BoundsDropped dropped;
    // The file is loaded before any add options are applied. A bad file therefore fails before the
    // save folder is created.
    p.ti = loadTorrentFile(text(args, u"path"), &dropped);
    applyAddOptions(p, args);
    return addBounded(std::move(p), dropped);
}

ChannelValue TorrentCommands::addMagnet(const ChannelMap& args)
{
    const QString uri = text(args, u"uri").trimmed();
    // The limit is measured in UTF-8 bytes after trimming; the message shows whole kilobytes by
    // integer division.
    if (uri.toUtf8().size() > add_limits::kMaxMagnetBytes)
        throw EngineError(QStringLiteral("bad_magnet"),
                          QCoreApplication::translate("TorrentCommands", "magnet link too long: %1 kB (at most %2 kB)")
                              .arg(uri.toUtf8().size() / 1024)
                              .arg(add_limits::kMaxMagnetBytes / 1024));
    lt::error_code ec;
    lt::add_torrent_params p = lt::parse_magnet_uri(lt_convert::utf8(uri), ec);
    // Both a parse error and a string that does not begin with "magnet:" are rejected. The message
    // echoes at most 200 characters of the link.
    if (ec || !uri.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive))
        throw EngineError(QStringLiteral("bad_magnet"), QStringLiteral("malformed magnet link: %1").arg(uri.left(200)));
    applyAddOptions(p, args);
    return addBounded(std::move(p), {});
}

QString TorrentCommands::addBounded(lt::add_torrent_params params, BoundsDropped dropped)
{
    // Counts from trimming the torrent file are added to the counts from trimming the params' own
    // lists, so one warning covers both.
    const BoundsDropped more = boundTorrentLists(params);
    dropped.trackers += more.trackers;
    dropped.webSeeds += more.webSeeds;
    // The name is read before params is moved. It comes from the metadata when present and
    // otherwise from the magnet's display name.
    const QString name = lt_convert::text(params.ti ? params.ti->name() : params.name);
    const QString hash = m_session.addTorrent(std::move(params));
    if (dropped.any())
        m_session.events().push(QStringLiteral("warning"), hash, name, droppedText(dropped));
    return hash;
}

ChannelValue TorrentCommands::inspectTorrentFile(const ChannelMap& args)
{
    const auto ti = loadTorrentFile(text(args, u"path"));
    TorrentPreview preview;
    preview.hash = lt_convert::hashText(ti->info_hashes());
    preview.name = lt_convert::text(ti->name());
    preview.comment = lt_convert::text(ti->comment());
    preview.totalSize = ti->total_size();
    preview.isPrivate = ti->priv();
    ChannelMap map = preview.toMap();
    map.set(QStringLiteral("files"), fileEntries(*ti));
    return map;
}

ChannelValue TorrentCommands::remove(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    // Files on disk are deleted only when deleteFiles is true; otherwise only the torrent leaves
    // the session.
    m_session.session().remove_torrent(t.handle, boolean(args, u"deleteFiles") ? lt::session::delete_files : lt::remove_flags_t{});
    return {};
}

ChannelValue TorrentCommands::pause(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    const lt::torrent_handle h = t.handle;
    // Auto-management is turned off first so the queue does not resume the torrent right after the
    // pause. The graceful pause lets pending piece transfers finish.
    h.unset_flags(lt::torrent_flags::auto_managed);
    h.pause(lt::torrent_handle::graceful_pause);
    m_session.refresh(h);
    m_session.requestSave(h);
    return {};
}

ChannelValue TorrentCommands::resume(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    const lt::torrent_handle h = t.handle;
    // The torrent goes back under queue control, so queue limits may still hold it queued after
    // resume.
    h.set_flags(lt::torrent_flags::auto_managed);
    h.resume();
    m_session.refresh(h);
    m_session.requestSave(h);
    return {};
}

ChannelValue TorrentCommands::forceStart(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    const lt::torrent_handle h = t.handle;
    // The only difference from resume: auto-management stays off, so queue limits never pause this
    // torrent.
    h.unset_flags(lt::torrent_flags::auto_managed);
    h.resume();
    m_session.refresh(h);
    m_session.requestSave(h);
    return {};
}

ChannelValue TorrentCommands::recheck(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    // No resume save is requested here, unlike the other state changes.
    t.handle.force_recheck();
    m_session.refresh(t.handle);
    return {};
}

ChannelValue TorrentCommands::reannounce(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    // Announces to every tracker (index -1) at once (0 seconds), ignoring the trackers' minimum
    // interval.
    t.handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
    // The DHT announce is sent only when DHT is enabled in the current settings.
    if (m_session.settings().enableDht)
        t.handle.force_dht_announce();
    return {};
}

ChannelValue TorrentCommands::scrape(const ChannelMap& args)
{
    m_session.torrent(text(args, u"hash")).handle.scrape_tracker();
    return {};
}

ChannelValue TorrentCommands::scrapeUnfinished(const ChannelMap&)
{
    if (!m_session.running())
        throw EngineError(QStringLiteral("not_started"), QStringLiteral("the engine is not started"));
    std::int64_t count = 0;
    for (const auto& t : m_session.cache().torrents()) {
        // Finished torrents and stale handles are skipped. The reply is the number of scrapes
        // actually requested.
        if (t.status.is_finished || !t.handle.is_valid())
            continue;
        t.handle.scrape_tracker();
        ++count;
    }
    return count;
}

ChannelValue TorrentCommands::setLimits(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    const int download = lt_convert::rateLimit(integer(args, u"download"));
    const int upload = lt_convert::rateLimit(integer(args, u"upload"));
    // A converted limit of 0 or less becomes -1, libtorrent's "unlimited". The cache keeps the
    // converted value, so for example a download of 0 is -1 on the handle and 0 in the cache.
    t.handle.set_download_limit(download > 0 ? download : -1);
    t.handle.set_upload_limit(upload > 0 ? upload : -1);
    m_session.cache().setLimits(t.hash, download, upload);
    m_session.requestSave(t.handle);
    return {};
}

ChannelValue TorrentCommands::setFilePriorities(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    std::vector<lt::download_priority_t> priorities;
    for (const ChannelValue& v : list(args, u"priorities"))
        priorities.push_back(lt::download_priority_t(static_cast<std::uint8_t>(std::clamp<std::int64_t>(integerValue(v, 4), 0, 7))));
    t.handle.prioritize_files(priorities);
    m_session.refresh(t.handle);
    m_session.requestSave(t.handle);
    return {};
}

ChannelValue TorrentCommands::setSequential(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    if (boolean(args, u"enabled"))
        t.handle.set_flags(lt::torrent_flags::sequential_download);
    else
        t.handle.unset_flags(lt::torrent_flags::sequential_download);
    m_session.refresh(t.handle);
    m_session.requestSave(t.handle);
    return {};
}

ChannelValue TorrentCommands::moveStorage(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    // The target folder is checked and created before the move starts. The move runs in
    // libtorrent, so no refresh is requested here.
    const QString folder = writableFolder(text(args, u"path"));
    t.handle.move_storage(lt_convert::utf8(folder));
    return {};
}

ChannelValue TorrentCommands::addTrackers(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    std::vector<std::string> requested;
    // Blank and whitespace-only URLs are ignored before the limit check.
    for (const ChannelValue& v : list(args, u"urls")) {
        const QString url = v.toText().trimmed();
        if (!url.isEmpty())
            requested.push_back(lt_convert::utf8(url));
    }
    BoundsDropped dropped;
    // trackersThatFit weighs the request against the trackers already present. Those that do not
    // fit are counted in dropped and reported as a warning under the torrent's cached name.
    for (const std::string& url : trackersThatFit(t.handle.trackers(), requested, &dropped.trackers))
        t.handle.add_tracker(lt::announce_entry(url));
    if (dropped.any())
        m_session.events().push(QStringLiteral("warning"), t.hash, lt_convert::text(t.status.name), droppedText(dropped));
    m_session.requestSave(t.handle);
    return {};
}

ChannelValue TorrentCommands::queue(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    const QString where = text(args, u"where");
    const lt::torrent_handle h = t.handle;
    // An unknown direction throws before anything is posted, so the queue stays unchanged.
    if (where == QLatin1String("up"))
        h.queue_position_up();
    else if (where == QLatin1String("down"))
        h.queue_position_down();
    else if (where == QLatin1String("top"))
        h.queue_position_top();
    else if (where == QLatin1String("bottom"))
        h.queue_position_bottom();
    else
        throw EngineError(QStringLiteral("bad_argument"), QStringLiteral("unknown queue move: %1").arg(where));
    // Every torrent between the old and new place moved too.
    m_session.session().post_torrent_updates(EngineSession::kCacheFlags);
    m_session.refresh(h);
    return {};
}

ChannelValue TorrentCommands::getDetails(const ChannelMap& args)
{
    auto& t = m_session.torrent(text(args, u"hash"));
    // Limits come from the cache and the DHT and PEX switches from the session's settings;
    // readDetails combines them with what the handle reports.
    DetailsContext context{t.downloadLimit, t.uploadLimit, m_session.settings().enableDht, m_session.settings().enablePex};
    return readDetails(t.handle, context).toMap();
}

} // namespace hl
