/*
 * Serializes a search tree in the MMDB layout. insert() walks or grows a vector of two-child nodes
 * along the network's address bits and stores a record reference at the prefix's last bit; build()
 * encodes each distinct record once into the data section, writes every node as a pair of
 * fixed-width values pointing at a node, at the no-data value or past the tree into the data, then
 * appends the separator and the metadata map. All value encoders share one control-byte writer for
 * type and size.
 */
#include "support/mmdb_writer.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>

#include <array>
#include <cstring>
#include <stdexcept>

namespace hl::test {

namespace {

// Type numbers of the data section; those above 7 are written as extended types.
enum Type : int {
    pointer = 1,
    utf8String = 2,
    doubleType = 3,
    uint16 = 5,
    uint32 = 6,
    map = 7,
    int32 = 8,
    uint64 = 9,
    array = 11,
    boolean = 14,
};

// The first byte holds the type in its top three bits (0 for extended types, whose number minus 7
// follows in a second byte) and the size or a size-length marker in its low five. E.g. size 40
// gives marker 29 and one byte 11; size 300 gives marker 30 and the bytes 0x00 0x0F, as 300 - 285
// = 15.
void appendControl(QByteArray& out, int type, std::uint32_t size)
{
    std::uint8_t first = type <= 7 ? std::uint8_t(type << 5) : 0;
    QByteArray sizeBytes;
    if (size < 29) {
        first |= std::uint8_t(size);
    } else if (size < 29 + 256) {
        first |= 29;
        sizeBytes.append(char(size - 29));
    } else if (size < 285 + 65536) {
        first |= 30;
        const std::uint32_t rest = size - 285;
        sizeBytes.append(char(rest >> 8)).append(char(rest & 0xFF));
    } else {
        first |= 31;
        const std::uint32_t rest = size - 65821;
        sizeBytes.append(char(rest >> 16)).append(char((rest >> 8) & 0xFF)).append(char(rest & 0xFF));
    }
    out.append(char(first));
    if (type > 7)
        out.append(char(type - 7));
    out.append(sizeBytes);
}

void appendString(QByteArray& out, const QByteArray& utf8)
{
    appendControl(out, utf8String, std::uint32_t(utf8.size()));
    out.append(utf8);
}

// Big-endian without leading zero bytes, as the format stores integers.
void appendUnsigned(QByteArray& out, int type, std::uint64_t value)
{
    // Zero yields no bytes and size 0; 300 yields 0x01 0x2C and size 2.
    QByteArray bytes;
    while (value != 0) {
        bytes.prepend(char(value & 0xFF));
        value >>= 8;
    }
    appendControl(out, type, std::uint32_t(bytes.size()));
    out.append(bytes);
}

void appendDouble(QByteArray& out, double value)
{
    std::uint64_t bits = 0;
    // The double's bits are written most significant byte first, eight bytes in all.
    std::memcpy(&bits, &value, sizeof bits);
    appendControl(out, doubleType, 8);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.append(char((bits >> shift) & 0xFF));
}

void appendValue(QByteArray& out, const nlohmann::ordered_json& value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
        appendString(out, QByteArray::fromStdString(value.get<std::string>()));
        return;
    case nlohmann::ordered_json::value_t::number_float:
        appendDouble(out, value.get<double>());
        return;
    case nlohmann::ordered_json::value_t::number_unsigned:
    case nlohmann::ordered_json::value_t::number_integer: {
        const std::int64_t whole = value.get<std::int64_t>();
        // Negatives go out as four bytes of two's complement under the int32 type.
        if (whole < 0) {
            appendControl(out, int32, 4);
            const auto bits = std::uint32_t(std::int32_t(whole));
            for (int shift = 24; shift >= 0; shift -= 8)
                out.append(char((bits >> shift) & 0xFF));
            return;
        }
        const auto u = value.get<std::uint64_t>();
        // Values that fit 32 bits use uint32, larger ones uint64; both drop leading zero bytes.
        appendUnsigned(out, u <= 0xFFFFFFFFu ? uint32 : uint64, u);
        return;
    }
    case nlohmann::ordered_json::value_t::boolean:
        appendControl(out, boolean, value.get<bool>() ? 1 : 0);
        return;
    case nlohmann::ordered_json::value_t::object:
        appendControl(out, map, std::uint32_t(value.size()));
        // ordered_json keeps insertion order, so keys come out as the record was built, and
        // records built alike encode to identical bytes for the merging in build().
        for (const auto& [key, member] : value.items()) {
            appendString(out, QByteArray::fromStdString(key));
            appendValue(out, member);
        }
        return;
    case nlohmann::ordered_json::value_t::array:
        appendControl(out, array, std::uint32_t(value.size()));
        for (const auto& element : value)
            appendValue(out, element);
        return;
    default:
        throw std::invalid_argument("MMDB records cannot hold this JSON value");
    }
}

void appendRecordPair(QByteArray& out, int recordSize, std::uint32_t left, std::uint32_t right)
{
    // Writes a value's low 24 bits big-endian. 28-bit records put each value's top four bits in a
    // shared middle byte, left's in the high nibble; 32-bit records prefix each value with its top
    // byte.
    auto three = [&](std::uint32_t v) {
        out.append(char((v >> 16) & 0xFF)).append(char((v >> 8) & 0xFF)).append(char(v & 0xFF));
    };
    switch (recordSize) {
    case 24:
        three(left);
        three(right);
        break;
    case 28:
        three(left);
        out.append(char((((left >> 24) & 0x0F) << 4) | ((right >> 24) & 0x0F)));
        three(right);
        break;
    default:
        out.append(char(left >> 24));
        three(left);
        out.append(char(right >> 24));
        three(right);
        break;
    }
}

// The network's address bits (16 bytes; IPv4 in an IPv6 tree under ::/96)
// and its prefix length in this tree.
std::pair<std::array<std::uint8_t, 16>, int> parseNetwork(const QString& network, int ipVersion)
{
    const qsizetype slash = network.indexOf(QLatin1Char('/'));
    const QHostAddress address(slash < 0 ? network : network.left(slash));
    std::array<std::uint8_t, 16> bytes{};
    int bits = 0;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        const int offset = ipVersion == 6 ? 12 : 0;
        for (int i = 0; i < 4; ++i)
            bytes[std::size_t(offset + i)] = std::uint8_t(v4 >> (24 - 8 * i));
        bits = 32;
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol && ipVersion == 6) {
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        for (int i = 0; i < 16; ++i)
            bytes[std::size_t(i)] = v6[i];
        bits = 128;
    } else {
        throw std::invalid_argument("not a network of this tree: " + network.toStdString());
    }
    const int prefix = slash < 0 ? bits : network.mid(slash + 1).toInt();
    if (prefix < 1 || prefix > bits)
        throw std::invalid_argument("bad prefix length: " + network.toStdString());
    return {bytes, ipVersion == 6 && bits == 32 ? 96 + prefix : prefix};
}

} // namespace

