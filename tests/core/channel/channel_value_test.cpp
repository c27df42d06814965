/*
 * Checks that a ChannelValue holds one kind at a time and that each accessor returns the stored
 * value only for its own kind, with an int also readable as a real. It also checks that ChannelMap
 * keeps keys in first-insertion order, finds them in any lookup order and gives copies that change
 * independently.
 */
#include "channel/channel_value.h"

#include <gtest/gtest.h>

#include <limits>

using namespace hl;

TEST(ChannelValue, KindsAndAccessors)
{
    EXPECT_TRUE(ChannelValue().isNull());
    EXPECT_TRUE(ChannelValue(true).toBool());
    EXPECT_EQ(ChannelValue(std::numeric_limits<std::int64_t>::max()).toInt(), std::numeric_limits<std::int64_t>::max());
    EXPECT_DOUBLE_EQ(ChannelValue(2.5).toReal(), 2.5);
    // This is the one cross-kind read shown here: an int widens to a real, so 3 reads back as 3.0.
    EXPECT_DOUBLE_EQ(ChannelValue(3).toReal(), 3.0);
    EXPECT_EQ(ChannelValue("é").toText(), QStringLiteral("é"));
    EXPECT_EQ(ChannelValue(QByteArray("\x00\x01", 2)).toBytes().size(), 2);
    EXPECT_EQ(ChannelValue(ChannelList{1, 2}).toList().size(), 2u);
    // Asking for another kind gives that kind's empty value.
    EXPECT_EQ(ChannelValue("5").toInt(), 0);
    // An int of 1 still reads as false, because toBool does not convert from an int.
    EXPECT_FALSE(ChannelValue(1).toBool());
    EXPECT_TRUE(ChannelValue(1).toText().isEmpty());
    EXPECT_TRUE(ChannelValue(1).toMap().empty());
    EXPECT_TRUE(ChannelValue(ChannelMap{}).toList().empty());
}

TEST(ChannelValue, IntAndRealAreDifferentKinds)
{
    // Equality compares the kind first, so 1 and 1.0 differ even though toReal on the int gives
    // 1.0.
    EXPECT_FALSE(ChannelValue(1) == ChannelValue(1.0));
    EXPECT_TRUE(ChannelValue(1) == ChannelValue(1));
}

TEST(ChannelMap, KeepsInsertionOrderAndReplacesInPlace)
{
    ChannelMap m;
    m.set(QStringLiteral("z"), 1);
    m.set(QStringLiteral("a"), 2);
    m.set(QStringLiteral("m"), 3);
    // Setting "a" again replaces its value in its second slot rather than moving it to the end.
    m.set(QStringLiteral("a"), 4);
    const std::vector<QString> expected{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("m")};
    EXPECT_EQ(m.keys(), expected);
    EXPECT_EQ(m.value(u"a").toInt(), 4);
}

TEST(ChannelMap, LookupsInAnyOrderFindEveryKey)
{
    ChannelMap m;
    for (int i = 0; i < 20; ++i)
        m.set(QStringLiteral("k%1").arg(i), i);
    for (int i : {19, 0, 7, 7, 3, 18, 1, 19, 0})
        EXPECT_EQ(m.value(QStringLiteral("k%1").arg(i)).toInt(), i);
    EXPECT_EQ(m.find(u"missing"), nullptr);
    EXPECT_TRUE(m.value(u"missing").isNull());
}

TEST(ChannelMap, CopiesAreEqualAndIndependent)
{
    ChannelMap a{{QStringLiteral("x"), 1}};
    ChannelMap b = a;
    b.set(QStringLiteral("y"), 2);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(b.size(), 2u);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(ChannelValue(a) == ChannelValue(ChannelMap{{QStringLiteral("x"), 1}}));
}
