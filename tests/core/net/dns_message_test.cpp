#include "net/dns_message.h"

#include "support/dns_test_servers.h"

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test::dns;

namespace {

constexpr int kAnswerFlags = 0x8180;
constexpr int kTruncatedFlags = 0x8380;

// "web.test" asked with type A under id 0x1234; its name starts at offset 12
// and the answers at offset 26.
QByteArray askWeb(int answers, int flags = kAnswerFlags, int id = 0x1234)
{
    return header(id, flags, 1, answers) + question(name("web.test"), 1);
}

// alias.test → middle.test → web.test → 10.1.2.3, every name compressed
// against an earlier one, plus an address for a name outside the chain.
QByteArray cnameChain()
{
    QByteArray message = header(0x1234, kAnswerFlags, 1, 4) + question(name("alias.test"), 1);
    const int testLabel = 12 + 6; // "test" inside "alias.test"
    message += record(pointer(12), 5, 300, "\x06middle" + pointer(testLabel));
    const int middleName = int(message.size()) - 9;
    message += record(pointer(middleName), 5, 300, "\x03web" + pointer(testLabel));
    const int webName = int(message.size()) - 6;
    message += record(name("evil.test"), 1, 300, ipv4("6.6.6.6"));
    message += record(pointer(webName), 1, 120, ipv4("10.1.2.3"));
    return message;
}

struct ParseCase {
    const char* title;
    QByteArray message;
    std::optional<std::uint16_t> expectedId;
    std::optional<DnsQuestion> expectedQuestion;
    QStringList addresses;
    std::uint32_t ttl = 60;
    bool truncated = false;
    QString error = {}; // empty: parses
};

std::vector<ParseCase> parseCases()
{
    // What dnsmasq answers for alias.test with --cname=alias.test,middle.test --cname=middle.test,web.test.
    const QByteArray dnsmasqChain = QByteArray::fromHex(
        "12348580000100030000000005616c69617304746573740000010001c00c0005000100000005000d066d6964646c6504746573"
        "7400c0280005000100000005000a03776562047465737400c041000100010000000500040a010203");
    const QByteArray dnsmasqAaaa = QByteArray::fromHex(
        "123485800001000100000000027636047465737400001c0001c00c001c0001000000050010fd00000000000000000000000000"
        "0005");
    const QByteArray goodA = record(pointer(12), 1, 300, ipv4("10.1.2.3"));
    return {
        {"uncompressed names", askWeb(1) + record(name("web.test"), 1, 300, ipv4("10.1.2.3")), 0x1234, {},
         {"10.1.2.3"}, 300},
        {"compressed owners, smallest TTL wins",
         askWeb(2) + goodA + record(pointer(12), 1, 120, ipv4("10.1.2.4")), 0x1234, DnsQuestion{"web.test", 1},
         {"10.1.2.3", "10.1.2.4"}, 120},
        {"CNAME chain, foreign address ignored", cnameChain(), {}, DnsQuestion{"alias.test", 1}, {"10.1.2.3"}, 120},
        {"dnsmasq CNAME chain", dnsmasqChain, 0x1234, DnsQuestion{"Alias.Test.", 1}, {"10.1.2.3"}, 5},
        {"dnsmasq AAAA", dnsmasqAaaa, {}, DnsQuestion{"v6.test", 28}, {"fd00::5"}, 5},
        {"question name in another case", header(1, kAnswerFlags, 1, 1) + question(name("WEB.Test"), 1) + goodA, 1,
         DnsQuestion{"web.test", 1}, {"10.1.2.3"}, 300},
        {"CNAME without an address",
         header(1, kAnswerFlags, 1, 1) + question(name("web.test"), 1) + record(pointer(12), 5, 300, name("gone.test")),
         {}, {}, {}, 60},
        {"no such name", askWeb(0, kAnswerFlags | 3), {}, {}, {}, 60},
        {"truncated answer keeps its records", askWeb(1, kTruncatedFlags) + goodA, {}, {}, {"10.1.2.3"}, 300, true},
        {"record data past the end stops reading",
         askWeb(2) + goodA + record(pointer(12), 1, 300, ipv4("10.1.2.4")).chopped(2), {}, {}, {"10.1.2.3"}, 300},
        {"record head cut short stops reading", askWeb(2) + goodA + pointer(12) + u16(1) + u16(1), {}, {},
         {"10.1.2.3"}, 300},
        {"server failure", askWeb(0, kAnswerFlags | 2), {}, {}, {}, 60, false, "DNS server error (rcode 2)"},
        {"short response", askWeb(0).left(11), {}, {}, {}, 60, false, "Short DNS response"},
        {"wrong id", askWeb(1) + goodA, 0x9999, {}, {}, 60, false, "DNS id mismatch"},
        {"wrong question name", askWeb(1) + goodA, {}, DnsQuestion{"other.test", 1}, {}, 60, false,
         "DNS answer is for a different question"},
        {"wrong question type", askWeb(1) + goodA, {}, DnsQuestion{"web.test", 28}, {}, 60, false,
         "DNS answer is for a different question"},
        {"no question at all", header(0x1234, kAnswerFlags, 0, 0), {}, DnsQuestion{"web.test", 1}, {}, 60, false,
         "DNS answer is for a different question"},
        {"pointer to itself", askWeb(1) + record(pointer(26), 1, 300, ipv4("10.1.2.3")), {}, {}, {}, 60, false,
         "Bad DNS name"},
        {"pointer loop through a label", askWeb(1) + record("\x01x" + pointer(26), 1, 300, ipv4("10.1.2.3")), {}, {},
         {}, 60, false, "Bad DNS name"},
        {"pointer forwards", askWeb(1) + record(pointer(40), 1, 300, ipv4("10.1.2.3")), {}, {}, {}, 60, false,
         "Bad DNS name"},
        {"pointer into the header", header(1, kAnswerFlags, 1, 0) + pointer(2) + u16(1) + u16(1), {}, {}, {}, 60,
         false, "Bad DNS name"},
        {"question label past the end", header(1, kAnswerFlags, 1, 0) + "\x05" "ab", {}, {}, {}, 60, false,
         "Bad DNS name"},
        {"owner name past the end", askWeb(1) + "\x09" "web", {}, {}, {}, 60, false, "Bad DNS name"},
        {"reserved label kind", askWeb(1) + record("\x41x", 1, 300, ipv4("10.1.2.3")), {}, {}, {}, 60, false,
         "Bad DNS name"},
    };
}

TEST(DnsMessageTest, ParsesCraftedAnswers)
{
    for (const ParseCase& testCase : parseCases()) {
        SCOPED_TRACE(testCase.title);
        if (!testCase.error.isEmpty()) {
            try {
                parseDnsResponse(testCase.message, testCase.expectedId, testCase.expectedQuestion);
                ADD_FAILURE() << "parsed without error";
            } catch (const DnsError& error) {
                EXPECT_EQ(error.message(), testCase.error);
            }
            continue;
        }
        const DnsAnswer answer = parseDnsResponse(testCase.message, testCase.expectedId, testCase.expectedQuestion);
        QStringList addresses;
        for (const QHostAddress& address : answer.addresses)
            addresses.append(address.toString());
        EXPECT_EQ(addresses, testCase.addresses);
        EXPECT_EQ(answer.ttl, testCase.ttl);
        EXPECT_EQ(answer.truncated, testCase.truncated);
    }
}

TEST(DnsMessageTest, CutAnswersFailCleanlyOrKeepOnlyWhatArrived)
{
    // Every cut of an answer either fails with a DnsError or gives the
    // chain's address when its record arrived whole, never the foreign one.
    const QByteArray message = cnameChain();
    int parsed = 0;
    for (qsizetype length = 0; length <= message.size(); ++length) {
        SCOPED_TRACE(length);
        try {
            const DnsAnswer answer = parseDnsResponse(message.left(length), std::nullopt, DnsQuestion{"alias.test", 1});
            ++parsed;
            const QList<QHostAddress> expected =
                length == message.size() ? QList{QHostAddress(QStringLiteral("10.1.2.3"))} : QList<QHostAddress>{};
            EXPECT_EQ(answer.addresses, expected);
        } catch (const DnsError&) {
        }
    }
    EXPECT_GT(parsed, 1);
}

TEST(DnsMessageTest, BuildsStandardQuery)
{
    const QByteArray query = buildDnsQuery(0x1234, QStringLiteral("Web..Test."), 28);
    EXPECT_EQ(query.toHex(), QByteArray("12340100000100000000000003576562045465737400001c0001"));
}

TEST(DnsMessageTest, RefusesOverlongLabel)
{
    const QString longest(63, QLatin1Char('x'));
    EXPECT_NO_THROW(buildDnsQuery(1, longest + QStringLiteral(".test"), 1));
    const QString tooLong(64, QLatin1Char('x'));
    try {
        buildDnsQuery(1, tooLong + QStringLiteral(".test"), 1);
        ADD_FAILURE() << "built a query with a 64-byte label";
    } catch (const DnsError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("DNS label too long: %1").arg(tooLong));
    }
}

