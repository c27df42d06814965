/*
 * Answers location lookups from a memory-mapped MMDB file through libmaxminddb. The constructor
 * opens the file and runs probe(), a bounded walk of the search tree that decodes the first
 * records it meets so damage shows early. locate() turns an IpAddress into a sockaddr, looks it
 * up, and decodes the record at the found offset, remembering results by that offset. Any damage
 * status reaches markDamaged(), which sets the error text; isUsable() then turns false and every
 * later lookup answers nothing. The own location comes from the system time zone, not from the
 * database.
 */
#include "services/geoip/mmdb_geo_source.h"

#include "services/geoip/own_country.h"

#include "models/country_list.h"

#include <QCoreApplication>
#include <QFile>

#include <maxminddb.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace hl {

namespace {

// Beyond this many distinct records (a city database), the memory of
// decoded records starts again rather than growing.
constexpr qsizetype kMaxRememberedRecords = 65536;

// Maps an MMDB_open status to a translated message; statuses not named here append the library's
// own text after the path.
QString openError(int status, const QString& path)
{
    switch (status) {
    case MMDB_FILE_OPEN_ERROR:
        return QCoreApplication::translate("MmdbGeoSource",
                                           "The location database could not be read: %1 is missing or cannot be "
                                           "opened.")
            .arg(path);
    case MMDB_INVALID_METADATA_ERROR:
    case MMDB_UNKNOWN_DATABASE_FORMAT_ERROR:
        return QCoreApplication::translate("MmdbGeoSource",
                                           "The location database could not be read: %1 is not a MaxMind DB "
                                           "(MMDB) file, or it is cut short.")
            .arg(path);
    case MMDB_CORRUPT_SEARCH_TREE_ERROR:
    case MMDB_INVALID_DATA_ERROR:
        return QCoreApplication::translate("MmdbGeoSource", "The location database could not be read: %1 is damaged.")
            .arg(path);
    default:
        return QCoreApplication::translate("MmdbGeoSource", "The location database could not be read: %1 (%2).")
            .arg(path, QString::fromUtf8(MMDB_strerror(status)));
    }
}

// Statuses that mean the file itself is bad, as opposed to a lookup that merely finds nothing
// usable.
bool isDamage(int status)
{
    return status == MMDB_CORRUPT_SEARCH_TREE_ERROR || status == MMDB_INVALID_DATA_ERROR
        || status == MMDB_INVALID_NODE_NUMBER_ERROR;
}

// One value of a record; answers the library's status.
struct Field {
    int status = MMDB_SUCCESS;
    MMDB_entry_data_s data{};

    bool found() const { return status == MMDB_SUCCESS && data.has_data; }
};

// Copies the path into a null-terminated key array for MMDB_aget_value; there is room for four
// keys and the terminator, and decode() uses at most three.
Field field(MMDB_entry_s& entry, std::initializer_list<const char*> path)
{
    const char* keys[5] = {};
    std::size_t i = 0;
    for (const char* key : path)
        keys[i++] = key;
    Field f;
    f.status = MMDB_aget_value(&entry, &f.data, keys);
    return f;
}

} // namespace

// The constructor allocates the MMDB_s on the heap, so closing the mapping and freeing the struct
// both happen here.
void MmdbGeoSource::Close::operator()(MMDB_s* db) const
{
    MMDB_close(db);
    delete db;
}

MmdbGeoSource::MmdbGeoSource(QString path) : m_path(std::move(path))
{
    auto db = std::make_unique<MMDB_s>();
    std::memset(db.get(), 0, sizeof(MMDB_s));
    const QByteArray file = QFile::encodeName(m_path);
    // An empty path is reported as a file-open error without calling the library.
    const int status = m_path.isEmpty() ? MMDB_FILE_OPEN_ERROR : MMDB_open(file.constData(), MMDB_MODE_MMAP, db.get());
    if (status != MMDB_SUCCESS) {
        m_error = openError(status, m_path);
        return;
    }
    // The handle is adopted only after a successful open, so after a failed open m_db stays null
    // and isUsable() is false.
    m_db.reset(db.release());
    probe();
}

void MmdbGeoSource::probe()
{
    // The library checks the file's shape when it opens it, but a damaged
    // tree or record only shows when it is read. Walk the start of the tree
    // and read the first records met, so that such damage is known before
    // anyone asks; the walk is bounded, so opening stays quick.
    constexpr int kMaxNodes = 4096;
    constexpr int kMaxRecords = 32;
    std::vector<std::uint32_t> stack{0};
    int nodes = 0;
    int records = 0;
    // isUsable() in the condition ends the walk as soon as a decode() call has marked the file
    // damaged.
    while (!stack.empty() && nodes < kMaxNodes && records < kMaxRecords && isUsable()) {
        const std::uint32_t number = stack.back();
        stack.pop_back();
        ++nodes;
        MMDB_search_node_s node{};
        if (MMDB_read_node(m_db.get(), number, &node) != MMDB_SUCCESS) {
            markDamaged();
            return;
        }
        struct Side {
            std::uint8_t type;
            std::uint64_t value;
            std::uint32_t offset;
        };
        // Right is pushed before left, so left is popped first and the walk goes depth-first down
        // the low side of the tree.
        const Side sides[] = {{node.right_record_type, node.right_record, node.right_record_entry.offset},
                              {node.left_record_type, node.left_record, node.left_record_entry.offset}};
        for (const Side& side : sides) {
            switch (side.type) {
            case MMDB_RECORD_TYPE_SEARCH_NODE:
                stack.push_back(std::uint32_t(side.value));
                break;
            case MMDB_RECORD_TYPE_DATA:
                ++records;
                // The record is decoded only to expose damage; the result is neither kept nor
                // stored in m_records.
                decode(side.offset);
                break;
            case MMDB_RECORD_TYPE_INVALID:
                markDamaged();
                return;
            default:
                break;
            }
        }
    }
}

