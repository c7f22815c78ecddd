#include "src/shared/BotNicknames.h"

#include <gtest/gtest.h>

#include <map>
#include <string_view>

namespace Zorvane::GameKit {
namespace {

TEST(BotNicknames, HasOneNameListedTwiceAndTheRestOnce) {
    const auto& table = BotNicknamesTable();
    ASSERT_EQ(table.size(), 105u);
    std::map<std::string_view, int> counts;
    for (std::string_view name : table) ++counts[name];
    EXPECT_EQ(counts.size(), 104u);
    int repeated = 0;
    for (const auto& [name, count] : counts) {
        EXPECT_LE(count, 2) << name;
        if (count == 2) ++repeated;
    }
    EXPECT_EQ(repeated, 1);
}

TEST(BotNicknames, NamesAreShortPrintableWithoutSpaces) {
    // Names sit in narrow score rows next to player names typed on a phone keyboard.
    for (std::string_view name : BotNicknamesTable()) {
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), 16u) << name;
        for (char c : name) {
            const bool allowed =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            EXPECT_TRUE(allowed) << name << " has '" << c << "'";
        }
    }
}

TEST(BotNicknames, EveryCallSharesOneTable) {
    // Utils hands out references into this table; they must stay valid for the whole run.
    EXPECT_EQ(&BotNicknamesTable(), &BotNicknamesTable());
}

}  // namespace
}  // namespace Zorvane::GameKit