TEST(DnsMessageTest, MatchesOnlyAnswersToTheQuery)
{
    const QByteArray query = buildDnsQuery(0x1234, QStringLiteral("web.test"), 1);
    const QByteArray goodA = record(pointer(12), 1, 300, ipv4("10.1.2.3"));
    struct Case {
        const char* title;
        QByteArray response;
        bool matches;
    };
    const std::vector<Case> cases{
        {"the answer", askWeb(1) + goodA, true},
        {"name in another case", header(0x1234, kAnswerFlags, 1, 1) + question(name("WEB.test"), 1) + goodA, true},
        {"wrong id", askWeb(1, kAnswerFlags, 0x1235) + goodA, false},
        {"the query sent back", query, false},
        {"another name", header(0x1234, kAnswerFlags, 1, 1) + question(name("evil.test"), 1) + goodA, false},
        {"another type", header(0x1234, kAnswerFlags, 1, 1) + question(name("web.test"), 28) + goodA, false},
        {"two questions", header(0x1234, kAnswerFlags, 2, 0) + question(name("web.test"), 1) + question(name("web.test"), 1),
         false},
        {"too short", askWeb(0).left(11), false},
        {"question cut short", askWeb(0).chopped(3), false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        EXPECT_EQ(dnsResponseMatchesQuery(testCase.response, query), testCase.matches);
    }
}

} // namespace
