#include "src/shared/BotNicknames.h"
#include "src/shared/Utils.h"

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
    // The kit hands out this very table (its views must stay valid for the whole run), not a copy.
    EXPECT_EQ(&Utils::BotNicknames(), &table);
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

}  // namespace
}  // namespace Zorvane::GameKit
