/*
 * Plays presses, moves and releases of a pointer against small trees of boxes and compares what
 * the handlers received with an expected log. Recorder components add lines such as "top:down" to
 * the log behind Events() as the calls arrive, so a comparison proves their order and also that no
 * other recorder was called. The first tests ask which graphic lies under a point; later ones
 * follow a press from down to up, through drag and click. The log grows within a test, so a second
 * part either clears it or expects the earlier lines too.
 */
#include <gtest/gtest.h>

#include "engine/ui/Graphic.h"
#include "engine/ui/UIText.h"
#include "tests/ui/UITestSupport.h"

using namespace Engine;
using UITestSupport::PointerRecorder;
using UITestSupport::PressRecorder;
using UITestSupport::UITest;
using Lines = std::vector<std::string>;

namespace {

class UIInputTest : public UITest {};

// Two overlapping boxes on one canvas: `bottom` first, `top` as its later sibling.
class OverlapTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        canvas = MakeCanvas();
        // bottom spans x 50 to 150 and top 100 to 200, so they share 100 to 150. A press at 120
        // lies on both boxes, one at 60 on bottom alone.
        bottom = Box("bottom", canvas, {100, 100}, {100, 100});
        top = Box("top", canvas, {150, 100}, {100, 100});
        Recorder(bottom, "bottom");
        Recorder(top, "top");
    }
    Object* canvas = nullptr;
    Object* bottom = nullptr;
    Object* top = nullptr;
};

TEST_F(OverlapTest, LaterSiblingsAreOnTopAndChildrenBelowThem) {
    Down({120, 100});
    Up({120, 100});
    Down({60, 100});
    Up({60, 100});
    EXPECT_EQ(Events(),
              (Lines{"top:down", "top:up", "top:click", "bottom:down", "bottom:up", "bottom:click"}));

    // A child of the bottom box is drawn over its parent but under the parent's later sibling.
    Object* child = Box("child", bottom, {110, 100}, {40, 40});
    Recorder(child, "child");
    // The child spans x 90 to 130. At 95 only the bottom box lies under it; at 125 all three
    // overlap, and RaycastAll lists them from front to back: top, child, bottom.
    EXPECT_EQ(UIInput::Raycast({95, 100}), child->GetComponent<Graphic>());
    EXPECT_EQ(UIInput::Raycast({125, 100}), top->GetComponent<Graphic>());
    auto all = UIInput::RaycastAll({125, 100});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1], child->GetComponent<Graphic>());
    EXPECT_EQ(all[2], bottom->GetComponent<Graphic>());
}

TEST_F(OverlapTest, HiddenOrDisabledElementsLetThePointerFallThrough) {
    top->SetShown(false);
    EXPECT_EQ(UIInput::Raycast({120, 100}), bottom->GetComponent<Graphic>());
    top->SetShown(true);
    top->GetComponent<UIImage>()->SetEnabled(false);
    EXPECT_EQ(UIInput::Raycast({120, 100}), bottom->GetComponent<Graphic>());
    top->GetComponent<UIImage>()->SetEnabled(true);
    top->GetComponent<UIImage>()->raycastTarget = false;
    EXPECT_EQ(UIInput::Raycast({120, 100}), bottom->GetComponent<Graphic>());
    // Hiding the canvas takes both boxes along, so there is nothing left to fall through to and
    // the result is null.
    canvas->SetShown(false);
    EXPECT_EQ(UIInput::Raycast({120, 100}), nullptr);
}

TEST_F(OverlapTest, ElementsOutsideAnyCanvasAreNotPartOfTheInterface) {
    Object* loose = Box("loose", nullptr, {120, 100}, {300, 300});
    Recorder(loose, "loose");
    Down({120, 100});
    EXPECT_EQ(Events(), (Lines{"top:down"}));
}

struct GroupCase {
    const char* name;
    float alpha;
    bool interactable, blocksPointer, enabled;
    const char* receiver;  // who gets the press at a point where the two boxes overlap
};

