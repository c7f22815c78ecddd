/*
 * Checks how a UIRect turns its anchors, pivot, offset and size into a rectangle on the screen,
 * and how that rectangle and the object's Transform keep each other up to date. The parameterised
 * cases feed one layout at a time through a canvas with a single child. The other tests build
 * small trees by hand and move them through layout fields, the Transform or SetScreenPosition.
 * Rectangles are often read straight after a change with no frame in between, so the layout has to
 * be current at the moment it is asked for. Tests that compare Transform positions run one frame
 * first.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "tests/ui/UITestSupport.h"

using namespace Engine;
using UITestSupport::UITest;

namespace {

// One row of the layout table. The rows below fill it by position, so reordering the fields
// silently changes what their numbers mean.
struct LayoutCase {
    const char* name;
    int width, height;
    // The pivot point sits at the anchor area's own pivot fraction plus anchoredPosition, and the
    // size is the anchor span plus sizeDelta. With both anchors equal the span is zero and
    // sizeDelta is the whole size; with stretched anchors a negative sizeDelta is a margin, so -40
    // on a 540 wide screen leaves 500.
    Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    // Expected bottom-left and top-right corners in screen pixels, with y growing upwards.
    Vec2 min, max;
};

class UIRectTest : public UITest {};

// Uses WithParamInterface rather than TestWithParam because UITest already brings in the
// googletest base class, and a second copy of it would make the fixture ambiguous.
class UIRectLayout : public UITest, public ::testing::WithParamInterface<LayoutCase> {};

// Take OffCentrePivotMoved: the anchor is (270, 0) and the offset (10, 100) puts the pivot at
// (280, 100). A pivot of (.25, .75) in a 40 x 40 box lies 10 from the left and 30 from the bottom,
// so the box runs from (270, 70) to (310, 110).
TEST_P(UIRectLayout, PlacesTheRectangleOnTheScreen) {
    const LayoutCase& c = GetParam();
    // Replaces the size set by the fixture for this case only; TearDown resets it, so a landscape
    // case cannot leak into the next test.
    Screen::SetSize(c.width, c.height);
    Object* canvas = MakeCanvas();
    Object* o = world.CreateObject("element");
    o->SetParent(canvas, false);
    auto* r = o->AddComponent<UIRect>();
    r->anchorMin = c.anchorMin;
    r->anchorMax = c.anchorMax;
    r->pivot = c.pivot;
    r->anchoredPosition = c.anchoredPosition;
    r->sizeDelta = c.sizeDelta;
    ScreenArea a = r->ScreenRect();
    // The comparison is exact, and the streamed values show the actual corner when it fails.
    EXPECT_EQ(a.min, c.min) << a.min.x << ", " << a.min.y;
    EXPECT_EQ(a.max, c.max) << a.max.x << ", " << a.max.y;
}

// Expected corners worked out by hand from the screen size.
INSTANTIATE_TEST_SUITE_P(PortraitAndLandscape, UIRectLayout,
                         ::testing::Values(LayoutCase{"CentredPortrait",
                                                      540,
                                                      960,
                                                      {.5f, .5f},
                                                      {.5f, .5f},
                                                      {.5f, .5f},
                                                      {0, 0},
                                                      {100, 50},
                                                      {220, 455},
                                                      {320, 505}},
                                           LayoutCase{"CentredLandscape",
                                                      960,
                                                      540,
                                                      {.5f, .5f},
                                                      {.5f, .5f},
                                                      {.5f, .5f},
                                                      {0, 0},
                                                      {100, 50},
                                                      {430, 245},
                                                      {530, 295}},
                                           LayoutCase{"TopRightCornerPortrait",
                                                      540,
                                                      960,
                                                      {1, 1},
                                                      {1, 1},
                                                      {1, 1},
                                                      {-10, -10},
                                                      {80, 40},
                                                      {450, 910},
                                                      {530, 950}},
                                           LayoutCase{"TopRightCornerLandscape",
                                                      960,
                                                      540,
                                                      {1, 1},
                                                      {1, 1},
                                                      {1, 1},
                                                      {-10, -10},
                                                      {80, 40},
                                                      {870, 490},
                                                      {950, 530}},
                                           LayoutCase{"BottomBarPortrait",
                                                      540,
                                                      960,
                                                      {0, 0},
                                                      {1, 0},
                                                      {.5f, 0},
                                                      {0, 20},
                                                      {-40, 120},
                                                      {20, 20},
                                                      {520, 140}},
                                           LayoutCase{"BottomBarLandscape",
                                                      960,
                                                      540,
                                                      {0, 0},
                                                      {1, 0},
                                                      {.5f, 0},
                                                      {0, 20},
                                                      {-40, 120},
                                                      {20, 20},
                                                      {940, 140}},
                                           LayoutCase{"StretchWithMarginLandscape",
                                                      960,
                                                      540,
                                                      {0, 0},
                                                      {1, 1},
                                                      {.5f, .5f},
                                                      {0, 0},
                                                      {-20, -20},
                                                      {10, 10},
                                                      {950, 530}},
                                           LayoutCase{"BottomLeftPivotPortrait",
                                                      540,
                                                      960,
                                                      {.5f, .5f},
                                                      {.5f, .5f},
                                                      {0, 0},
                                                      {0, 0},
                                                      {100, 100},
                                                      {270, 480},
                                                      {370, 580}},
                                           LayoutCase{"OffCentrePivotMoved",
                                                      540,
                                                      960,
                                                      {.5f, 0},
                                                      {.5f, 0},
                                                      {.25f, .75f},
                                                      {10, 100},
                                                      {40, 40},
                                                      {270, 70},
                                                      {310, 110}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The badge hangs on the panel's bottom-right corner, so its position depends on two levels of
// layout, and both must be worked out again when the screen turns.
TEST_F(UIRectTest, NestedElementsFollowTheirParentInBothOrientations) {
    Object* canvas = MakeCanvas();
    Object* panel = world.CreateObject("panel");
    panel->SetParent(canvas, false);
    auto* p = panel->AddComponent<UIRect>();
    // Only the size is set: the expected values rest on the default anchors and pivot being the
    // centre. At 540 x 960 the panel spans (170, 430) to (370, 530).
    p->sizeDelta = {200, 100};
    Object* badge = world.CreateObject("badge");
    badge->SetParent(panel, false);
    auto* b = badge->AddComponent<UIRect>();
    b->anchorMin = b->anchorMax = {1, 0};
    // With the pivot on the same corner as the anchor, the badge grows left and up from (370, 430)
    // and stays inside the panel.
    b->pivot = {1, 0};
    b->sizeDelta = {20, 20};

    EXPECT_EQ(b->ScreenRect(), (ScreenArea{{350, 430}, {370, 450}}));
    // No frame runs after the resize, so a rectangle cached from the portrait size would fail
    // here. The new centre is (480, 270).
    Screen::SetSize(960, 540);
    EXPECT_EQ(p->ScreenRect(), (ScreenArea{{380, 220}, {580, 320}}));
    EXPECT_EQ(b->ScreenRect(), (ScreenArea{{560, 220}, {580, 240}}));
}

TEST_F(UIRectTest, CanvasRootCoversTheScreenWhateverItsOwnLayout) {
    Object* canvas = MakeCanvas();
    auto* r = canvas->GetComponent<UIRect>();
    // Taken as ordinary layout, these values would give a 10 x 10 box around (300, 300). A root
    // canvas has to ignore them.
    r->anchorMin = r->anchorMax = {0, 0};
    r->sizeDelta = {10, 10};
    r->anchoredPosition = {300, 300};
    EXPECT_EQ(r->ScreenRect(), (ScreenArea{{0, 0}, {540, 960}}));
    // A canvas inside another is laid out like any element.
    Object* inner = MakeCanvas("inner");
    inner->SetParent(canvas, false);
    auto* ir = inner->GetComponent<UIRect>();
    // Centred in the outer canvas at (270, 480), which shows that the parent's full-screen
    // rectangle is used and not the layout fields set on it above.
    ir->sizeDelta = {10, 10};
    EXPECT_EQ(ir->ScreenRect(), (ScreenArea{{265, 475}, {275, 485}}));
}

TEST_F(UIRectTest, ContainsCountsEdgesAndNothingOutside) {
    Object* canvas = MakeCanvas();
    // Spans (80, 90) to (120, 110), so the first two points below are exact corners and the two
    // misses lie half a pixel outside one edge each.
    auto* r = Box("b", canvas, {100, 100}, {40, 20})->GetComponent<UIRect>();
    EXPECT_TRUE(r->Contains({80, 90}));
    EXPECT_TRUE(r->Contains({120, 110}));
    EXPECT_TRUE(r->Contains({100, 100}));
    EXPECT_FALSE(r->Contains({79.5f, 100}));
    EXPECT_FALSE(r->Contains({100, 110.5f}));
}

// Reads where a Transform is before its own first frame, as a joystick takes its origin.
class FirstFrameReader : public Component {
public:
    // Must be set before the first frame, since the hook reads through it without a check.
    Ref<Object> target;
    // Starts at a position the test never expects, so a hook that did not run cannot pass for a
    // correct reading.
    Vec3 seen{-1, -1, -1};
    void BeforeFirstFrame() override { seen = target->GetTransform().Position(); }
};

// The panel spans (150, 250) to (250, 350), so a knob anchored to its top-right corner belongs at
// (250, 350) by the time the reader's hook runs.
TEST_F(UIRectTest, TransformFollowsThePivotByTheFirstFrame) {
    Object* canvas = MakeCanvas();
    // The reader comes into play first, so its first-frame hook runs before anything of the
    // knob's own; the layout fields are set in code after the components were added.
    auto* reader = world.CreateObject("reader")->AddComponent<FirstFrameReader>();
    Object* panel = Box("panel", canvas, {200, 300}, {100, 100});
    Object* knob = Box("knob", panel, {0, 0}, {20, 20});
    auto* k = knob->GetComponent<UIRect>();
    k->anchorMin = k->anchorMax = {1, 1};
    // Clears the offset Box computed for a bottom-left anchor, here (-150, -250), which would be
    // wrong against the new anchor.
    k->anchoredPosition = {0, 0};
    reader->target = knob;
    Frames(1);
    EXPECT_EQ(reader->seen, Vec3(250, 350, 0));
    EXPECT_EQ(panel->GetTransform().Position(), Vec3(200, 300, 0));
    EXPECT_EQ(k->ScreenPosition(), Vec2(250, 350));
}

TEST_F(UIRectTest, MovingTheTransformMovesTheElement) {
    Object* canvas = MakeCanvas();
    Object* base = Box("base", canvas, {100, 100}, {128, 128});
    Object* knob = Box("knob", base, {0, 0}, {40, 40});
    auto* k = knob->GetComponent<UIRect>();
    k->anchorMin = k->anchorMax = {.5f, .5f};
    k->anchoredPosition = {0, 0};
    // Lets the layout reach the Transform first, so that the write below is a move away from a
    // known position.
    Frames(1);
    ASSERT_EQ(knob->GetTransform().Position(), Vec3(100, 100, 0));

    // A joystick drags its knob by writing screen positions into the Transform.
    knob->GetTransform().SetPosition({130, 80, 0});
    // The query has to pick up the Transform write by itself, as no frame has run since.
    EXPECT_EQ(k->ScreenPosition(), Vec2(130, 80));
    EXPECT_EQ(k->ScreenRect(), (ScreenArea{{110, 60}, {150, 100}}));
    // Reading the layout must not pull the Transform back to where it was.
    EXPECT_EQ(knob->GetTransform().Position(), Vec3(130, 80, 0));
    // The move is stored as an offset from the anchor at the base's centre: (130, 80) minus (100,
    // 100). Keeping it there lets the knob still follow its base later.
    EXPECT_EQ(k->anchoredPosition, Vec2(30, -20));
}

// The knob keeps an offset of 10 to the right of the base's centre whichever way the base is
// moved.
TEST_F(UIRectTest, MovingAParentMovesItsChildrenOnce) {
    Object* canvas = MakeCanvas();
    Object* base = Box("base", canvas, {100, 100}, {128, 128});
    Object* knob = Box("knob", base, {0, 0}, {40, 40});
    auto* k = knob->GetComponent<UIRect>();
    k->anchorMin = k->anchorMax = {.5f, .5f};
    k->anchoredPosition = {10, 0};
    Frames(1);
    ASSERT_EQ(knob->GetTransform().Position(), Vec3(110, 100, 0));

    // Through the Transform: the child rides along with the parent's Transform and must not
    // take that ride as a move of its own.
    base->GetTransform().SetPosition({300, 400, 0});
    EXPECT_EQ(k->ScreenPosition(), Vec2(310, 400));
    // Had the ride of (200, 300) been taken as the knob's own move, the offset would have become
    // (210, 300) and the parent's move would count twice.
    EXPECT_EQ(k->anchoredPosition, Vec2(10, 0));
    // Through the layout fields.
    base->GetComponent<UIRect>()->anchoredPosition = {0, 0};
    // The base's pivot is now at the screen's origin, leaving just the knob's own offset.
    EXPECT_EQ(k->ScreenPosition(), Vec2(10, 0));
    EXPECT_EQ(knob->GetTransform().Position(), Vec3(10, 0, 0));
}

TEST_F(UIRectTest, SetScreenPositionPlacesThePivotWhateverTheAnchors) {
    Object* canvas = MakeCanvas();
    Object* bar = world.CreateObject("bar");
    bar->SetParent(canvas, false);
    auto* r = bar->AddComponent<UIRect>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 0};
    r->pivot = {0.5f, 0};
    r->sizeDelta = {-40, 100};
    // The anchors stretch across the screen, so the pivot's reference point is (270, 0) and the
    // call has to arrive at an offset of (30, 50). The bar is 540 - 40 = 500 wide, giving x from
    // 50 to 550: the result is not clamped to the screen.
    r->SetScreenPosition({300, 50});
    EXPECT_EQ(r->ScreenRect(), (ScreenArea{{50, 50}, {550, 150}}));
}

TEST_F(UIRectTest, ScreenRefusesAnEmptySize) {
    Screen::SetSize(800, 600);
    // One bad dimension refuses the whole call, even when the other is valid.
    Screen::SetSize(0, 600);
    Screen::SetSize(800, -1);
    EXPECT_EQ(Screen::Width(), 800);
    EXPECT_EQ(Screen::Height(), 600);
    // One line for each refused call and none for the accepted one.
    EXPECT_EQ(Log::CountContaining("Screen: refused size"), 2);
    EXPECT_TRUE(Screen::IsLandscape());
}

}  // namespace
