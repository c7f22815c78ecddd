// Panels that hang in the scene (World canvases) and free 3D text: drawn at the projection of
// their object, sized by distance, under the screens and the farthest first; laid out in their
// own pixels without moving their object; never in the pointer's way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/TextMesh.h"
#include "engine/ui/UIDrawList.h"
#include "engine/ui/UIText.h"
#include "tests/ui/UITestSupport.h"

using namespace Engine;
using UITestSupport::UITest;

namespace {

constexpr int kWidth = 800, kHeight = 600;

class WorldPanelTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Fonts::Reset();
        Screen::SetSize(kWidth, kHeight);
        // Looking down +z from the origin: a point straight ahead lands on the screen's centre.
        Object* eye = world.CreateObject("Eye");
        eye->SetTag("MainCamera");
        camera = eye->AddComponent<Camera>();
        camera->fieldOfView = 60;
    }
    void TearDown() override {
        Fonts::Reset();
        UITest::TearDown();
    }

    // A World panel of `size` panel pixels at `where`, with a full-size backdrop whose red
    // channel names it.
    Object* Panel(const std::string& name, Vec3 where, Vec2 size = {100, 50}, float red = 0.5f) {
        Object* o = world.CreateObject(name);
        o->GetTransform().SetPosition(where);
        auto* c = o->AddComponent<Canvas>();
        c->mode = CanvasMode::World;
        c->worldScale = 0.01f;
        o->AddComponent<UIRect>()->sizeDelta = size;
        o->AddComponent<UIImage>()->color = {red, 1, 1, 1};
        return o;
    }
    static const UIQuad* QuadWithRed(const UIDrawList& list, float red) {
        for (const UIQuad& q : list.quads)
            if (std::abs(q.color.r - red) < 1e-3f) return &q;
        return nullptr;
    }
    static Vec2 Center(const UIQuad& q) { return q.Bounds().Center(); }

    Camera* camera = nullptr;
};

TEST_F(WorldPanelTest, APanelSitsOnItsProjectionAndShrinksWithDistance) {
    Object* nearPanel = Panel("Near", {2, 1, 10}, {100, 50}, 0.25f);
    Panel("Far", {2, 1, 20}, {100, 50}, 0.75f);
    world.Frame(1.0f / 60);
    UIDrawList list = UIDrawListBuilder().Build();

    const UIQuad* n = QuadWithRed(list, 0.25f);
    const UIQuad* f = QuadWithRed(list, 0.75f);
    ASSERT_TRUE(n && f);
    Vec3 at = camera->WorldToScreenPoint(nearPanel->GetTransform().Position());
    EXPECT_NEAR(Center(*n).x, at.x, 0.5f);
    EXPECT_NEAR(Center(*n).y, at.y, 0.5f);
    // One panel pixel is 0.01 world units: 100 x 50 pixels are 1 x 0.5 units at that distance.
    float perUnit = static_cast<float>(kHeight) / (2 * 10 * std::tan(30 * 3.14159265f / 180));
    EXPECT_NEAR(n->Bounds().Width(), perUnit, 0.5f);
    EXPECT_NEAR(n->Bounds().Height(), perUnit * 0.5f, 0.5f);
    EXPECT_NEAR(f->Bounds().Width(), n->Bounds().Width() / 2, 0.5f) << "twice as far, half as wide";
    EXPECT_LT(f - list.quads.data(), n - list.quads.data()) << "the farther panel is drawn first";
}

TEST_F(WorldPanelTest, PanelsAreDrawnUnderTheScreensAndNotBehindTheEye) {
    Object* canvas = MakeCanvas("Screen", -5);
    Object* hud = Box("Hud", canvas, {100, 100}, {40, 40});
    hud->GetComponent<UIImage>()->color = {0.1f, 1, 1, 1};
    Panel("Ahead", {0, 0, 10}, {100, 50}, 0.5f);
    Panel("Behind", {0, 0, -10}, {100, 50}, 0.9f);
    world.Frame(1.0f / 60);
    UIDrawList list = UIDrawListBuilder().Build();

    const UIQuad* panel = QuadWithRed(list, 0.5f);
    const UIQuad* screen = QuadWithRed(list, 0.1f);
    ASSERT_TRUE(panel && screen);
    EXPECT_LT(panel - list.quads.data(), screen - list.quads.data())
        << "a world panel is under even a screen canvas of a lower sort order";
    EXPECT_EQ(QuadWithRed(list, 0.9f), nullptr) << "a panel behind the camera is not drawn";
}

