// The interface draw list: canvas and tree order, what is left out, opacity, mask push and
// pop pairs with the stencil each quad tests, materials asked for only when they change,
// drawing effects of scale and rotation, and text as atlas glyph quads.
#include "engine/ui/UIDrawList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/ui/Fonts.h"
#include "engine/ui/UIText.h"
#include "tests/ui/UITestSupport.h"

using namespace Engine;
using UITestSupport::UITest;

namespace {

// Tests put up a small tree, build a draw list from it and read the list back by image name
// instead of by index. The builder lives as long as the test, so what it caches carries over from
// one Build to the next, and the material and shaping tests count on that.
class UIDrawListTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // Font state is static and outlives a test. One test below switches the language, so the
        // state is reset before and after each test to keep that from reaching the next one.
        Fonts::Reset();
    }
    void TearDown() override {
        Fonts::Reset();
        UITest::TearDown();
    }

    // An image whose red channel tells it apart in the list.
    Object* Image(const std::string& name, Object* parent, Vec2 center = {100, 100}, Vec2 size = {40, 40}) {
        Object* o = Box(name, parent, center, size);
        // The tag is the next free number over 64: the first image gets 1/64, the second 2/64.
        // Dividing by a power of two is exact in a float, so multiplying by 64 gives the key back.
        // The name is stored after the tag is taken, because names.size() is the counter.
        float tag = static_cast<float>(names.size() + 1) / 64.0f;
        o->GetComponent<UIImage>()->color = {tag, 0.5f, 0.25f, 1};
        names[std::lround(tag * 64)] = name;
        return o;
    }
    std::string NameOf(const UIQuad& q) const {
        auto it = names.find(std::lround(q.color.r * 64));
        return it == names.end() ? "?" : it->second;
    }
    std::vector<std::string> QuadNames(const UIDrawList& list) const {
        std::vector<std::string> out;
        for (const UIQuad& q : list.quads) out.push_back(NameOf(q));
        return out;
    }
    // The commands as "name" for each quad, "push:depth" and "pop:depth".
    std::vector<std::string> Script(const UIDrawList& list) const {
        std::vector<std::string> out;
        // A Quads command covers first up to first + count in list.quads, while for a push or a
        // pop first is an index into list.masks. A push and its pop name the same mask, so both
        // print the same depth.
        for (const UIDrawCommand& c : list.commands) {
            if (c.op == UIDrawOp::Quads)
                for (int i = c.first; i < c.first + c.count; i++)
                    out.push_back(NameOf(list.quads[static_cast<size_t>(i)]));
            else
                out.push_back(std::string(c.op == UIDrawOp::PushMask ? "push:" : "pop:") +
                              std::to_string(list.masks[static_cast<size_t>(c.first)].depth));
        }
        return out;
    }
    // The result points into the list's own quads, so it is good only while that list lives and is
    // not filled again. Null means the element was not drawn.
    const UIQuad* Find(const UIDrawList& list, const std::string& name) const {
        for (const UIQuad& q : list.quads)
            if (NameOf(q) == name) return &q;
        return nullptr;
    }
    UIDrawList Build() { return builder.Build(); }

    // Must stay above builder: members are constructed in the order they are declared, and the
    // builder takes this atlas in its constructor. The text tests look into it afterwards for the
    // glyph pixels.
    GlyphAtlas atlas{512};
    UIDrawListBuilder builder{atlas};
    std::map<long, std::string> names;
};

using Names = std::vector<std::string>;