MmdbWriter::MmdbWriter(int ipVersion, int recordSize) : m_ipVersion(ipVersion), m_recordSize(recordSize)
{
    if ((ipVersion != 4 && ipVersion != 6) || (recordSize != 24 && recordSize != 28 && recordSize != 32))
        throw std::invalid_argument("unsupported MMDB layout");
    // Node 0 is the root every insert() starts from.
    m_nodes.emplace_back(); // the root
}

void MmdbWriter::insert(const QString& network, const nlohmann::ordered_json& record)
{
    const auto [bytes, prefix] = parseNetwork(network, m_ipVersion);
    m_records.push_back(record);
    // Each insert stores its record even if equal to an earlier one; build() merges them.
    const std::int64_t leaf = recordRef(m_records.size() - 1);
    std::size_t node = 0;
    for (int depth = 0; depth < prefix; ++depth) {
        // Bits are read most significant first; depth 9 reads byte 1 shifted right by 6.
        const int bit = (bytes[std::size_t(depth / 8)] >> (7 - depth % 8)) & 1;
        if (depth == prefix - 1) {
            // At the prefix's last bit the branch becomes the record, replacing whatever it held.
            m_nodes[node].child[bit] = leaf;
            return;
        }
        const std::int64_t next = m_nodes[node].child[bit];
        if (next >= 0) {
            node = std::size_t(next);
            continue;
        }
        // An empty branch, or a broader network's record: both halves of the
        // new node keep what was there.
        Node split;
        split.child[0] = split.child[1] = next;
        m_nodes.push_back(split);
        m_nodes[node].child[bit] = std::int64_t(m_nodes.size() - 1);
        node = m_nodes.size() - 1;
    }
}