class OpacityGroupRouting : public OverlapTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(OpacityGroupRouting, DecidesWhoGetsThePointer) {
    const GroupCase& c = GetParam();
    // The group sits on a holder above the top box, so its effect must reach down the tree.
    Object* holder = world.CreateObject("holder");
    holder->SetParent(canvas, false);
    // The holder was added to the canvas after bottom, so top stays in front of it after the move.
    // Without a group in the way, top would still get the press.
    top->SetParent(holder, false);
    auto* g = holder->AddComponent<OpacityGroup>();
    g->alpha = c.alpha;
    g->interactable = c.interactable;
    g->blocksPointer = c.blocksPointer;
    g->SetEnabled(c.enabled);
    Down({120, 100});
    Up({120, 100});
    std::string r = c.receiver;
    // An empty receiver stands for a press that reaches neither box, so the expected log has no
    // lines at all.
    Lines expected = r.empty() ? Lines{} : Lines{r + ":down", r + ":up", r + ":click"};
    EXPECT_EQ(Events(), expected);
}

// Alpha plays no part in routing. With blocksPointer off the group lets the press through to the
// box behind, even when interactable is off as well. The case names become part of the test names,
// so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Groups, OpacityGroupRouting,
    ::testing::Values(GroupCase{"PlainGroup", 1, true, true, true, "top"},
                      // A faded-out joystick still wakes on touch.
                      GroupCase{"InvisibleStillCatches", 0, true, true, true, "top"},
                      GroupCase{"NotInteractableSwallows", 1, false, true, true, ""},
                      GroupCase{"PassesThrough", 1, true, false, true, "bottom"},
                      GroupCase{"PassesThroughEvenWhenNotInteractable", 1, false, false, true, "bottom"},
                      GroupCase{"DisabledGroupDoesNothing", 1, false, false, false, "top"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIInputTest, CanvasSortOrderBeatsCreationOrder) {
    Object* front = MakeCanvas("front", 5);
    Object* back = MakeCanvas("back", 0);
    Recorder(Box("f", front, {100, 100}, {50, 50}), "front");
    Recorder(Box("b", back, {100, 100}, {50, 50}), "back");
    Down({100, 100});
    EXPECT_EQ(Events(), (Lines{"front:down"}));
    front->GetComponent<Canvas>()->sortOrder = -1;
    Down({100, 100});  // a second down of pointer 0 ends the first press
    // The press that is cut short still gets its up, so the handler is not left waiting, but no
    // click. The new press already follows the changed sort order.
    EXPECT_EQ(Events(), (Lines{"front:down", "front:up", "back:down"}));
}

TEST_F(UIInputTest, MasksClipWhatTheirChildrenCatch) {
    Object* canvas = MakeCanvas();
    Object* under = Box("under", canvas, {200, 200}, {400, 400});
    Object* window = Box("window", canvas, {100, 100}, {100, 100});
    window->AddComponent<Mask>();
    // The content spans x 50 to 350, but its mask only 50 to 150. At 250 the content is clipped
    // away, so the press goes to the box behind it instead of being lost.
    Object* content = Box("content", window, {200, 100}, {300, 100});
    Recorder(under, "under");
    Recorder(content, "content");
    Down({120, 100});  // inside the mask
    Up({120, 100});
    Down({250, 100});  // on the content but outside the mask
    Up({250, 100});
    EXPECT_EQ(Events(), (Lines{"content:down", "content:up", "content:click", "under:down", "under:up",
                               "under:click"}));
}

TEST_F(UIInputTest, RoundShapesMissTheirCorners) {
    Object* canvas = MakeCanvas();
    auto* circle = Box("circle", canvas, {100, 100}, {100, 60})->GetComponent<UIImage>();
    circle->shape = ImageShape::Circle;
    EXPECT_TRUE(circle->CatchesPointer({100, 100}));
    EXPECT_TRUE(circle->CatchesPointer({149, 100}));
    EXPECT_TRUE(circle->CatchesPointer({100, 129}));
    // The half axes are 50 and 30 and the point is 45 and 25 from the centre: 0.9 squared plus
    // 0.83 squared is about 1.5, more than 1 and so outside.
    EXPECT_FALSE(circle->CatchesPointer({145, 125}));  // inside the rectangle, outside the ellipse

    auto* rounded = Box("rounded", canvas, {300, 300}, {100, 100})->GetComponent<UIImage>();
    rounded->shape = ImageShape::Rounded;
    rounded->cornerRadius = 20;
    EXPECT_TRUE(rounded->CatchesPointer({349, 300}));   // middle of an edge
    // The corner disc has its centre at 330, 330 and radius 20. This point is 14 off both ways, a
    // distance of about 19.8; the next one is 19 off, about 26.9.
    EXPECT_TRUE(rounded->CatchesPointer({344, 344}));   // in the corner disc
    EXPECT_FALSE(rounded->CatchesPointer({349, 349}));  // the cut-off corner
}

TEST_F(UIInputTest, EventsBubbleToTheNearestHandlerAbove) {
    Object* canvas = MakeCanvas();
    Object* button = Box("button", canvas, {100, 100}, {200, 80});
    Recorder(button, "button");
    Object* label = Box("label", button, {100, 100}, {200, 80}, false);
    auto* text = label->AddComponent<UIText>();
    EXPECT_FALSE(text->raycastTarget);  // labels do not catch the pointer by default
    EXPECT_EQ(UIInput::Raycast({100, 100}), button->GetComponent<Graphic>());
    text->raycastTarget = true;
    EXPECT_EQ(UIInput::Raycast({100, 100}), text);
    // The text is hit but has no handler of its own, so the press climbs to the button. Down and
    // up end at the same handler, which makes it a click.
    Down({100, 100});
    Up({100, 100});
    EXPECT_EQ(Events(), (Lines{"button:down", "button:up", "button:click"}));
}

TEST_F(UIInputTest, DragBeginsOnlyPastTheThreshold) {
    Object* canvas = MakeCanvas();
    auto* r = Recorder(Box("pad", canvas, {200, 200}, {300, 300}), "pad");
    ASSERT_EQ(UIInput::DragThreshold(), UIInput::DefaultDragThreshold);
    Down({200, 200});
    Move({206, 208});  // exactly 10 px away: not more than the threshold
    EXPECT_FALSE(UIInput::IsDragging(0));
    // 7 and 8 away is about 10.6, past the threshold of 10. The move that crosses it sends begin
    // and then a first drag at once.
    Move({207, 208});
    EXPECT_TRUE(UIInput::IsDragging(0));
    Move({220, 208});
    Up({220, 208});
    EXPECT_EQ(Events(), (Lines{"pad:down", "pad:begin", "pad:drag", "pad:drag", "pad:up", "pad:end"}));
    const PointerEvent& begin = r->events[1];
    EXPECT_EQ(begin.position, Vec2(207, 208));
    EXPECT_EQ(begin.pressPosition, Vec2(200, 200));
    // Measured from the move to 206, 208, although that one sent no event: the last position is
    // kept up to date below the threshold too.
    EXPECT_EQ(begin.delta, Vec2(1, 0));
    EXPECT_EQ(r->events[3].delta, Vec2(13, 0));

    Events().clear();
    UIInput::SetDragThreshold(2);
    Down({200, 200});
    Move({203, 200});
    EXPECT_EQ(Events(), (Lines{"pad:down", "pad:begin", "pad:drag"}));
}

TEST_F(UIInputTest, DragAndUpStayWithTheElementWhereThePressBegan) {
    Object* canvas = MakeCanvas();
    auto* stick = Recorder(Box("stick", canvas, {100, 100}, {100, 100}), "stick");
    Recorder(Box("other", canvas, {400, 100}, {100, 100}), "other");
    Down({100, 100});
    Move({400, 100});  // over the other element
    Move({900, -50});  // off the screen
    Up({900, -50});
    EXPECT_EQ(Events(),
              (Lines{"stick:down", "stick:begin", "stick:drag", "stick:drag", "stick:up", "stick:end"}));
    // Positions off the screen are passed on as they are, not clamped, and the final event still
    // reports the drag.
    EXPECT_EQ(stick->events.back().position, Vec2(900, -50));
    EXPECT_TRUE(stick->events.back().dragging);
    EXPECT_FALSE(UIInput::IsPointerDown(0));
}

TEST_F(UIInputTest, ClickNeedsDownAndUpOnTheSameElementWithoutADrag) {
    Object* canvas = MakeCanvas();
    // A scrolling area that drags, holding a button that only knows presses and clicks.
    Object* area = Box("area", canvas, {270, 480}, {540, 960});
    Recorder(area, "area");
    Object* item = Box("item", area, {270, 480}, {200, 200});
    // Press and drag find their handlers separately. This recorder takes no drags, so the item
    // gets down, up and click while a drag goes to the area above it.
    Recorder<PressRecorder>(item, "item");

    Down({270, 480});
    Move({275, 482});  // a wobble under the threshold keeps the click
    Up({275, 482});
    EXPECT_EQ(Events(), (Lines{"item:down", "item:up", "item:click"}));

    Events().clear();
    Down({270, 480});
    Move({270, 540});  // a drag: the area scrolls and the press is no click
    // Released back where the press began, which costs one more drag for the area. It is still no
    // click, since a drag has started.
    Up({270, 480});
    EXPECT_EQ(Events(), (Lines{"item:down", "area:begin", "area:drag", "area:drag", "item:up", "area:end"}));
}

TEST_F(UIInputTest, PressWithoutADragHandlerSlidesWithoutCancellingTheClick) {
    Object* canvas = MakeCanvas();
    Object* wide = Box("wide", canvas, {270, 100}, {400, 100});
    Recorder<PressRecorder>(wide, "wide");
    Object* other = Box("other", canvas, {270, 300}, {400, 100});
    Recorder<PressRecorder>(other, "other");
    Down({100, 100});
    // 300 px is far past the threshold, but neither the box nor its parent handles drags. No drag
    // begins, and the press can still end as a click.
    Move({400, 100});
    Up({400, 100});
    EXPECT_EQ(Events(), (Lines{"wide:down", "wide:up", "wide:click"}));

    // Released over another click handler: the up still goes to the pressed one, no one clicks.
    Events().clear();
    Down({100, 100});
    Up({300, 300});
    EXPECT_EQ(Events(), (Lines{"wide:down", "wide:up"}));
}

class Vanisher : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    int ups = 0;
    // Destroys this component together with its object while the event is being delivered, so
    // nothing of it may be touched after the call.
    void OnPointerDown(PointerEvent&) override { Engine::DestroyNow(&GetObject()); }
    void OnPointerUp(PointerEvent&) override { ups++; }
};

