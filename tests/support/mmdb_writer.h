#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace hl::test {

// Builds small MaxMind DB (MMDB) files for tests, after the public format
// description: a binary search tree over address bits (24, 28 or 32-bit
// records), a 16-byte separator, the data section and the metadata map.
// Records are JSON values: text becomes a UTF-8 string, a real a double, a
// whole number an unsigned 32- or 64-bit integer (a negative one a signed
// 32-bit integer), true/false a boolean, objects maps and arrays arrays.
class MmdbWriter {
public:
    // ipVersion 4 or 6; recordSize 24, 28 or 32.
    explicit MmdbWriter(int ipVersion = 6, int recordSize = 24);

    // Maps a network ("203.0.113.0/24", "2001:db8::/32"; a bare address is a
    // single host) to a record. In an IPv6 tree an IPv4 network sits under
    // ::/96, where readers look IPv4 addresses up. A network inside one
    // inserted before splits it; insert broader networks first.
    void insert(const QString& network, const nlohmann::ordered_json& record);
    void setDatabaseType(const QString& type) { m_databaseType = type; }

    QByteArray build() const;
    // Writes build() to the file; false when that fails.
    bool writeTo(const QString& path) const;

    // The records of a country and of a city database in MaxMind's layout.
    static nlohmann::ordered_json countryRecord(const QString& code, const QString& englishName = {});
    static nlohmann::ordered_json cityRecord(const QString& code, const QString& countryName, const QString& city,
                                             double latitude, double longitude);

private:
    static constexpr std::int64_t kEmpty = -1;
    struct Node {
        std::int64_t child[2] = {kEmpty, kEmpty}; // >= 0 a node; kEmpty; <= -2 a record
    };
    static std::int64_t recordRef(std::size_t index) { return -2 - std::int64_t(index); }

    int m_ipVersion;
    int m_recordSize;
    QString m_databaseType = QStringLiteral("Harborline-Test");
    std::vector<Node> m_nodes;
    std::vector<nlohmann::ordered_json> m_records;
};

} // namespace hl::test