// B has order 0 and goes first, though A was made before it; A and C tie at 1 and keep the order
// they were made in. Inside a canvas a parent comes before its children and a whole subtree before
// the next sibling, hence b1, b2, b3.
TEST_F(UIDrawListTest, CanvasesBySortOrderThenTreeOrderLaterSiblingsOnTop) {
    Object* a = MakeCanvas("A", 1);
    Image("a", a);
    Object* b = MakeCanvas("B", 0);
    Object* b1 = Image("b1", b);
    Image("b2", b1);
    Object* b3 = Image("b3", b);
    Object* c = MakeCanvas("C", 1);  // same order as A, made later: over it
    Image("c", c);
    // A canvas inside another is part of it, drawn where it sits in the tree.
    Object* nested = MakeCanvas("Nested", -5);
    // Nested has order -5, which would put it before everything if it counted as a canvas of its
    // own. It comes right after b3, its parent.
    nested->SetParent(b3, false);
    Image("n", nested);
    // No canvas above: not part of the interface.
    Image("loose", nullptr);

    EXPECT_EQ(QuadNames(Build()), (Names{"b1", "b2", "b3", "n", "a", "c"}));
    c->GetComponent<Canvas>()->sortOrder = -1;
    EXPECT_EQ(QuadNames(Build()), (Names{"c", "b1", "b2", "b3", "n", "a"}));
}

// Three ways to leave something out, each with a different reach: hiding an object takes its whole
// subtree along, disabling a graphic drops only its own quad and keeps the children, and disabling
// a canvas drops all that is on it.
TEST_F(UIDrawListTest, HiddenObjectsDisabledGraphicsAndDisabledCanvasesAreLeftOut) {
    Object* canvas = MakeCanvas();
    Image("shown", canvas);
    Object* hidden = Image("hidden", canvas);
    Image("underHidden", hidden);
    Object* off = Image("disabled", canvas);
    Image("underDisabled", off);
    Object* other = MakeCanvas("Other", 2);
    Image("otherCanvas", other);

    hidden->SetShown(false);
    off->GetComponent<UIImage>()->SetEnabled(false);
    other->GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_EQ(QuadNames(Build()), (Names{"shown", "underDisabled"}));

    hidden->SetShown(true);
    other->GetComponent<Canvas>()->SetEnabled(true);
    EXPECT_EQ(QuadNames(Build()), (Names{"shown", "hidden", "underHidden", "underDisabled", "otherCanvas"}));
}

TEST_F(UIDrawListTest, OpacityGroupsMultiplyAndTransparentGraphicsAreSkipped) {
    Object* canvas = MakeCanvas();
    Object* panel = Image("panel", canvas);
    Object* icon = Image("icon", panel);
    icon->GetComponent<UIImage>()->color.a = 0.8f;
    panel->AddComponent<OpacityGroup>()->alpha = 0.5f;
    auto* inner = icon->AddComponent<OpacityGroup>();
    inner->alpha = 0.5f;
    Object* clear = Image("clear", canvas);
    clear->GetComponent<UIImage>()->color.a = 0;

    UIDrawList list = Build();
    ASSERT_EQ(QuadNames(list), (Names{"panel", "icon"}));
    EXPECT_FLOAT_EQ(list.quads[0].color.a, 0.5f);
    // The icon's own 0.8 times 0.5 from the panel's group and 0.5 from its own group. Only alpha
    // is multiplied: green stays 0.5, and the red tag survives in the same way.
    EXPECT_FLOAT_EQ(list.quads[1].color.a, 0.2f);
    EXPECT_FLOAT_EQ(list.quads[1].color.g, 0.5f);
    EXPECT_FLOAT_EQ(list.quads[1].color.a, icon->GetComponent<UIImage>()->DrawColor().a);

    inner->SetEnabled(false);
    EXPECT_FLOAT_EQ(Find(Build(), "icon")->color.a, 0.4f);

    // Faded out completely: nothing drawn, yet a mask below still pushes and pops.
    panel->GetComponent<OpacityGroup>()->alpha = 0;
    icon->AddComponent<Mask>();
    Image("underMask", icon);
    list = Build();
    EXPECT_TRUE(list.quads.empty());
    EXPECT_EQ(Script(list), (Names{"push:1", "pop:1"}));
}

