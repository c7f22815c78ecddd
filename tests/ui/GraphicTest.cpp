/*
 * Checks what a graphic hands to the renderer: its colour after the opacity groups above it, and
 * its material after masks, subclasses and per-object settings. Each test builds a small tree
 * under a canvas, changes components on it and asks again, so results must follow the current tree
 * without a frame in between. The last test covers text, which can be written through the type
 * registry as well as by a direct call.
 */
#include <gtest/gtest.h>

#include "engine/ui/Graphic.h"
#include "engine/ui/UIText.h"
#include "tests/ui/UITestSupport.h"

using namespace Engine;
using UITestSupport::UITest;

namespace {

class GraphicTest : public UITest {};

TEST_F(GraphicTest, GroupAlphasMultiplyDownTheTree) {
    Object* canvas = MakeCanvas();
    Object* panel = Box("panel", canvas, {100, 100}, {100, 100});
    Object* icon = Box("icon", panel, {100, 100}, {10, 10});
    auto* image = icon->GetComponent<UIImage>();
    image->color = {1, 0, 0, 0.8f};
    canvas->AddComponent<OpacityGroup>()->alpha = 0.5f;
    auto* inner = panel->AddComponent<OpacityGroup>();
    inner->alpha = 0.5f;
    // The image's 0.8 times 0.5 from the panel and 0.5 from the canvas gives 0.2. Only alpha is
    // scaled; red stays 1.
    EXPECT_FLOAT_EQ(image->DrawColor().a, 0.2f);
    EXPECT_FLOAT_EQ(image->DrawColor().r, 1.0f);
    inner->SetEnabled(false);
    // A disabled group drops out of the product: 0.8 times 0.5 is 0.4.
    EXPECT_FLOAT_EQ(image->DrawColor().a, 0.4f);
    inner->SetEnabled(true);
    inner->SetAlpha(3);  // kept in 0..1
    EXPECT_FLOAT_EQ(inner->Alpha(), 1.0f);
    // The effective alpha covers the groups only, 0.5 times 1, and leaves out the image's own 0.8.
    EXPECT_FLOAT_EQ(OpacityGroup::EffectiveAlpha(*icon), 0.5f);
}

// Drawn everywhere except inside its mask: the base material with the comparison flipped.
class InvertedImage : public UIImage {
public:
    UIMaterial MaterialForRendering() const override {
        // Starts from the base result so that the stencil reference worked out from the masks is
        // kept and only the comparison changes.
        UIMaterial m = UIImage::MaterialForRendering();
        m.ints["_StencilComp"] = static_cast<int>(StencilCompare::NotEqual);
        return m;
    }
};

TEST_F(GraphicTest, MaterialTestsTheStencilUnderMasksAndSubclassesMayChangeIt) {
    Object* canvas = MakeCanvas();
    Object* plain = Box("plain", canvas, {100, 100}, {10, 10});
    Object* outer = Box("outer", canvas, {300, 300}, {200, 200});
    outer->AddComponent<Mask>();
    Object* inner = Box("inner", outer, {300, 300}, {100, 100});
    inner->AddComponent<Mask>();
    Object* deep = Box("deep", inner, {300, 300}, {50, 50}, false);
    const Graphic* overlay = deep->AddComponent<InvertedImage>();

    UIMaterial m = plain->GetComponent<Graphic>()->MaterialForRendering();
    EXPECT_EQ(m.name, UIMaterial::DefaultName);
    EXPECT_EQ(m.Int("_StencilComp"), static_cast<int>(StencilCompare::Always));

    m = inner->GetComponent<Graphic>()->MaterialForRendering();
    // The reference counts the masks above a graphic. This one carries a mask itself but is tested
    // against its parent's alone, hence 1; the graphic inside both gets 2.
    EXPECT_EQ(m.Int("_Stencil"), 1);
    EXPECT_EQ(m.Int("_StencilComp"), 3);

    m = overlay->MaterialForRendering();
    EXPECT_EQ(m.Int("_Stencil"), 2);
    EXPECT_EQ(m.Int("_StencilComp"), 6);

    inner->GetComponent<Mask>()->SetEnabled(false);
    // A disabled mask no longer counts, so the depth falls from 2 to 1.
    EXPECT_EQ(overlay->MaterialForRendering().Int("_Stencil"), 1);
}

TEST_F(GraphicTest, MaterialOverrideAndCodePropertiesWin) {
    Object* canvas = MakeCanvas();
    auto* label = Box("label", canvas, {100, 100}, {10, 10}, false)->AddComponent<UIText>();
    label->material = "UI/Outline";
    // Entries set in code are applied over the computed ones, so this 1 replaces the comparison
    // the graphic would choose.
    label->materialInts["_StencilComp"] = 1;
    label->materialColors["_OutlineColor"] = Color::Black();
    UIMaterial m = label->MaterialForRendering();
    EXPECT_EQ(m.name, "UI/Outline");
    EXPECT_EQ(m.Int("_StencilComp"), 1);
    EXPECT_EQ(m.colors.at("_OutlineColor"), Color::Black());
    EXPECT_EQ(m.Int("_Missing", -7), -7);
}

TEST_F(GraphicTest, TextIsSetThroughItsRegisteredField) {
    Object* canvas = MakeCanvas();
    auto* label = Box("label", canvas, {100, 100}, {10, 10}, false)->AddComponent<UIText>();
    // Localisation writes "text" through the registry, not through SetText.
    const TypeInfo* type = label->Type();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->name, "Text");
    EXPECT_EQ(type->SetField(*label, "text", Json("Hello")), "");
    EXPECT_EQ(label->Text(), "Hello");
    label->SetText("Bye");
    // Reading through the registry after SetText shows that both routes share one value.
    EXPECT_EQ(type->GetField(*label, "text"), Json("Bye"));
    EXPECT_EQ(type->SetField(*label, "alignment", Json("UpperRight")), "");
    EXPECT_EQ(label->alignment, TextAlignment::UpperRight);
}

}  // namespace
