// A column whose rows come and go: shown rows keep their order and close up against the packed
// edge, whichever edge that is.
#include "engine/ui/StackLayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/UITestSupport.h"

using namespace Engine;
using UITestSupport::UITest;

namespace {

class StackLayoutTest : public UITest {
protected:
    // A 200 x 300 column with its bottom-left corner at (100, 100), and three rows 40, 50 and
    // 60 pixels tall.
    void SetUp() override {
        UITest::SetUp();
        Object* canvas = MakeCanvas();
        column = Box("Column", canvas, {200, 250}, {200, 300}, false);
        stack = column->AddComponent<StackLayout>();
        stack->spacing = 10;
        for (float h : {40.0f, 50.0f, 60.0f}) rows.push_back(Box("Row", column, {0, 0}, {120, h}, false));
    }
    ScreenArea RectOf(int i) const {
        return rows[static_cast<size_t>(i)]->GetComponent<UIRect>()->ScreenRect();
    }

    Object* column = nullptr;
    StackLayout* stack = nullptr;
    std::vector<Object*> rows;
};

TEST_F(StackLayoutTest, RowsFollowEachOtherFromTheTopAndCloseUpWhenOneHides) {
    stack->padding = 5;
    world.Frame(1.0f / 60);
    EXPECT_EQ(RectOf(0).max, Vec2(260, 395));
    EXPECT_EQ(RectOf(1).max.y, 395 - 40 - 10);
    EXPECT_EQ(RectOf(2).max.y, 395 - 40 - 10 - 50 - 10);
    EXPECT_EQ(RectOf(2).Center().x, 200) << "centred across the column";

    rows[0]->SetShown(false);
    world.Frame(1.0f / 60);
    EXPECT_EQ(RectOf(1).max.y, 395);
    EXPECT_EQ(RectOf(2).max.y, 395 - 50 - 10);
}

TEST_F(StackLayoutTest, BottomUpPacksTheLastRowAgainstTheBottomAndKeepsTheOrder) {
    stack->bottomUp = true;
    rows[1]->SetShown(false);
    world.Frame(1.0f / 60);
    EXPECT_EQ(RectOf(2).min.y, 100);
    EXPECT_EQ(RectOf(0).min.y, 100 + 60 + 10) << "the first row stays above the last";
    EXPECT_EQ(RectOf(0).Size(), Vec2(120, 40)) << "sizes are the rows' own";
}

}  // namespace