TEST_F(UIDrawListTest, MasksPushAroundTheirChildrenAndQuadsTestTheirDepth) {
    Object* canvas = MakeCanvas();
    Object* outer = Image("outer", canvas, {200, 200}, {200, 100});
    outer->GetComponent<UIImage>()->shape = ImageShape::Rounded;
    outer->GetComponent<UIImage>()->cornerRadius = 500;  // more than the shape allows
    outer->AddComponent<Mask>();
    Image("child", outer, {200, 200}, {50, 50});
    Object* inner = Image("inner", outer, {220, 200}, {60, 60});
    inner->GetComponent<UIImage>()->shape = ImageShape::Circle;
    inner->AddComponent<Mask>();
    Image("grand", inner, {220, 200}, {80, 80});
    Image("after", canvas, {400, 400});

    UIDrawList list = Build();
    // An element's own quad comes before its push, so the mask does not clip its own graphic. The
    // pop follows the last child, which leaves "after" outside both masks.
    EXPECT_EQ(Script(list),
              (Names{"outer", "push:1", "child", "inner", "push:2", "grand", "pop:2", "pop:1", "after"}));

    // Every pop names the mask of the push it closes.
    std::vector<int> open;
    // The open masks form a stack: a push puts its index on top and a pop must name the one on
    // top, here 0, 1, then 1, 0. Comparing depths alone would not tell two masks of the same level
    // apart.
    for (const UIDrawCommand& c : list.commands) {
        if (c.op == UIDrawOp::PushMask) open.push_back(c.first);
        if (c.op == UIDrawOp::PopMask) {
            ASSERT_FALSE(open.empty());
            EXPECT_EQ(c.first, open.back());
            open.pop_back();
        }
    }
    EXPECT_TRUE(open.empty());

    struct Expect {
        const char* name;
        int ref;
        StencilCompare compare;
    };
    // The reference equals the number of masks open around the quad. Outside all masks it is 0 and
    // Always lets every pixel through; inside, Equal passes only pixels where the stencil holds
    // exactly that depth.
    for (const Expect& e :
         {Expect{"outer", 0, StencilCompare::Always}, Expect{"child", 1, StencilCompare::Equal},
          Expect{"inner", 1, StencilCompare::Equal}, Expect{"grand", 2, StencilCompare::Equal},
          Expect{"after", 0, StencilCompare::Always}}) {
        SCOPED_TRACE(e.name);
        const UIQuad* q = Find(list, e.name);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->stencilRef, e.ref);
        EXPECT_EQ(q->stencilCompare, e.compare);
    }

    ASSERT_EQ(list.masks.size(), 2u);
    EXPECT_EQ(list.masks[0].shape, ImageShape::Rounded);
    // The radius is held to half the shorter side: the shape is 200 by 100, so 500 becomes 100 / 2
    // = 50. The mask and the visible quad need the same limit, or the clipped edge would not
    // follow the drawn one.
    EXPECT_FLOAT_EQ(list.masks[0].cornerRadius, 50.0f);
    EXPECT_EQ(list.masks[0].Bounds(), (ScreenArea{{100, 150}, {300, 250}}));
    EXPECT_EQ(list.masks[1].shape, ImageShape::Circle);
    EXPECT_FLOAT_EQ(Find(list, "outer")->cornerRadius, 50.0f);

    // Without its graphic the mask still clips.
    outer->GetComponent<Mask>()->showMaskGraphic = false;
    EXPECT_EQ(Script(Build()),
              (Names{"push:1", "child", "inner", "push:2", "grand", "pop:2", "pop:1", "after"}));
    // A disabled mask neither clips nor counts.
    inner->GetComponent<Mask>()->SetEnabled(false);
    list = Build();
    EXPECT_EQ(Script(list), (Names{"push:1", "child", "inner", "grand", "pop:1", "after"}));
    EXPECT_EQ(Find(list, "grand")->stencilRef, 1);
}

TEST_F(UIDrawListTest, AMaskWithoutARectangleCoversTheScreen) {
    Object* canvas = MakeCanvas();
    // Made directly in the world rather than with Box, so it has no rectangle to give the mask a
    // size. The mask then takes the whole 540 by 960 screen and still counts as one level of
    // depth.
    Object* group = world.CreateObject("group");
    group->SetParent(canvas, false);
    group->AddComponent<Mask>();
    Image("inside", group);
    UIDrawList list = Build();
    EXPECT_EQ(Script(list), (Names{"push:1", "inside", "pop:1"}));
    EXPECT_EQ(list.masks[0].Bounds(), (ScreenArea{{0, 0}, {540, 960}}));
    EXPECT_EQ(Find(list, "inside")->stencilRef, 1);
}

