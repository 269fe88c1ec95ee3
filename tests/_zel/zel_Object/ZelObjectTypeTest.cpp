/*
 * Fixes the mapping from type ids to names that GetTypeName returns, both at sample ids and over
 * the whole range.
 */
#include "_zel/zel_Object/ZelObjectType.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

namespace {

// The samples are spread over the table, so a name added or removed in the middle shifts a later
// one and fails. ZelObject writes these names to its streams and compares them on reading, so a
// changed name also makes older streams unreadable.
TEST(ZelObjectTypeTest, NamesAtTheNumberedIdsOfTheTable) {
    const struct {
        ZelObjectType type;
        const char* name;
    } kCases[] = {
        {0, "ZelUnknown"},
        {1, "ZelObject"},
        {3, "ZelThread"},
        {6, "ZelMutex"},
        {7, "ZelEventGroup"},
        {10, "ZelMemBuffer"},
        {11, "ZelStream"},
        {12, "ZelMemStream"},
        {15, "ZelTcpServerAcceptThread"},
        {16, "ZelTcpServerClient"},
        {20, "ZelSnmp"},
        {25, "ZelTuner"},
        {30, "ZelI2C"},
        {35, "ZelReadOnlyNumberMenuItem"},
        {40, "ZelNumberArrayMenuItem"},
        {45, "ZelDataFormatter"},
        {50, "ZelHttp"},
        {55, "ZelRdsTcpServerClient"},
        {60, "ZelRamDsik"},
    };
    for (const auto& c : kCases) {
        EXPECT_STREQ(GetTypeName(c.type), c.name) << c.type;
    }
}

TEST(ZelObjectTypeTest, EveryIdOfTheTableHasItsOwnNameAndOthersAreNotDefined) {
    std::set<std::string> names;
    for (ZelObjectType type = ZelType::kUnknown; type <= ZelType::kLast; ++type) {
        names.insert(GetTypeName(type));
    }
    // A set keeps equal names once, so 61 entries for the ids 0 to 60 mean that no two share a
    // name.
    EXPECT_EQ(names.size(), 61U);
    EXPECT_EQ(names.count("ZelNotDefined"), 0U);
    // Covers the first id past the end and negative ones, which must not be used as an index.
    for (ZelObjectType type : {61, -1, INT_MIN, INT_MAX}) {
        EXPECT_STREQ(GetTypeName(type), "ZelNotDefined") << type;
    }
}

}  // namespace