MmdbGeoSource::~MmdbGeoSource() = default;

QString MmdbGeoSource::databaseType() const
{
    return m_db && m_db->metadata.database_type ? QString::fromUtf8(m_db->metadata.database_type) : QString();
}

void MmdbGeoSource::setCountryPosition(CountryPosition position)
{
    m_countryPosition = std::move(position);
    // Cached records may carry positions from the old callback, so they are dropped.
    m_records.clear();
}

QCoro::Task<GeoSelfAnswer> MmdbGeoSource::locateSelf()
{
    GeoSelfAnswer answer;
    if (const std::optional<GeoLocation> own = ownCountryFromTimeZone(QTimeZone::systemTimeZone(), m_countryPosition)) {
        answer.outcome = GeoSelfAnswer::Outcome::located;
        answer.location = *own;
    } else {
        answer.outcome = GeoSelfAnswer::Outcome::refused;
        answer.diagnostic = QStringLiteral("the time zone names no country");
    }
    co_return answer;
}

void MmdbGeoSource::markDamaged()
{
    // Damage found after opening always gets the corrupt-tree message, whichever damage status was
    // seen.
    m_error = openError(MMDB_CORRUPT_SEARCH_TREE_ERROR, m_path);
    m_records.clear();
}

std::optional<GeoLocation> MmdbGeoSource::locate(const IpAddress& address)
{
    if (!isUsable())
        return std::nullopt;
    sockaddr_storage storage{};
    // The bytes are already in network order, so they are copied into the sockaddr unchanged.
    if (address.v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, address.bytes.data(), 16);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        std::memcpy(&in4->sin_addr, address.bytes.data(), 4);
    }
    int status = MMDB_SUCCESS;
    const MMDB_lookup_result_s result =
        MMDB_lookup_sockaddr(m_db.get(), reinterpret_cast<sockaddr*>(&storage), &status);
    if (status != MMDB_SUCCESS) {
        if (isDamage(status))
            markDamaged();
        return std::nullopt; // an IPv6 address in an IPv4 database, say
    }
    if (!result.found_entry)
        return std::nullopt;
    // Many ranges point at the same record offset, so addresses in different ranges can share one
    // cached answer.
    const auto known = m_records.constFind(result.entry.offset);
    if (known != m_records.cend())
        return *known;
    std::optional<GeoLocation> decoded = decode(result.entry.offset);
    // decode() may have found damage; then nothing is cached and nothing is returned.
    if (!isUsable())
        return std::nullopt;
    // At the limit the whole cache is emptied at once rather than losing a single entry.
    if (m_records.size() >= kMaxRememberedRecords)
        m_records.clear();
    // A record without a country code or city is cached as nullopt too, so it is not decoded
    // again.
    m_records.insert(result.entry.offset, decoded);
    return decoded;
}

std::optional<GeoLocation> MmdbGeoSource::decode(std::uint32_t recordOffset)
{
    MMDB_entry_s entry{m_db.get(), recordOffset};
    bool damaged = false;
    auto text = [&](std::initializer_list<const char*> path) -> QString {
        const Field f = field(entry, path);
        // Each read records whether the library reported damage; a missing value or one of the
        // wrong type just gives an empty result.
        damaged = damaged || isDamage(f.status);
        if (!f.found() || f.data.type != MMDB_DATA_TYPE_UTF8_STRING)
            return {};
        return QString::fromUtf8(f.data.utf8_string, qsizetype(f.data.data_size));
    };
    auto number = [&](std::initializer_list<const char*> path) -> std::optional<double> {
        const Field f = field(entry, path);
        damaged = damaged || isDamage(f.status);
        if (!f.found())
            return std::nullopt;
        if (f.data.type == MMDB_DATA_TYPE_DOUBLE)
            return f.data.double_value;
        if (f.data.type == MMDB_DATA_TYPE_FLOAT)
            return double(f.data.float_value);
        return std::nullopt;
    };
    // Returns the first non-empty text among the paths, in the order given.
    auto firstText = [&](std::initializer_list<std::initializer_list<const char*>> paths) {
        for (const auto& path : paths)
            if (QString value = text(path); !value.isEmpty())
                return value;
        return QString();
    };

    GeoLocation location;
    location.countryCode = firstText({{"country", "iso_code"}, {"registered_country", "iso_code"}, {"country_code"}});
    location.country = firstText({{"country", "names", "en"}, {"registered_country", "names", "en"}, {"country_name"}});
    location.city = firstText({{"city", "names", "en"}, {"city"}});
    std::optional<double> lat = number({"location", "latitude"});
    std::optional<double> lon = number({"location", "longitude"});
    // Both coordinates come from one layout: if either nested value is missing, both are read
    // again from the top-level keys.
    if (!lat || !lon) {
        lat = number({"latitude"});
        lon = number({"longitude"});
    }
    if (damaged) {
        markDamaged();
        return std::nullopt;
    }
    if (location.countryCode.isEmpty() && location.city.isEmpty())
        return std::nullopt;
    // The upper-cased code feeds the name table and the position callback, while
    // location.countryCode keeps the database's spelling.
    const QString code = location.countryCode.toUpper();
    if (location.country.isEmpty())
        location.country = country_list::nameOf(code);
    if (lat && lon) {
        location.lat = *lat;
        location.lon = *lon;
    } else if (m_countryPosition && !code.isEmpty()) {
        if (const std::optional<QPointF> at = m_countryPosition(code)) {
            location.lon = at->x();
            location.lat = at->y();
        }
    }
    return location;
}

} // namespace hl
