// Display names for computer players. Kept apart from Utils so that the table can be shipped and checked
// on its own; Utils.BotNicknames hands out this same array.
#pragma once

#include <array>
#include <string_view>

namespace Zorvane::GameKit {

// 105 entries, 104 distinct: one name is listed twice, the way two players may happen to pick the same one.
const std::array<std::string_view, 105>& BotNicknamesTable();

}  // namespace Zorvane::GameKit