TEST_F(WorldPanelTest, WithoutACameraOnlyTheScreensAreDrawn) {
    camera->GetObject().SetTag("Untagged");
    Panel("Board", {0, 0, 10});
    world.Frame(1.0f / 60);
    EXPECT_TRUE(UIDrawListBuilder().Build().quads.empty());
}

TEST_F(WorldPanelTest, ThePanelLaysOutInItsOwnPixelsAndStaysWhereItHangs) {
    Object* board = Panel("Board", {3, 2, 10}, {200, 100});
    // A row pinned to the top edge of the board, as a price board's rows are.
    Object* row = world.CreateObject("Row");
    auto* r = row->AddComponent<UIRect>();
    r->anchorMin = r->anchorMax = {0.5f, 1};
    r->anchoredPosition = {0, -20};
    r->sizeDelta = {120, 30};
    row->SetParent(board, false);
    world.Frame(1.0f / 60);

    ScreenArea boardRect = board->GetComponent<UIRect>()->ScreenRect();
    EXPECT_EQ(boardRect.min, Vec2(-100, -50));
    EXPECT_EQ(boardRect.max, Vec2(100, 50));
    EXPECT_EQ(r->ScreenRect().Center(), Vec2(0, 30));
    EXPECT_EQ(board->GetTransform().Position(), Vec3(3, 2, 10)) << "layout never moves the panel's object";
}

TEST_F(WorldPanelTest, APanelNeverTakesThePointer) {
    Object* board = Panel("Board", {0, 0, 10});
    Recorder(board, "board");
    Object* canvas = MakeCanvas("Screen");
    Object* pad = Box("Pad", canvas, {kWidth / 2.0f, kHeight / 2.0f}, {kWidth * 1.0f, kHeight * 1.0f});
    Recorder(pad, "pad");
    world.Frame(1.0f / 60);
    // Panel pixel (0, 0) is also a screen point, and the panel covers the screen's centre.
    EXPECT_EQ(UIInput::Raycast({0, 0})->GetObject().Name(), "Pad");
    Down({kWidth / 2.0f, kHeight / 2.0f});
    Up({kWidth / 2.0f, kHeight / 2.0f});
    EXPECT_EQ(Events(), (std::vector<std::string>{"pad:down", "pad:up", "pad:click"}));
}

TEST_F(WorldPanelTest, FreeTextIsCentredOnItsObjectAndScaledByDistance) {
    auto text = [&](const std::string& name, Vec3 where) {
        Object* o = world.CreateObject(name);
        o->GetTransform().SetPosition(where);
        auto* t = o->AddComponent<TextMesh>();
        t->text = "88";
        t->fontSize = 40;
        t->worldScale = 0.02f;
        return t;
    };
    TextMesh* nearText = text("Near", {-1, 0, 8});
    TextMesh* farText = text("Far", {-1, 0, 16});
    farText->color = {0, 1, 0, 1};
    world.Frame(1.0f / 60);
    UIDrawList list = UIDrawListBuilder().Build();

    auto glyphsOf = [&](Color color) {
        ScreenArea box{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        int n = 0;
        for (const UIQuad& q : list.quads) {
            if (q.kind != UIQuadKind::Glyph || !(q.color == color)) continue;
            ScreenArea b = q.Bounds();
            box.min = {std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y)};
            box.max = {std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y)};
            n++;
        }
        return std::make_pair(n, box);
    };
    auto [nearCount, nearBox] = glyphsOf(Color::White());
    auto [farCount, farBox] = glyphsOf(Color(0, 1, 0, 1));
    ASSERT_EQ(nearCount, 2);
    ASSERT_EQ(farCount, 2);
    Vec3 at = camera->WorldToScreenPoint(nearText->GetTransform().Position());
    EXPECT_NEAR(nearBox.Center().x, at.x, 3.0f);
    EXPECT_NEAR(nearBox.Center().y, at.y, 6.0f);
    EXPECT_NEAR(farBox.Height(), nearBox.Height() / 2, 1.5f);

    nearText->GetObject().SetShown(false);
    farText->color.a = 0;
    world.Frame(1.0f / 60);
    EXPECT_EQ(UIDrawListBuilder().Build().quads.size(), 0u) << "hidden or transparent text draws nothing";
}

}  // namespace

