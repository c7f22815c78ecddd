/*
 * Checks that ImageMaskInverted draws where a plain image under the same mask is hidden, and the
 * other way round. No renderer is involved: the helpers work out the stencil depth at a point from
 * the masks above an element, then apply the comparison and reference taken from its material. The
 * fixture puts one inverted and one plain image under a round mask so both can be tested at the
 * same points. The remaining tests cover nested masks, the material properties that must survive,
 * and creation from scene data.
 */
#include "src/feedback/ImageMaskInverted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/SceneData.h"
#include "tests/ui/UITestSupport.h"

using Engine::Graphic;
using Engine::Mask;
using Engine::Object;
using Engine::UIImage;
using Engine::UIMaterial;
using Engine::Vec2;
using Verdalith::ImageMaskInverted;

namespace {

// The stencil buffer as a renderer fills it: each mask, outermost first, writes its depth where its
// shape covers what the masks above it left open. An element is drawn where its own shape covers
// and `reference <comparison> buffer` holds, comparisons numbered 1 never .. 8 always.
int StencilAt(const Object& element, Vec2 p) {
    // The walk starts at the parent, so a mask on the element itself does not count. It goes
    // upwards, and inserting at the front leaves the outermost mask first.
    std::vector<const Mask*> masks;
    for (const Object* o = element.Parent(); o; o = o->Parent())
        for (const Mask* m : o->GetComponents<Mask>())
            if (m->Active()) masks.insert(masks.begin(), m);
    int depth = 0;
    for (const Mask* m : masks) {
        // A mask writes nothing where an outer one does not cover, so counting stops at the first
        // miss. Inside the outer mask but outside the inner one, the depth is 1.
        if (!m->Contains(p)) break;
        depth++;
    }
    return depth;
}

bool Passes(int comparison, int reference, int buffer) {
    switch (comparison) {
        case 1:
            return false;
        case 2:
            return reference < buffer;
        case 3:
            return reference == buffer;
        case 4:
            return reference <= buffer;
        case 5:
            return reference > buffer;
        case 6:
            return reference != buffer;
        case 7:
            return reference >= buffer;
        case 8:
            return true;
    }
    // Reached for a number outside 1 to 8, including the -1 that Drawn passes when the material
    // has no comparison.
    ADD_FAILURE() << "no such comparison: " << comparison;
    return false;
}

// Both conditions are needed: the stencil alone would also pass at points the element's own shape
// does not cover.
bool Drawn(const Graphic& g, Vec2 p) {
    UIMaterial m = g.MaterialForRendering();
    return g.ShapeContains(p) &&
           Passes(m.Int("_StencilComp", -1), m.Int("_Stencil"), StencilAt(g.GetObject(), p));
}

class ImageMaskInvertedTest : public UITestSupport::UITest {
protected:
    // A round mask of 200 pixels centred on (300, 300), with a full-screen image of each kind under it.
    void SetUp() override {
        // The base fixture has to be set up before objects are created in its world.
        UITest::SetUp();
        Object* canvas = MakeCanvas();
        mask = Box("hole", canvas, {300, 300}, {200, 200});
        mask->GetComponent<UIImage>()->shape = Engine::ImageShape::Circle;
        mask->AddComponent<Mask>();
        // Centred on (270, 480) with size 540 by 960, it spans 0 to 540 and 0 to 960, so it covers
        // every test point and the stencil alone decides.
        overlay = Box("overlay", mask, {270, 480}, {540, 960}, false)->AddComponent<ImageMaskInverted>();
        plain = Box("plain", mask, {270, 480}, {540, 960})->GetComponent<UIImage>();
    }
    Object* mask = nullptr;
    ImageMaskInverted* overlay = nullptr;
    UIImage* plain = nullptr;
};

TEST_F(ImageMaskInvertedTest, UnderAMaskItShowsOutsideTheShapeAndHidesInside) {
    // The circle has radius 100. (380, 300) lies 80 from the centre, so inside. (215, 215) is 85
    // away on both axes, about 120 in all: outside the circle, yet inside its bounding square.
    struct Case {
        const char* what;
        Vec2 point;
        bool inverted;
    } cases[] = {
        {"the mask's centre", {300, 300}, false},
        {"just inside the circle", {380, 300}, false},
        {"the rectangle's corner, outside the circle", {215, 215}, true},
        {"far from the mask", {50, 900}, true},
        {"the screen's corner", {1, 1}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Drawn(*overlay, c.point), c.inverted) << c.what;
        EXPECT_EQ(Drawn(*plain, c.point), !c.inverted) << c.what << ": a plain image is the opposite";
    }
}

TEST_F(ImageMaskInvertedTest, UnderNestedMasksOnlyTheInnermostShapeStaysOpen) {
    // The inner square spans 270 to 330, so (360, 300) is outside it but only 60 from the circle's
    // centre.
    Object* inner = Box("inner", mask, {300, 300}, {60, 60});
    inner->AddComponent<Mask>();
    auto* deep = Box("deep", inner, {270, 480}, {540, 960}, false)->AddComponent<ImageMaskInverted>();
    EXPECT_EQ(deep->MaterialForRendering().Int("_Stencil"), 2);
    EXPECT_FALSE(Drawn(*deep, {300, 300}));
    // The buffer holds 1 here and the reference is 2, so "not equal" passes. At (300, 300) both
    // are 2 and the image is hidden.
    EXPECT_TRUE(Drawn(*deep, {360, 300})) << "inside the outer mask only";
    // A disabled mask drops out of both the buffer and the reference, so at (360, 300) both are 1.
    inner->GetComponent<Mask>()->SetEnabled(false);
    EXPECT_FALSE(Drawn(*deep, {360, 300})) << "with the inner mask off, the outer one is the hole";
}

// Only the comparison changes: the reference, the designer's material and its properties stay.
TEST_F(ImageMaskInvertedTest, OnlyTheComparisonChanges) {
    overlay->material = "UI/Overlay";
    overlay->materialInts["_StencilReadMask"] = 3;
    overlay->materialInts["_StencilComp"] = 8;  // the override wins over data, too
    overlay->materialColors["_Tint"] = {0.1f, 0.2f, 0.3f, 0.5f};
    // The qualified call skips the override and gives the plain image's material to compare with.
    UIMaterial base = overlay->UIImage::MaterialForRendering();
    UIMaterial inverted = overlay->MaterialForRendering();
    EXPECT_EQ(inverted.Int("_StencilComp"), 6);
    EXPECT_EQ(inverted.name, "UI/Overlay");
    EXPECT_EQ(inverted.colors, base.colors);
    // With the comparison taken out of both, the remaining integers must match exactly.
    base.ints.erase("_StencilComp");
    inverted.ints.erase("_StencilComp");
    EXPECT_EQ(inverted.ints, base.ints);
    EXPECT_EQ(inverted.Int("_Stencil"), 1);
    EXPECT_EQ(inverted.Int("_StencilReadMask"), 3);
}

TEST_F(ImageMaskInvertedTest, ScenesPlaceItWithThePlainImagesFields) {
    // This drops the fixture's objects, so the search below can only find the component from the
    // scene. The fixture's pointers must not be used after it.
    world.Reset();
    Engine::Json doc;
    std::string error;
    ASSERT_TRUE(Engine::SceneData::Parse(R"({"objects": [{"id": "canvas",
        "components": [{"type": "Canvas"}, {"type": "UIRect"}],
        "children": [{"id": "hole",
            "components": [{"type": "UIRect", "sizeDelta": [100, 100]}, {"type": "Image"}, {"type": "Mask"}],
            "children": [{"id": "dim", "components": [
                {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1]},
                {"type": "ImageMaskInverted", "shape": "rounded", "cornerRadius": 8,
                 "color": [0, 0, 0, 0.6], "raycastTarget": false}]}]}]}]})",
                                         "overlay.json", doc, error))
        << error;
    Engine::BuildResult built = Engine::SceneData::Build(doc, "overlay.json");
    ASSERT_TRUE(built.ok) << built.error;
    for (Object* o : built.roots) world.Activate(o);

    auto* dim = world.FindComponent<ImageMaskInverted>();
    ASSERT_NE(dim, nullptr);
    ASSERT_NE(dim->Type(), nullptr);
    EXPECT_EQ(dim->Type()->name, "ImageMaskInverted");
    EXPECT_EQ(dim->shape, Engine::ImageShape::Rounded);
    EXPECT_FLOAT_EQ(dim->cornerRadius, 8);
    EXPECT_FLOAT_EQ(dim->color.a, 0.6f);
    EXPECT_FALSE(dim->raycastTarget);
    EXPECT_EQ(dim->MaterialForRendering().Int("_StencilComp"), 6);
}

}  // namespace