QByteArray MmdbWriter::build() const
{
    // The data section, one copy of each distinct record.
    QByteArray data;
    // The encoded bytes are the key, so records with identical encodings share one offset.
    QHash<QByteArray, std::uint32_t> offsetOf;
    std::vector<std::uint32_t> recordOffsets;
    for (const nlohmann::ordered_json& record : m_records) {
        QByteArray encoded;
        appendValue(encoded, record);
        auto known = offsetOf.constFind(encoded);
        if (known == offsetOf.cend()) {
            known = offsetOf.insert(encoded, std::uint32_t(data.size()));
            data.append(encoded);
        }
        recordOffsets.push_back(*known);
    }

    const auto nodeCount = std::uint32_t(m_nodes.size());
    // Empty branches map to the node count, which readers take as no data; nodes map to their
    // index; records to node count + 16 for the separator + data offset, e.g. 3 nodes and offset
    // 10 give 29.
    auto value = [&](std::int64_t child) -> std::uint32_t {
        if (child == kEmpty)
            return nodeCount;
        if (child >= 0)
            return std::uint32_t(child);
        return nodeCount + 16 + recordOffsets[std::size_t(-2 - child)];
    };
    QByteArray out;
    for (const Node& node : m_nodes)
        appendRecordPair(out, m_recordSize, value(node.child[0]), value(node.child[1]));
    // These 16 zero bytes separate the tree from the data, which is why record values add 16.
    out.append(QByteArray(16, '\0'));
    out.append(data);

    // The 14-byte metadata marker, then a map whose count of 9 must match the key-value pairs
    // written after it.
    out.append(QByteArray::fromRawData("\xAB\xCD\xEF" "MaxMind.com", 14));
    appendControl(out, map, 9);
    appendString(out, "node_count");
    appendUnsigned(out, uint32, nodeCount);
    appendString(out, "record_size");
    appendUnsigned(out, uint16, std::uint64_t(m_recordSize));
    appendString(out, "ip_version");
    appendUnsigned(out, uint16, std::uint64_t(m_ipVersion));
    appendString(out, "database_type");
    appendString(out, m_databaseType.toUtf8());
    appendString(out, "languages");
    appendControl(out, array, 1);
    appendString(out, "en");
    appendString(out, "binary_format_major_version");
    appendUnsigned(out, uint16, 2);
    appendString(out, "binary_format_minor_version");
    appendUnsigned(out, uint16, 0);
    appendString(out, "build_epoch");
    appendUnsigned(out, uint64, 1700000000);
    appendString(out, "description");
    appendControl(out, map, 1);
    appendString(out, "en");
    appendString(out, "Test database built by the Harborline tests");
    return out;
}

bool MmdbWriter::writeTo(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = build();
    // True only if every byte was written and the flush succeeded.
    return file.write(bytes) == bytes.size() && file.flush();
}

nlohmann::ordered_json MmdbWriter::countryRecord(const QString& code, const QString& englishName)
{
    nlohmann::ordered_json country = {{"iso_code", code.toStdString()}};
    // The names map is added only for a non-empty English name.
    if (!englishName.isEmpty())
        country["names"] = {{"en", englishName.toStdString()}};
    return {{"country", country}};
}

nlohmann::ordered_json MmdbWriter::cityRecord(const QString& code, const QString& countryName, const QString& city,
                                              double latitude, double longitude)
{
    nlohmann::ordered_json record = countryRecord(code, countryName);
    record["city"] = {{"names", {{"en", city.toStdString()}}}};
    record["location"] = {{"latitude", latitude}, {"longitude", longitude}};
    return record;
}

} // namespace hl::test