namespace {

// A panel straight ahead lands on the screen's centre (400, 300), 100 x 50 panel pixels drawn
// as about 87 x 43 screen pixels at distance 10. A HUD element beside it, at a given gap from
// the panel's drawn edge, takes it out of the picture as the gap closes.
TEST_F(WorldPanelTest, PanelsFadeAsTheyNearTheHudAndVanishOverIt) {
    Object* hud = MakeCanvas("Hud");
    Object* panel = Panel("Board", {0, 0, 10}, {100, 50}, 0.25f);
    world.Frame(1.0f / 60);
    const UIDrawList first = UIDrawListBuilder().Build();
    const UIQuad* alone = QuadWithRed(first, 0.25f);
    ASSERT_NE(alone, nullptr);
    const ScreenArea drawn = alone->Bounds();

    struct Case {
        float gap;  // pixels between the panel's right edge and the element, negative: overlap
        float alpha;
    };
    const Case cases[] = {{60, 1.0f}, {24, 1.0f}, {12, 0.5f}, {3, 0.125f}, {-5, 0.0f}};
    Object* title = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap));
        if (title) world.DestroyNow(title);
        title = Box("Title", hud, {drawn.max.x + c.gap + 40, drawn.Center().y}, {80, 40}, false);
        title->AddComponent<KeepClear>()->margin = 24;
        world.Frame(1.0f / 60);
        UIDrawList list = UIDrawListBuilder().Build();
        const UIQuad* q = QuadWithRed(list, 0.25f);
        if (c.alpha == 0.0f) {
            EXPECT_EQ(q, nullptr) << "nothing of the panel is drawn over the HUD";
            continue;
        }
        ASSERT_NE(q, nullptr);
        EXPECT_NEAR(q->color.a, c.alpha, 0.02f);
    }
    // A hidden element (a load pill at zero) keeps nothing clear; nor does a panel that opts out.
    title->SetShown(false);
    UIDrawList hidden = UIDrawListBuilder().Build();
    EXPECT_NE(QuadWithRed(hidden, 0.25f), nullptr);
    title->SetShown(true);
    panel->GetComponent<Canvas>()->keepClear = false;
    UIDrawList optedOut = UIDrawListBuilder().Build();
    EXPECT_NE(QuadWithRed(optedOut, 0.25f), nullptr);
}

// A board rising into the HUD from below steps down out of its way when its canvas lets it, and
// only as far as that.
TEST_F(WorldPanelTest, APanelReachingIntoTheHudFromBelowStepsDown) {
    Object* hud = MakeCanvas("Hud");
    Object* panel = Panel("Board", {0, 0, 10}, {100, 50}, 0.25f);
    panel->GetComponent<Canvas>()->keepClearShift = 30;
    world.Frame(1.0f / 60);
    const UIDrawList first = UIDrawListBuilder().Build();
    const ScreenArea drawn = QuadWithRed(first, 0.25f)->Bounds();

    struct Case {
        float into;  // pixels the panel's top reaches past the element's lower edge
        bool shown;
    };
    Object* pill = nullptr;
    for (const Case& c : {Case{10, true}, Case{20, true}, Case{40, false}}) {
        SCOPED_TRACE("into " + std::to_string(c.into));
        if (pill) world.DestroyNow(pill);
        // 10 px of margin: reaching 10 px in asks for a step of 20.
        pill = Box("Pill", hud, {drawn.Center().x, drawn.max.y - c.into + 20}, {60, 40}, false);
        pill->AddComponent<KeepClear>()->margin = 10;
        world.Frame(1.0f / 60);
        UIDrawList list = UIDrawListBuilder().Build();
        const UIQuad* q = QuadWithRed(list, 0.25f);
        if (!c.shown) {
            EXPECT_EQ(q, nullptr) << "a step longer than allowed: it gives way by fading instead";
            continue;
        }
        ASSERT_NE(q, nullptr);
        EXPECT_NEAR(q->Bounds().max.y, drawn.max.y - c.into - 10, 0.5f);
        EXPECT_NEAR(q->color.a, 1.0f, 1e-3f);
    }
}

