/*
 * Builds DNS query messages and reads answers in the RFC 1035 wire format, checking bounds before
 * each read so that malformed input ends in a DnsError (or false from the matcher).
 * parseDnsResponse walks the header, the questions and then the answer records into a list,
 * follows the CNAME chain from the first question's name, and keeps only A and AAAA records owned
 * by a name on that chain. dnsResponseMatchesQuery reuses the question reader to compare a
 * datagram against the query that was sent and catches DnsError itself. The small read helpers do
 * no checking; their callers make sure the bytes exist.
 */
#include "net/dns_message.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace hl {

namespace {

constexpr int kHeaderSize = 12;
constexpr int kMaxNameBytes = 255;
constexpr std::uint16_t kClassIn = 1;

// No bounds check: the caller has tested the offset against the size.
std::uint8_t byteAt(const QByteArray& data, int offset)
{
    return static_cast<std::uint8_t>(data[offset]);
}

// Big-endian: the bytes 0x01 0xBB read as 443.
std::uint16_t read16(const QByteArray& data, int offset)
{
    return std::uint16_t((byteAt(data, offset) << 8) | byteAt(data, offset + 1));
}

// Two 16-bit reads, the first giving the high half.
std::uint32_t read32(const QByteArray& data, int offset)
{
    return (std::uint32_t(read16(data, offset)) << 16) | read16(data, offset + 2);
}

// Network byte order: 443 appends 0x01, then 0xBB.
void append16(QByteArray& data, std::uint16_t value)
{
    data.append(char(value >> 8));
    data.append(char(value & 0xff));
}

[[noreturn]] void failBadName()
{
    throw DnsError(QCoreApplication::translate("DnsResolver", "Bad DNS name"));
}

[[noreturn]] void failShort()
{
    throw DnsError(QCoreApplication::translate("DnsResolver", "Short DNS response"));
}

// The name's end is where parsing resumes; for a compressed name that is just after its first
// pointer, not after the labels it leads to.
struct NameRead {
    QString name; // lower case, labels joined by dots
    int end = 0;  // the offset just past the name where it was written
};

// Reads a possibly compressed name. A pointer must lead before the start of
// the labels it ends and never into the header, so every jump goes strictly
// backwards and a loop is impossible; the name's length is capped as well.
NameRead readName(const QByteArray& message, int offset)
{
    const int size = int(message.size());
    QByteArray name;
    // Stays -1 until the first pointer or the terminating zero sets it; later jumps leave it alone
    // because their labels lie elsewhere.
    int end = -1;
    int position = offset;
    // The start of the run of labels now being read; the next pointer must land before it.
    int segmentStart = offset;
    while (true) {
        if (position >= size)
            failBadName();
        const std::uint8_t length = byteAt(message, position);
        if (length == 0) {
            if (end < 0)
                end = position + 1;
            break;
        }
        // Top two bits set: a two-byte pointer whose low 14 bits are an offset into the message.
        if ((length & 0xC0) == 0xC0) {
            if (position + 1 >= size)
                failBadName();
            // Example: 0xC0 0x0C gives target 12, the first byte after the header, where the
            // question's name begins.
            const int target = ((length & 0x3F) << 8) | byteAt(message, position + 1);
            if (target < kHeaderSize || target >= segmentStart)
                failBadName();
            if (end < 0)
                end = position + 2;
            position = target;
            segmentStart = target;
            continue;
        }
        if ((length & 0xC0) != 0) // the reserved label kinds
            failBadName();
        // The label's bytes must lie inside the message: a length of 63 needs 64 bytes from the
        // length byte on.
        if (position + 1 + length > size)
            failBadName();
        if (!name.isEmpty())
            name.append('.');
        name.append(message.constData() + position + 1, length);
        // The joined text, dots included, may not pass 255 bytes, which also bounds how many
        // labels are read.
        if (name.size() > kMaxNameBytes)
            failBadName();
        position += 1 + length;
    }
    // Labels are decoded as UTF-8 and lower-cased, so names read from a message compare without
    // case.
    return {QString::fromUtf8(name).toLower(), end};
}

struct QuestionRead {
    QString name;
    std::uint16_t type = 0;
    std::uint16_t klass = 0;
    int end = 0;
};

// Type and class are the four bytes after the name; end points past them, at the next section.
QuestionRead readQuestion(const QByteArray& message, int offset)
{
    const NameRead name = readName(message, offset);
    if (name.end + 4 > message.size())
        failShort();
    return {name.name, read16(message, name.end), read16(message, name.end + 2), name.end + 4};
}

// Only where a record's data lies is kept; addresses and CNAME targets are read from the message
// later.
struct Record {
    QString owner;
    std::uint16_t type = 0;
    std::uint32_t ttl = 0;
    int dataOffset = 0;
    int dataLength = 0;
};

// The names a CNAME chain from `start` reaches through the records, `start` included.
QSet<QString> cnameChain(const QByteArray& message, const QList<Record>& records, const QString& start)
{
    // Example: question a.test with CNAMEs a.test to b.test and b.test to c.test; if the b record
    // comes first, one round adds b and the next adds c. The loop also stops after records.size()
    // + 1 rounds.
    QSet<QString> chain{start};
    bool grew = true;
    // Each round adds at least one name, so the records bound the rounds.
    for (qsizetype round = 0; grew && round <= records.size(); ++round) {
        grew = false;
        for (const Record& record : records) {
            if (record.type != dns_type::cname || !chain.contains(record.owner))
                continue;
            // A bad target name throws here and fails the whole answer.
            const QString target = readName(message, record.dataOffset).name;
            if (!chain.contains(target)) {
                chain.insert(target);
                grew = true;
            }
        }
    }
    return chain;
}

} // namespace