// Drawn everywhere except inside its mask; counts how often it is asked for its material.
class CountingInvertedImage : public UIImage {
public:
    mutable int asked = 0;
    UIMaterial MaterialForRendering() const override {
        asked++;
        UIMaterial m = UIImage::MaterialForRendering();
        m.ints["_StencilComp"] = static_cast<int>(StencilCompare::NotEqual);
        return m;
    }
};

TEST_F(UIDrawListTest, MaterialsAreAskedForOnlyWhenTheyChange) {
    Object* canvas = MakeCanvas();
    Object* hole = Image("hole", canvas, {270, 480}, {100, 100});
    hole->AddComponent<Mask>()->showMaskGraphic = false;
    Object* overlay = Box("overlay", hole, {270, 480}, {540, 960}, false);
    auto* inverted = overlay->AddComponent<CountingInvertedImage>();
    inverted->color = {0.75f, 0, 0, 0.6f};
    // This image is not made by Image(), so its tag is entered by hand: red 0.75 * 64 = 48.
    names[48] = "overlay";
    Image("plain1", canvas);
    Image("plain2", canvas);

    UIDrawList list;
    // The same list is filled three times with a frame in between, so the material has to last
    // across frames and not only within one build.
    for (int frame = 0; frame < 3; frame++) {
        builder.Build(list);
        Frames(1);
    }
    EXPECT_EQ(inverted->asked, 1);
    const UIQuad* q = Find(list, "overlay");
    ASSERT_NE(q, nullptr);
    // The comparison in the material wins over the Equal that a quad under a mask gets otherwise,
    // while the reference still comes from the mask depth.
    EXPECT_EQ(q->stencilCompare, StencilCompare::NotEqual);
    EXPECT_EQ(q->stencilRef, 1);
    EXPECT_EQ(list.materials[static_cast<size_t>(q->material)].Int("_StencilComp"), 6);
    EXPECT_EQ(Find(list, "plain1")->material, Find(list, "plain2")->material)
        << "one entry per distinct material";
    EXPECT_NE(Find(list, "plain1")->material, q->material);
    EXPECT_EQ(list.materials.size(), 2u);

    inverted->materialInts["_Flash"] = 1;
    builder.Build(list);
    EXPECT_EQ(inverted->asked, 2);
    EXPECT_EQ(list.materials[static_cast<size_t>(Find(list, "overlay")->material)].Int("_Flash"), 1);
    // Out of the mask, the depth it tests changes.
    overlay->SetParent(canvas, false);
    builder.Build(list);
    // The image's own values are unchanged; the depth going from 1 to 0 is enough for one more
    // request.
    EXPECT_EQ(inverted->asked, 3);
    EXPECT_EQ(Find(list, "overlay")->stencilRef, 0);
}