TEST_F(UIInputTest, HandlersMayDestroyWhatThePointerHolds) {
    Object* canvas = MakeCanvas();
    Object* doomed = Box("doomed", canvas, {100, 100}, {100, 100});
    // Both on one object: the first destroys the object, so the second must not be called.
    doomed->AddComponent<Vanisher>();
    Recorder(doomed, "later");
    Down({100, 100});
    // Far enough to begin a drag if the pointer still held something. The move and the up after it
    // must cope with a target that is gone.
    Move({200, 100});
    Up({200, 100});
    Frames(1);
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(UIInput::IsPointerDown(0));
}

TEST_F(UIInputTest, EachPointerKeepsItsOwnPress) {
    Object* canvas = MakeCanvas();
    auto* left = Recorder(Box("left", canvas, {100, 100}, {100, 100}), "left");
    auto* right = Recorder(Box("right", canvas, {400, 100}, {100, 100}), "right");
    Down({100, 100}, 1);
    Down({400, 100}, 2);
    // Pointer 1 moves well past the threshold and drags, while pointer 2 stays put and clicks.
    // Neither outcome may affect the other.
    Move({150, 200}, 1);
    Up({400, 100}, 2);
    EXPECT_TRUE(UIInput::IsPointerDown(1));
    EXPECT_FALSE(UIInput::IsPointerDown(2));
    Up({150, 200}, 1);
    EXPECT_EQ(Events(), (Lines{"left:down", "right:down", "left:begin", "left:drag", "right:up",
                               "right:click", "left:up", "left:end"}));
    EXPECT_EQ(left->events.back().pointerId, 1);
    EXPECT_EQ(right->events.back().pointerId, 2);
}

TEST_F(UIInputTest, MovesAndUpsOfAPointerThatIsNotDownAreIgnored) {
    Object* canvas = MakeCanvas();
    Recorder(Box("pad", canvas, {100, 100}, {100, 100}), "pad");
    Move({100, 100});
    Up({100, 100});
    Down({300, 300});  // on nothing: the press belongs to no one
    Move({100, 100});
    Up({100, 100});
    EXPECT_TRUE(Events().empty());
}

TEST_F(UIInputTest, UpAwayFromTheLastMoveMovesThereFirst) {
    Object* canvas = MakeCanvas();
    auto* pad = Recorder(Box("pad", canvas, {200, 200}, {300, 300}), "pad");
    Down({200, 200});
    // The release is 60 px away with no move before it. The missing move is made up first, so it
    // begins a drag and the press is no click, although it ends on the same pad.
    Up({260, 200});
    EXPECT_EQ(Events(), (Lines{"pad:down", "pad:begin", "pad:drag", "pad:up", "pad:end"}));
    EXPECT_EQ(pad->events[2].position, Vec2(260, 200));
}

}  // namespace
