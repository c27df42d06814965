#include "models/seed_override.h"

#include <gtest/gtest.h>

using namespace hl;
using Json = nlohmann::ordered_json;

TEST(SeedOverride, Summary)
{
    struct Case {
        std::optional<SeedGoal> goal;
        double ratio;
        std::int64_t hours;
        std::int64_t upload;
        const char* expected;
    };
    const Case cases[] = {
        {std::nullopt, 2.0, 24, 0, "Global goal"},
        {SeedGoal::indefinitely, 2.0, 24, 0, "Seed indefinitely"},
        {SeedGoal::ratio, 3.0, 24, 0, "Stop at ratio 3.0"},
        {SeedGoal::ratio, 1.5, 24, 0, "Stop at ratio 1.50"},
        {SeedGoal::time, 2.0, 48, 0, "Stop after 48 h"},
        {std::nullopt, 2.0, 24, 50, "Global goal · max 50 kB/s up"},
        {SeedGoal::ratio, 2.0, 24, 1, "Stop at ratio 2.0 · max 1 kB/s up"},
    };
    for (const Case& k : cases) {
        const SeedOverride o{k.goal, k.ratio, k.hours, k.upload};
        EXPECT_EQ(o.summary(), QString::fromUtf8(k.expected));
    }
}

TEST(SeedOverride, StoredForm)
{
    const SeedOverride o{SeedGoal::time, 1.5, 12, 40};
    EXPECT_EQ(o.toJson().dump(), R"({"goal":2,"ratio":1.5,"hours":12,"uploadKBs":40})");
    EXPECT_EQ(SeedOverride::fromJson(o.toJson()), o);
    EXPECT_EQ(SeedOverride{}.toJson().dump(), R"({"goal":null,"ratio":2.0,"hours":24,"uploadKBs":0})");

    struct Case {
        const char* text;
        SeedOverride expected;
    };
    const Case cases[] = {
        {R"({})", SeedOverride{}},
        {R"({"goal": 1.9})", SeedOverride{SeedGoal::ratio, 2.0, 24, 0}},
        {R"({"goal": 5})", SeedOverride{SeedGoal::indefinitely, 2.0, 24, 0}},
        {R"({"goal": -1})", SeedOverride{SeedGoal::indefinitely, 2.0, 24, 0}},
        {R"({"goal": "1"})", SeedOverride{}},
        {R"({"goal": null, "ratio": 3, "hours": 7.9, "uploadKBs": 20.5})", SeedOverride{std::nullopt, 3.0, 7, 20}},
        {R"({"ratio": "x", "hours": [1], "uploadKBs": true})", SeedOverride{}},
        {R"([1])", SeedOverride{}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SeedOverride::fromJson(Json::parse(k.text)), k.expected) << k.text;
}