TEST_F(UIDrawListTest, ScaleAndRotationTurnTheElementAndItsChildrenAboutThePivot) {
    Object* canvas = MakeCanvas();
    Object* panel = Image("panel", canvas, {200, 200}, {100, 50});
    Image("dot", panel, {220, 200}, {10, 10});

    UIDrawList plain = Build();
    EXPECT_EQ(Find(plain, "panel")->Bounds(), (ScreenArea{{150, 175}, {250, 225}}));
    EXPECT_EQ(Find(plain, "panel")->size, (Vec2{100, 50}));

    panel->GetTransform().SetLocalScale({2, 2, 1});
    UIDrawList scaled = Build();
    EXPECT_EQ(Find(scaled, "panel")->Bounds(), (ScreenArea{{100, 150}, {300, 250}}));
    EXPECT_EQ(Find(scaled, "panel")->size, (Vec2{100, 50})) << "the shape keeps its own size";
    // The dot sits 20 to the right of the panel's pivot and is 10 wide. Both double: its centre
    // moves from 220 to 240 and its half width grows to 10, giving 230 to 250.
    EXPECT_EQ(Find(scaled, "dot")->Bounds(), (ScreenArea{{230, 190}, {250, 210}}));
    EXPECT_EQ(panel->GetComponent<UIRect>()->ScreenRect(), (ScreenArea{{150, 175}, {250, 225}}))
        << "layout, and so the pointer, ignores the scale";

    // The scale goes back to 1 first, so that what follows shows the rotation alone.
    panel->GetTransform().SetLocalScale({1, 1, 1});
    panel->GetTransform().SetLocalEulerAngles({0, 0, 90});
    UIDrawList turned = Build();
    const UIQuad* p = Find(turned, "panel");
    // axisX carries the quad's width and direction: 100, 0 before the turn and 0, 100 after it.
    // The sine and cosine of a quarter turn are not exact in floats, hence the tolerance.
    EXPECT_NEAR(p->axisX.x, 0, 1e-3);
    EXPECT_NEAR(p->axisX.y, 100, 1e-3) << "a quarter turn counter-clockwise";
    ScreenArea b = p->Bounds();
    EXPECT_NEAR(b.min.x, 175, 1e-3);
    EXPECT_NEAR(b.max.y, 250, 1e-3);
    ScreenArea dot = Find(turned, "dot")->Bounds();
    EXPECT_NEAR(dot.Center().x, 200, 1e-3);
    EXPECT_NEAR(dot.Center().y, 220, 1e-3);
}

TEST_F(UIDrawListTest, SpritesAndShapesAreNamedOnTheQuad) {
    Object* canvas = MakeCanvas();
    Image("egg1", canvas)->GetComponent<UIImage>()->sprite = "Icons/egg";
    Image("meat", canvas)->GetComponent<UIImage>()->sprite = "Icons/meat";
    Image("egg2", canvas)->GetComponent<UIImage>()->sprite = "Icons/egg";
    Object* dot = Image("dot", canvas);
    dot->GetComponent<UIImage>()->shape = ImageShape::Circle;
    Image("empty", canvas, {10, 10}, {0, 20});

    UIDrawList list = Build();
    ASSERT_EQ(QuadNames(list), (Names{"egg1", "meat", "egg2", "dot"}));
    // Each sprite path is stored once, in order of first use, and quads refer to it by index: both
    // eggs share 0 and the meat has 1. A plain shape has no sprite and carries -1.
    EXPECT_EQ(list.sprites, (std::vector<std::string>{"Icons/egg", "Icons/meat"}));
    EXPECT_EQ(list.quads[0].kind, UIQuadKind::Sprite);
    EXPECT_EQ(list.quads[0].texture, 0);
    EXPECT_EQ(list.quads[1].texture, 1);
    EXPECT_EQ(list.quads[2].texture, 0);
    EXPECT_EQ(list.quads[3].kind, UIQuadKind::Shape);
    EXPECT_EQ(list.quads[3].shape, ImageShape::Circle);
    EXPECT_EQ(list.quads[3].texture, -1);
    // Neither a change of sprite nor the step from sprite to shape splits the run. The image of
    // zero width makes no quad, so five images give a count of 4.
    ASSERT_EQ(list.commands.size(), 1u) << "consecutive quads make one command";
    EXPECT_EQ(list.commands[0].count, 4);
}

// ---- text --------------------------------------------------------------------------------