QByteArray buildDnsQuery(std::uint16_t id, const QString& name, std::uint16_t type)
{
    QByteArray query;
    append16(query, id);
    query.append(char(0x01)); // recursion desired
    query.append(char(0x00));
    append16(query, 1); // one question
    // No answer, authority or additional records in a query.
    append16(query, 0);
    append16(query, 0);
    append16(query, 0);
    // "a..b." gives the labels a and b; an empty name gives no labels, only the closing zero.
    const QStringList labels = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString& label : labels) {
        const QByteArray bytes = label.toUtf8();
        if (bytes.size() > 63)
            throw DnsError(QCoreApplication::translate("DnsResolver", "DNS label too long: %1").arg(label));
        // A length byte before each label, at most 63 after the check above.
        query.append(char(bytes.size()));
        query.append(bytes);
    }
    query.append(char(0));
    append16(query, type);
    append16(query, kClassIn);
    return query;
}

DnsAnswer parseDnsResponse(const QByteArray& response, std::optional<std::uint16_t> expectedId,
                           const std::optional<DnsQuestion>& expectedQuestion)
{
    if (response.size() < kHeaderSize)
        failShort();
    if (expectedId && read16(response, 0) != *expectedId)
        throw DnsError(QCoreApplication::translate("DnsResolver", "DNS id mismatch"));

    DnsAnswer answer;
    // The truncation flag is bit 0x02 of the third header byte; the rcode is the low four bits of
    // the fourth.
    answer.truncated = (byteAt(response, 2) & 0x02) != 0;
    const int rcode = byteAt(response, 3) & 0x0F;
    const int questionCount = read16(response, 4);
    const int answerCount = read16(response, 6);

    // Normalised the way buildDnsQuery splits names, so "Example.com." compares equal to the
    // lower-cased "example.com" read back.
    const QString expectedName = expectedQuestion
        ? expectedQuestion->name.split(QLatin1Char('.'), Qt::SkipEmptyParts).join(QLatin1Char('.')).toLower()
        : QString();
    int position = kHeaderSize;
    std::optional<QString> questionName;
    // Every question is read even when nothing is expected, so that position reaches the answer
    // section.
    for (int i = 0; i < questionCount; ++i) {
        const QuestionRead question = readQuestion(response, position);
        if (!questionName)
            questionName = question.name;
        if (expectedQuestion
            && (questionCount != 1 || question.name != expectedName
                || question.type != expectedQuestion->type || question.klass != kClassIn))
            throw DnsError(QCoreApplication::translate("DnsResolver", "DNS answer is for a different question"));
        position = question.end;
    }
    // Also catches an answer with no question at all, where the loop never ran.
    if (expectedQuestion && questionCount != 1)
        throw DnsError(QCoreApplication::translate("DnsResolver", "DNS answer is for a different question"));

    // NXDOMAIN: no addresses, the default TTL of 60, and the truncation flag as read.
    if (rcode == 3)
        return answer;
    if (rcode != 0)
        throw DnsError(QCoreApplication::translate("DnsResolver", "DNS server error (rcode %1)").arg(rcode));

    QList<Record> records;
    const int size = int(response.size());
    // Only answerCount records are read; the authority and additional sections are left alone.
    for (int i = 0; i < answerCount; ++i) {
        const NameRead owner = readName(response, position);
        position = owner.end;
        // A record header needs ten bytes: type, class, TTL and data length; the class at position
        // + 2 is not read.
        if (size - position < 10)
            break;
        Record record;
        record.owner = owner.name;
        record.type = read16(response, position);
        record.ttl = read32(response, position + 4);
        record.dataLength = read16(response, position + 8);
        record.dataOffset = position + 10;
        // Data running past the end stops the loop; records read so far are kept.
        if (record.dataOffset + record.dataLength > size)
            break;
        position = record.dataOffset + record.dataLength;
        records.append(record);
    }

    // Without a question there is no chain to follow: every address counts.
    const std::optional<QSet<QString>> chain =
        questionName ? std::optional(cnameChain(response, records, *questionName)) : std::nullopt;
    std::uint32_t smallestTtl = std::numeric_limits<std::uint32_t>::max();
    for (const Record& record : records) {
        if (chain && !chain->contains(record.owner))
            continue;
        // The A branch builds its address from an integer read32 assembles, so no byte order is
        // left to the platform; the raw bytes serve the IPv6 constructor.
        const auto* data = reinterpret_cast<const quint8*>(response.constData() + record.dataOffset);
        if (record.type == dns_type::a && record.dataLength == 4) {
            answer.addresses.append(QHostAddress(read32(response, record.dataOffset)));
        } else if (record.type == dns_type::aaaa && record.dataLength == 16) {
            answer.addresses.append(QHostAddress(data));
        } else {
            continue;
        }
        // Only address records lower the TTL: with A at 300 and AAAA at 60 the answer's TTL is 60,
        // while CNAME TTLs never count.
        smallestTtl = std::min(smallestTtl, record.ttl);
    }
    // Without addresses the TTL keeps its default of 60.
    if (!answer.addresses.isEmpty())
        answer.ttl = smallestTtl;
    return answer;
}

bool dnsResponseMatchesQuery(const QByteArray& response, const QByteArray& query)
{
    if (response.size() < kHeaderSize || query.size() < kHeaderSize)
        return false;
    // Bit 0x80 of the third byte is the response flag, which queries leave clear.
    if (read16(response, 0) != read16(query, 0) || (byteAt(response, 2) & 0x80) == 0)
        return false;
    if (read16(response, 4) != 1 || read16(query, 4) != 1)
        return false;
    // Names come back lower-cased, so case is ignored; a malformed question on either side gives
    // false instead of an exception.
    try {
        const QuestionRead asked = readQuestion(query, kHeaderSize);
        const QuestionRead answered = readQuestion(response, kHeaderSize);
        return asked.name == answered.name && asked.type == answered.type && asked.klass == answered.klass;
    } catch (const DnsError&) {
        return false;
    }
}

} // namespace hl
