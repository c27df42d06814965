/*
 * Handles torrent-get. It checks "fields" and "format", resolves the field specs, and copies the
 * controller's torrent list together with per-row data for the positions select() returns. Details
 * are fetched for each torrent only when some requested field needs them. build() turns the
 * snapshot into either an array of objects or a table whose first row holds the field names. Small
 * answers are built in place; larger ones are built by QtConcurrent with the snapshot moved into
 * the job, so the worker reads data the job owns. When the selection is for recently active
 * torrents, the answer also lists the ids of removed torrents.
 */
#include "remote/rpc_torrent_get.h"

#include "remote/rpc_torrent_fields.h"
#include "state/torrent_controller.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace hl::rpc {

namespace {

// Below this many values the answer is built in place.
constexpr std::size_t kInlineCells = 2000;

// Per-row data read from the context and controller before building; label and lastActivitySecs
// stay empty or 0 unless their fields were asked for.
struct Row {
    qsizetype position = 0;
    std::int64_t id = 0;
    QString label;
    std::int64_t lastActivitySecs = 0;
};

// Everything build() reads, held by value so it can be moved to a worker thread.
struct Snapshot {
    QList<TorrentStatus> list;
    std::vector<Row> rows;
    std::vector<const FieldSpec*> fields;
    QHash<QString, TorrentDetails> details;
    bool table = false;
    std::int64_t nowSecs = 0;
};

RpcError badFields()
{
    return RpcError(QCoreApplication::translate("TransmissionRpc", "The argument \"fields\" must be a list of names."));
}

std::vector<std::string> fieldNames(const Json& arguments)
{
    // A non-object argument, a missing "fields" value, a non-array value and any non-string entry
    // all throw the same error; an empty array is accepted and yields entries with no fields.
    const auto it = arguments.is_object() ? arguments.find("fields") : arguments.end();
    if (it == arguments.end() || !it->is_array())
        throw badFields();
    std::vector<std::string> names;
    names.reserve(it->size());
    for (const Json& name : *it) {
        if (!name.is_string())
            throw badFields();
        names.push_back(name.get<std::string>());
    }
    return names;
}

bool tableFormat(const Json& arguments)
{
    const std::optional<QString> format = optionalString(arguments, "format");
    // An absent format or "objects" gives objects, "table" gives the table, and anything else
    // throws.
    if (!format || *format == QLatin1String("objects"))
        return false;
    if (*format == QLatin1String("table"))
        return true;
    throw RpcError(
        QCoreApplication::translate("TransmissionRpc", "The argument \"format\" must be \"objects\" or \"table\"."));
}

std::shared_ptr<Json> build(const Snapshot& snapshot)
{
    // Every container is sized up front: growing an object copies its
    // entries (their keys are const), and an answer can hold a few hundred
    // thousand values.
    auto torrents = std::make_shared<Json>(Json::array());
    Json::array_t& list = torrents->get_ref<Json::array_t&>();
    // One extra slot is reserved for the header row in table form.
    list.reserve(snapshot.rows.size() + (snapshot.table ? 1 : 0));
    if (snapshot.table) {
        Json header = Json::array();
        header.get_ref<Json::array_t&>().reserve(snapshot.fields.size());
        for (const FieldSpec* field : snapshot.fields)
            header.push_back(std::string(field->key));
        list.push_back(std::move(header));
    }
    for (const Row& row : snapshot.rows) {
        const TorrentStatus& status = snapshot.list.at(row.position);
        const auto found = snapshot.details.constFind(status.hash);
        const FieldSource source{status,
                                 row.id,
                                 row.label,
                                 found == snapshot.details.cend() ? nullptr : &*found,
                                 row.lastActivitySecs,
                                 snapshot.nowSecs};
        // In table form each row holds its values in the header's order, with no keys.
        if (snapshot.table) {
            Json entry = Json::array();
            Json::array_t& cells = entry.get_ref<Json::array_t&>();
            cells.reserve(snapshot.fields.size());
            for (const FieldSpec* field : snapshot.fields)
                cells.push_back(field->get(source));
            list.push_back(std::move(entry));
        } else {
            // The fields are distinct (resolveFields drops repeats), so each
            // is appended without looking for an earlier one of its name.
            Json entry = Json::object();
            Json::object_t& members = entry.get_ref<Json::object_t&>();
            members.reserve(snapshot.fields.size());
            for (const FieldSpec* field : snapshot.fields)
                members.emplace_back(std::string(field->key), field->get(source));
            list.push_back(std::move(entry));
        }
    }
    return torrents;
}

} // namespace