class UIDrawListTextTest : public UIDrawListTest {
protected:
    UIText* Label(Object* parent, const std::string& text, Vec2 center, Vec2 size) {
        Object* o = Box("label", parent, center, size, false);
        auto* t = o->AddComponent<UIText>();
        t->text = text;
        t->fontSize = 32;
        t->color = {0.1f, 0.2f, 0.9f, 1};
        return t;
    }
    // The pointers lead into the list, so keep the list in a variable while the glyphs are read.
    // From the glyphs of a temporary list only the count may be used later.
    static std::vector<const UIQuad*> Glyphs(const UIDrawList& list) {
        std::vector<const UIQuad*> out;
        for (const UIQuad& q : list.quads)
            if (q.kind == UIQuadKind::Glyph) out.push_back(&q);
        return out;
    }
    // Ink the atlas holds under the quad's UV rectangle.
    int InkUnder(const UIQuad& q) const {
        const GlyphAtlasPage& page = atlas.Pages().at(static_cast<size_t>(q.texture));
        // UVs are fractions of the page: 0.25 on a page of 512 is pixel 128. In glyph quads
        // uvMin.y is the larger of the two, so without min and max the loop would have no rows to
        // visit.
        int x0 = static_cast<int>(std::lround(std::min(q.uvMin.x, q.uvMax.x) * page.size));
        int x1 = static_cast<int>(std::lround(std::max(q.uvMin.x, q.uvMax.x) * page.size));
        int y0 = static_cast<int>(std::lround(std::min(q.uvMin.y, q.uvMax.y) * page.size));
        int y1 = static_cast<int>(std::lround(std::max(q.uvMin.y, q.uvMax.y) * page.size));
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += page.At(x, y) > 0;
        return n;
    }
};

TEST_F(UIDrawListTextTest, TextBecomesAtlasGlyphQuadsInsideItsRectangle) {
    Object* canvas = MakeCanvas();
    canvas->AddComponent<OpacityGroup>()->alpha = 0.5f;
    UIText* label = Label(canvas, "Play", {270, 480}, {300, 100});

    UIDrawList list = Build();
    std::vector<const UIQuad*> glyphs = Glyphs(list);
    ASSERT_EQ(glyphs.size(), 4u);
    // The UVs hold only for the atlas generation they were made with, so the list carries that
    // number along.
    EXPECT_EQ(list.atlasGeneration, atlas.Generation());
    float left = 1e9f, right = -1e9f;
    for (const UIQuad* q : glyphs) {
        // The label is 300 by 100 about 270, 480, so its glyphs must stay within 120 to 420 across
        // and 430 to 530 in y.
        ScreenArea b = q->Bounds();
        EXPECT_GE(b.min.x, 120);
        EXPECT_LE(b.max.x, 420);
        EXPECT_GE(b.min.y, 430);
        EXPECT_LE(b.max.y, 530);
        left = std::min(left, b.min.x);
        right = std::max(right, b.max.x);
        EXPECT_FLOAT_EQ(q->color.a, 0.5f);
        EXPECT_FLOAT_EQ(q->color.b, 0.9f);
        EXPECT_GT(InkUnder(*q), 0) << "the quad samples the glyph's pixels";
        EXPECT_GT(q->uvMin.y, q->uvMax.y) << "the bitmap's bottom row is at the quad's origin";
        EXPECT_EQ(q->stencilCompare, StencilCompare::Always);
    }
    EXPECT_NEAR((left + right) * 0.5f, 270, 3) << "MiddleCenter";

    label->alignment = TextAlignment::MiddleLeft;
    float newLeft = 1e9f;
    UIDrawList leftAligned = Build();
    for (const UIQuad* q : Glyphs(leftAligned)) newLeft = std::min(newLeft, q->Bounds().min.x);
    EXPECT_NEAR(newLeft, 120, 4);
}