// A price board always shows, in full and in the clear: against a top band of HUD elements, a
// banner in the middle, the screen's side edges and the player's mower (a KeepClear box in the
// scene), a board whose anchor projects into any of them is drawn inside the screen, clear of
// every one of their rectangles, at full strength and no further off than its canvas allows.
TEST_F(WorldPanelTest, ABoardStepsOutOfTheWayOfTheHudTheBannerTheEdgesAndTheMower) {
    Object* hud = MakeCanvas("Hud");
    struct Element {
        const char* name;
        Vec2 center, size;
        float margin;
    };
    const Element elements[] = {{"Pill", {100, 565}, {160, 50}, 16},
                                {"Title", {400, 560}, {240, 60}, 16},
                                {"Toggle", {730, 565}, {60, 50}, 16},
                                {"Banner", {400, 400}, {420, 100}, 12}};
    std::vector<ScreenArea> rects;
    for (const Element& e : elements) {
        Box(e.name, hud, e.center, e.size, false)->AddComponent<KeepClear>()->margin = e.margin;
        rects.push_back({e.center - e.size * 0.5f, e.center + e.size * 0.5f});
    }
    // The mower: a box in the scene, 2 x 1 x 2 units, whose rectangle is what the eye sees of it.
    Object* mower = world.CreateObject("Mower");
    mower->GetTransform().SetPosition({-1, -3, 10});
    auto* keep = mower->AddComponent<KeepClear>();
    keep->worldExtents = {1, 0.5f, 1};
    keep->margin = 6;
    keep->fadeTo = 0.3f;
    {
        ScreenArea seen{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        for (int i = 0; i < 8; i++) {
            Vec3 at = camera->WorldToScreenPoint(
                {-1 + ((i & 1) ? 1.f : -1.f), -3 + ((i & 2) ? 0.5f : -0.5f), 10 + ((i & 4) ? 1.f : -1.f)});
            seen.min = {std::min(seen.min.x, at.x), std::min(seen.min.y, at.y)};
            seen.max = {std::max(seen.max.x, at.x), std::max(seen.max.y, at.y)};
        }
        rects.push_back(seen);
    }

    // At distance 10 a world unit is about 52 screen pixels; the board is 52 x 26 of them.
    struct Case {
        const char* where;
        Vec3 anchor;
    };
    const Case cases[] = {{"under the title, in the top band", {0, 5.0f, 10}},
                          {"at the top edge, under the pill", {-6.3f, 5.6f, 10}},
                          {"past the right edge", {7.9f, 0, 10}},
                          {"past the left edge, low", {-7.95f, -5.5f, 10}},
                          {"under the banner", {0.5f, 1.9f, 10}},
                          {"on the mower", {-1, -3, 10}},
                          {"on the mower's edge", {0.2f, -2.7f, 10}}};
    const float edge = 6, reach = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Object* board = Panel("Board", c.anchor, {100, 50}, 0.25f);
        board->GetComponent<Canvas>()->keepClearShift = reach;
        world.Frame(1.0f / 60);
        UIDrawList list = UIDrawListBuilder().Build();
        const UIQuad* q = QuadWithRed(list, 0.25f);
        ASSERT_NE(q, nullptr) << "the board is drawn";
        const ScreenArea b = q->Bounds();
        EXPECT_NEAR(q->color.a, 1.0f, 1e-3f) << "at full strength";
        EXPECT_GE(b.min.x, edge - 0.01f);
        EXPECT_GE(b.min.y, edge - 0.01f);
        EXPECT_LE(b.max.x, kWidth - edge + 0.01f);
        EXPECT_LE(b.max.y, kHeight - edge + 0.01f);
        for (const ScreenArea& r : rects) {
            const bool overlap = b.min.x < r.max.x - 0.01f && b.max.x > r.min.x + 0.01f &&
                                 b.min.y < r.max.y - 0.01f && b.max.y > r.min.y + 0.01f;
            EXPECT_FALSE(overlap) << "board " << b.min.x << "," << b.min.y << " - " << b.max.x << ","
                                  << b.max.y << " overlaps " << r.min.x << "," << r.min.y << " - " << r.max.x
                                  << "," << r.max.y;
        }
        const Vec3 at = camera->WorldToScreenPoint(c.anchor);
        EXPECT_LE((b.Center() - Vec2{at.x, at.y}).Magnitude(), reach + 30) << "it stays by its building";
        world.DestroyNow(board);
    }

    // Held to a short step, a board on the mower fades to let it through but never vanishes; one
    // on the banner, which it may not cover, gives way altogether.
    Object* held = Panel("Held", {-1, -3, 10}, {100, 50}, 0.25f);
    held->GetComponent<Canvas>()->keepClearShift = 5;
    world.Frame(1.0f / 60);
    UIDrawList list = UIDrawListBuilder().Build();
    const UIQuad* q = QuadWithRed(list, 0.25f);
    ASSERT_NE(q, nullptr);
    EXPECT_NEAR(q->color.a, 0.3f, 1e-3f);
    held->GetTransform().SetPosition({0, 1.9f, 10});
    world.Frame(1.0f / 60);
    EXPECT_EQ(QuadWithRed(UIDrawListBuilder().Build(), 0.25f), nullptr);
}