QCoro::Task<Json> torrentGet(std::shared_ptr<RpcContext> context, Json arguments)
{
    // All arguments are checked before select() or the controller is touched, so bad arguments
    // fail without reading any state.
    const std::vector<std::string> names = fieldNames(arguments);
    Snapshot snapshot;
    snapshot.table = tableFormat(arguments);
    snapshot.fields = resolveFields(names);
    const TorrentSelection selection = context->select(arguments);
    TorrentController& torrents = context->torrents;
    snapshot.list = torrents.torrents();
    snapshot.nowSecs = context->now().toSecsSinceEpoch();
    // Labels and activity are looked up only when asked for.
    const auto asked = [&snapshot](std::string_view key) {
        return std::any_of(snapshot.fields.cbegin(), snapshot.fields.cend(),
                           [key](const FieldSpec* field) { return field->key == key; });
    };
    // Both lookups are skipped for every row when their fields are not requested.
    const bool wantsLabel = asked("labels");
    const bool wantsActivity = asked("activityDate");
    snapshot.rows.reserve(static_cast<std::size_t>(selection.positions.size()));
    // The positions are in the list select() has just observed, so each id
    // is read by position rather than looked up by hash.
    for (const qsizetype position : selection.positions) {
        const QString& hash = snapshot.list.at(position).hash;
        snapshot.rows.push_back(Row{position, context->ids.idAt(position),
                                    wantsLabel ? torrents.labelOf(hash) : QString(),
                                    wantsActivity ? context->ids.lastChangeSecs(hash) : 0});
    }

    const bool needsDetails = std::any_of(snapshot.fields.cbegin(), snapshot.fields.cend(),
                                          [](const FieldSpec* field) { return field->needsDetails; });
    // Details are awaited one torrent at a time, over the hashes collected from the rows.
    if (needsDetails) {
        QList<QString> hashes;
        for (const Row& row : snapshot.rows)
            hashes.append(snapshot.list.at(row.position).hash);
        for (const QString& hash : std::as_const(hashes)) {
            std::optional<TorrentDetails> details = co_await torrents.detailsFor(hash, false);
            // A torrent whose details cannot be had is left out of the map, so build gives it the
            // empty fallbacks of the detail fields.
            if (!details)
                continue;
            // The priorities the app holds, which a download order may keep apart from the engine's.
            for (TorrentFileEntry& file : details->files)
                file.priority = torrents.filePriorityOf(hash, file);
            snapshot.details.insert(hash, std::move(*details));
        }
    }

    std::shared_ptr<Json> built;
    // The cell count is rows times fields, with at least one field: 100 torrents with 20 fields is
    // 2000 and is built inline, while 101 with 20 is 2020 and goes to a worker.
    if (snapshot.rows.size() * std::max<std::size_t>(1, snapshot.fields.size()) <= kInlineCells) {
        built = build(snapshot);
    } else {
        // The snapshot is moved into the lambda, so the references build puts in each FieldSource
        // point into storage the job owns.
        auto job = [owned = std::move(snapshot)]() { return build(owned); };
        // Named local: GCC 12 destroys temporaries of a co_await operand twice.
        QFuture<std::shared_ptr<Json>> building = QtConcurrent::run(std::move(job));
        built = co_await building;
    }
    Json out;
    // The built array is moved out of the shared result rather than copied.
    out["torrents"] = std::move(*built);
    // "removed" is sent only when the selection was for recently active torrents.
    if (selection.recentlyActive)
        out["removed"] = Json(std::vector<std::int64_t>(selection.removed.cbegin(), selection.removed.cend()));
    co_return out;
}

} // namespace hl::rpc
