/*
 * Checks the inspector against a small live scene built from JSON: a root object with four
 * components and a hidden child that one of them refers to. The tests edit fields by name and read
 * them back from the typed components, draw the window in ImGui without a graphics backend, and
 * save the scene and parse the file again. The scene is built anew for each test, so edits in one
 * do not reach another.
 */
#include "engine/desktop/Inspector.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>

#include "engine/scene/SceneData.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "tests/support/Probe.h"

using namespace Engine;
using TestSupport::Probe;

namespace {

class InspectorTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Component order matters: Toggle is fourth, so the save test finds it at index 3. Its
        // graphic names the child by id as "@b", the same form SetField takes for a reference.
        BuildResult r = SceneData::Build(Json::parse(R"({"objects": [
            {"id": "a", "name": "A", "components": [
                {"type": "Probe", "label": "a"}, {"type": "UIRect"}, {"type": "Text", "text": "hi"},
                {"type": "Toggle", "graphic": "@b"}],
             "children": [{"id": "b", "name": "B", "shown": false, "components": [{"type": "Text"}]}]}]})"),
                                         "inspected.json");
        ASSERT_TRUE(r.ok) << r.error;
        a = r.roots.front();
        world.Activate(a);
        b = a->Children().front();
    }
    Object* a = nullptr;
    Object* b = nullptr;
};

// The edits the window makes, each through the registry by name; a refused value leaves the
// field as it was and says why.
TEST_F(InspectorTest, EditsFieldsByNameThroughTheRegistry) {
    auto* probe = a->GetComponent<Probe>();
    auto* rect = a->GetComponent<UIRect>();
    auto* text = a->GetComponent<UIText>();
    auto* toggle = a->GetComponent<Toggle>();
    EXPECT_EQ(Inspector::SetField(*probe, "label", "edited"), "");
    EXPECT_EQ(Inspector::SetField(*probe, "value", 12), "");
    EXPECT_EQ(Inspector::SetField(*probe, "other", "@b"), "");
    EXPECT_EQ(Inspector::SetField(*rect, "sizeDelta", Json::array({120, 30})), "");
    EXPECT_EQ(Inspector::SetField(*text, "color", Json::array({1, 0.5, 0, 1})), "");
    EXPECT_EQ(Inspector::SetField(*text, "alignment", 0), "");
    EXPECT_EQ(Inspector::SetField(*toggle, "isOn", false), "");
    EXPECT_EQ(probe->label, "edited");
    EXPECT_EQ(probe->value, 12);
    EXPECT_EQ(probe->other.Get(), b);
    EXPECT_EQ(rect->sizeDelta, Vec2(120, 30));
    EXPECT_EQ(text->color, Color(1, 0.5f, 0, 1));
    EXPECT_FALSE(toggle->isOn);

    // Three kinds of refusal: a wrong type, a reference to an id the scene lacks, and an unknown
    // field name. The checks after them expect 12 and b, the values left by the accepted edits
    // above.
    EXPECT_NE(Inspector::SetField(*probe, "value", "many").find("expected a number"), std::string::npos);
    EXPECT_NE(Inspector::SetField(*probe, "other", "@nobody").find("nobody"), std::string::npos);
    EXPECT_NE(Inspector::SetField(*probe, "colour", 1).find("no field 'colour' on Probe"), std::string::npos);
    EXPECT_EQ(probe->value, 12);
    EXPECT_EQ(probe->other.Get(), b);
}

TEST_F(InspectorTest, DrawsTheTreeAndEveryKindOfFieldInAnImGuiFrame) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // With no backend to do it, this call builds the font atlas that ImGui needs before NewFrame;
    // the pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    Inspector inspector;
    inspector.Select(a);
    for (int frame = 0; frame < 3; frame++) {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        inspector.Draw();
        ImGui::Render();
    }
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
    ImGui::DestroyContext();
    // The window draws what it shows without changing it.
    EXPECT_EQ(a->GetComponent<Probe>()->label, "a");
    EXPECT_FALSE(b->Shown());
}

TEST_F(InspectorTest, SavesTheSceneOrSaysWhyNot) {
    std::filesystem::path folder = std::filesystem::path(TestSupport::TestDataFolder()) / "inspector";
    std::filesystem::create_directories(folder);
    Inspector inspector;
    ASSERT_TRUE(inspector.SaveScene((folder / "Saved.json").string())) << inspector.Status();
    Json saved;
    std::string error;
    ASSERT_TRUE(SceneData::ParseFile((folder / "Saved.json").string(), saved, error)) << error;
    // The reference is saved as its "@b" string, not as a copy of the child.
    EXPECT_EQ(saved["objects"][0]["components"][3]["graphic"], std::string("@b"));
    // The "missing" folder is never created, so this save has nowhere to write and must fail with
    // a status.
    EXPECT_FALSE(inspector.SaveScene((folder / "missing" / "Saved.json").string()));
    EXPECT_NE(inspector.Status().find("not saved"), std::string::npos) << inspector.Status();
}

}  // namespace