// A board that stepped aside keeps to that side while something moves across it, until the other
// way is clearly the shorter: it does not flick from side to side as the mower drives by.
TEST_F(WorldPanelTest, ABoardKeepsToTheSideItSteppedTo) {
    Object* hud = MakeCanvas("Hud");
    Object* board = Panel("Board", {0, 0, 10}, {100, 50}, 0.25f);
    board->GetComponent<Canvas>()->keepClearShift = 200;
    world.Frame(1.0f / 60);
    const ScreenArea alone = QuadWithRed(UIDrawListBuilder().Build(), 0.25f)->Bounds();

    UIDrawListBuilder kept;  // one builder frame after frame, as the game draws
    struct Case {
        float post;  // the centre of a tall, narrow element across the board
        bool right;  // which side the board is on
    };
    Object* post = nullptr;
    for (const Case& c : {Case{-5, true}, Case{5, true}, Case{12, true}, Case{40, false}, Case{30, false}}) {
        SCOPED_TRACE("post at " + std::to_string(c.post));
        if (post) world.DestroyNow(post);
        const float x = alone.Center().x + c.post;
        post = Box("Post", hud, {x, alone.Center().y}, {30, 300}, false);
        post->AddComponent<KeepClear>()->margin = 0;
        world.Frame(1.0f / 60);
        const UIDrawList list = kept.Build();
        const UIQuad* q = QuadWithRed(list, 0.25f);
        ASSERT_NE(q, nullptr);
        const ScreenArea b = q->Bounds();
        if (c.right)
            EXPECT_NEAR(b.min.x, x + 15, 0.5f);
        else
            EXPECT_NEAR(b.max.x, x - 15, 0.5f);
    }
    // Drawn afresh, the same board takes the shorter way at once.
    const UIDrawList afresh = UIDrawListBuilder().Build();
    const UIQuad* fresh = QuadWithRed(afresh, 0.25f);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NEAR(fresh->Bounds().max.x, alone.Center().x + 30 - 15, 0.5f);
}

// A board whose building is well out of view is not pulled onto the screen's edge.
TEST_F(WorldPanelTest, ABoardFarOffTheScreenIsNotDrawnAtItsEdge) {
    Panel("Off", {12, 0, 10}, {100, 50}, 0.25f);
    world.Frame(1.0f / 60);
    UIDrawList list = UIDrawListBuilder().Build();
    const UIQuad* q = QuadWithRed(list, 0.25f);
    ASSERT_NE(q, nullptr) << "near enough to be placed";
    EXPECT_GT(q->Bounds().min.x, static_cast<float>(kWidth)) << "left where it hangs, past the edge";
}

TEST_F(WorldPanelTest, PixelScaleBoundsKeepABoardReadableFarAndNear) {
    Object* farPanel = Panel("Far", {0, 0, 40}, {100, 50}, 0.25f);
    Object* nearPanel = Panel("Near", {0, 0, 2}, {100, 50}, 0.75f);
    for (Object* o : {farPanel, nearPanel}) {
        auto* c = o->GetComponent<Canvas>();
        c->minPixelScale = 0.8f;
        c->maxPixelScale = 1.5f;
    }
    world.Frame(1.0f / 60);
    UIDrawList list = UIDrawListBuilder().Build();
    const UIQuad* f = QuadWithRed(list, 0.25f);
    const UIQuad* n = QuadWithRed(list, 0.75f);
    ASSERT_TRUE(f && n);
    EXPECT_NEAR(f->Bounds().Width(), 80.0f, 0.5f);
    EXPECT_NEAR(n->Bounds().Width(), 150.0f, 0.5f);
}

}  // namespace