// Text over the scene reads on any ground: with an outline every glyph is drawn eight more times
// in the outline colour, that far out around it, and with a shadow once more, offset; all of it
// under the text's own glyphs (every copy of the line before the fill, so no rim covers a
// neighbour's ink) and faded with the text.
TEST_F(UIDrawListTextTest, AnOutlineAndAShadowAreDrawnUnderTheGlyphsAndFadeWithThem) {
    Object* canvas = MakeCanvas();
    auto* group = canvas->AddComponent<OpacityGroup>();
    UIText* label = Label(canvas, "Win", {270, 480}, {300, 100});
    const UIDrawList first = Build();
    const std::vector<const UIQuad*> plain = Glyphs(first);
    ASSERT_EQ(plain.size(), 3u);
    std::vector<ScreenArea> fills;
    for (const UIQuad* q : plain) fills.push_back(q->Bounds());

    label->outlineWidth = 3;
    label->outlineColor = {0.05f, 0.1f, 0.05f, 0.8f};
    label->shadowOffset = {0, -4};
    label->shadowColor = {0, 0, 0, 0.4f};
    group->alpha = 0.5f;
    UIDrawList list = Build();
    const std::vector<const UIQuad*> glyphs = Glyphs(list);
    ASSERT_EQ(glyphs.size(), 3u * 10u) << "shadow, eight outline copies and the fill per glyph";

    // The shadow first, then the outline, then the fill, each a whole pass over the line.
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE("glyph " + std::to_string(i));
        const UIQuad& shadow = *glyphs[i];
        EXPECT_NEAR(shadow.Bounds().min.y, fills[i].min.y - 4, 1e-3f);
        EXPECT_NEAR(shadow.Bounds().min.x, fills[i].min.x, 1e-3f);
        EXPECT_NEAR(shadow.color.a, 0.4f * 0.5f, 1e-4f);
        float farthest = 0;
        for (size_t k = 0; k < 8; k++) {
            const UIQuad& rim = *glyphs[3 + k * 3 + i];
            EXPECT_NEAR(rim.color.r, 0.05f, 1e-4f);
            EXPECT_NEAR(rim.color.a, 0.8f * 0.5f, 1e-4f) << "the outline fades with the text";
            EXPECT_EQ(rim.uvMin, plain[i]->uvMin) << "the same glyph's ink";
            const Vec2 off = rim.Bounds().min - fills[i].min;
            EXPECT_NEAR(off.Magnitude(), 3.0f, 1e-3f) << "every copy lies the outline's width out";
            farthest = std::max(farthest, std::abs(off.x));
        }
        EXPECT_NEAR(farthest, 3.0f, 1e-3f);
        const UIQuad& fill = *glyphs[27 + i];
        EXPECT_FLOAT_EQ(fill.color.b, 0.9f);
        EXPECT_FLOAT_EQ(fill.color.a, 0.5f);
        EXPECT_EQ(fill.Bounds(), fills[i]) << "the text itself stays where it was";
    }

    // A see-through outline or a zero offset adds nothing.
    label->outlineColor.a = 0;
    label->shadowOffset = {0, 0};
    EXPECT_EQ(Glyphs(Build()).size(), 3u);
}

TEST_F(UIDrawListTextTest, LabelsAreShapedAgainOnlyWhenTheirTextOrLayoutChanges) {
    Object* canvas = MakeCanvas();
    UIText* label = Label(canvas, "Play", {270, 480}, {300, 100});
    Build();
    Build();
    EXPECT_EQ(builder.ShapeCount(), 1u);
    // Localisation writes the field directly.
    label->text = "Next level";
    // Ten characters, but the space has nothing to draw, so nine quads.
    EXPECT_EQ(Glyphs(Build()).size(), 9u);
    EXPECT_EQ(builder.ShapeCount(), 2u);
    // From here on the text stays the same. First the rectangle changes, then the language, and
    // each costs exactly one more shaping.
    label->GetComponent<UIRect>()->sizeDelta = {100, 100};
    Build();
    EXPECT_EQ(builder.ShapeCount(), 3u);
    Fonts::SetLanguage("de");
    Build();
    EXPECT_EQ(builder.ShapeCount(), 4u);
    // This destroys the whole object, so label must not be used after it.
    DestroyNow(&label->GetObject());
    Build();
    EXPECT_EQ(builder.CachedTexts(), 0u) << "a destroyed label's shaping is dropped";
}

TEST_F(UIDrawListTextTest, AnAtlasThatStartsAgainMidBuildIsBuiltAgainst) {
    GlyphAtlas small(128, 1);
    UIDrawListBuilder b(small);
    Object* canvas = MakeCanvas();
    UIText* label = Label(canvas, "ABCDEFGHIJKLM", {270, 480}, {540, 100});
    b.Build();
    // Read once the first text is in. The second text shares no letter with it, so no glyph
    // already in the atlas can be reused and all 13 need new room.
    unsigned before = small.Generation();
    label->text = "NOPQRSTUVWXYZ";
    UIDrawList list = b.Build();
    ASSERT_NE(small.Generation(), before) << "the second text should not fit beside the first";
    // When the atlas starts again, places handed out earlier no longer hold the same glyphs. The
    // finished list must therefore belong to the new generation, and the loop below checks that
    // each of its quads still lands on ink.
    EXPECT_EQ(list.atlasGeneration, small.Generation());
    std::vector<const UIQuad*> glyphs = Glyphs(list);
    ASSERT_EQ(glyphs.size(), 13u);
    for (const UIQuad* q : glyphs) {
        const GlyphAtlasPage& page = small.Pages().at(static_cast<size_t>(q->texture));
        int x = static_cast<int>(std::lround(q->uvMin.x * page.size));
        int y1 = static_cast<int>(std::lround(q->uvMin.y * page.size));
        int y0 = static_cast<int>(std::lround(q->uvMax.y * page.size));
        int x1 = static_cast<int>(std::lround(q->uvMax.x * page.size));
        int ink = 0;
        for (int y = y0; y < y1; y++)
            for (int xx = x; xx < x1; xx++) ink += page.At(xx, y) > 0;
        EXPECT_GT(ink, 0);
    }
}

TEST_F(UIDrawListTextTest, TextUnderAMaskTestsTheStencil) {
    Object* canvas = MakeCanvas();
    Object* window = Image("window", canvas, {270, 480}, {300, 100});
    window->AddComponent<Mask>();
    Label(window, "Go", {270, 480}, {300, 100});
    UIDrawList list = Build();
    std::vector<const UIQuad*> glyphs = Glyphs(list);
    ASSERT_EQ(glyphs.size(), 2u);
    for (const UIQuad* q : glyphs) {
        // Text gets the same stencil test as an image in its place would: one mask is open, so
        // reference 1 and Equal.
        EXPECT_EQ(q->stencilRef, 1);
        EXPECT_EQ(q->stencilCompare, StencilCompare::Equal);
    }
    EXPECT_EQ(list.commands.back().op, UIDrawOp::PopMask);
}

TEST_F(UIDrawListTest, TheEdgeFlashLiesOnTopAlongEveryEdgeAndFollowsItsLevel) {
    Object* canvas = MakeCanvas();
    Image("Hud", canvas);
    UIDrawList list = UIDrawListBuilder().Build();
    const size_t before = list.quads.size();
    AddEdgeFlash(list, 0, {400, 300});
    EXPECT_EQ(list.quads.size(), before) << "no flash, nothing added";

    AddEdgeFlash(list, 1, {400, 300});
    ASSERT_GT(list.quads.size(), before);
    // An inside-out area, so that the first quad sets all four sides.
    ScreenArea all{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    float strongest = 0;
    for (size_t i = before; i < list.quads.size(); i++) {
        ScreenArea b = list.quads[i].Bounds();
        all.min = {std::min(all.min.x, b.min.x), std::min(all.min.y, b.min.y)};
        all.max = {std::max(all.max.x, b.max.x), std::max(all.max.y, b.max.y)};
        strongest = std::max(strongest, list.quads[i].color.a);
        EXPECT_FALSE(b.Contains({200, 150})) << "the middle of the screen stays clear";
    }
    // Together the quads reach all four edges of the 400 by 300 screen, although none of them
    // contains its centre at 200, 150.
    EXPECT_EQ(all.min, Vec2(0, 0));
    EXPECT_EQ(all.max, Vec2(400, 300));
    EXPECT_GT(strongest, 0.2f);
    EXPECT_LT(strongest, 0.6f) << "a subtle flash, not a white-out";
    const UIDrawCommand& last = list.commands.back();
    EXPECT_EQ(last.first + last.count, static_cast<int>(list.quads.size()))
        << "drawn last, over the interface";

    UIDrawList half;
    // Half the level gives the same number of quads at half the opacity. In the fuller list the
    // flash begins at index before, so that quad is the partner of quads[0] here.
    AddEdgeFlash(half, 0.5f, {400, 300});
    ASSERT_EQ(half.quads.size(), list.quads.size() - before);
    EXPECT_NEAR(half.quads[0].color.a, list.quads[before].color.a / 2, 1e-5f);
}

}  // namespace
