/*
 * Exercises a material's named properties: reading, copying, turning into JSON and back, and
 * loading by asset path. The plain tests work on materials built in memory or on JSON given
 * inline. The fixture further down points the global asset root at a temporary directory and
 * empties the loaded materials before and after its test, since both are state shared with other
 * tests in the process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/render/Material.h"
#include "tests/support/Probe.h"

using namespace Engine;

namespace {

// Sets one property of each of the five kinds, so a copy or a JSON round trip that loses a whole
// kind shows up in the comparisons below.
Material Stencilled() {
    Material m("Masked", "UI/Default");
    m.SetInt("_StencilComp", 8);
    m.SetColor("_Color", {0.2f, 0.4f, 0.6f, 1});
    m.SetFloat("_Cutoff", 0.5f);
    m.SetVector("_Wind", {1, 0, 0, 2});
    m.SetTexture("_MainTex", "Textures/ui");
    return m;
}

TEST(Material, CopyIsAMaterialOfItsOwn) {
    Material base = Stencilled();
    std::shared_ptr<Material> copy = base.Copy();
    EXPECT_EQ(*copy, base);
    copy->SetInt("_StencilComp", 6);
    copy->SetColor("_Color", Color::White());
    EXPECT_EQ(base.GetInt("_StencilComp"), 8);
    EXPECT_EQ(base.GetColor("_Color"), Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(copy->GetInt("_StencilComp"), 6);
    EXPECT_EQ(copy->GetFloat("_Cutoff"), 0.5f) << "the rest comes along";
    EXPECT_EQ(copy->GetTexture("_MainTex"), "Textures/ui");
}

TEST(Material, UnsetPropertiesReadAsEmpty) {
    Material m;
    EXPECT_FALSE(m.HasColor("_Color"));
    // An unset colour reads as transparent black, the same as one set to zeros; HasColor is what
    // tells the two apart.
    EXPECT_EQ(m.GetColor("_Color"), Color(0, 0, 0, 0));
    EXPECT_EQ(m.GetInt("_StencilComp"), 0);
    EXPECT_EQ(m.GetFloat("_Cutoff"), 0.0f);
    EXPECT_EQ(m.GetVector("_Wind"), Vec4());
    EXPECT_EQ(m.GetTexture("_MainTex"), "");
    // Each kind has its own names: an int does not answer for a colour.
    m.SetInt("_Color", 3);
    EXPECT_FALSE(m.HasColor("_Color"));
}

TEST(Material, JsonFormRoundTrips) {
    Material m = Stencilled();
    std::string error;
    auto back = Material::FromJson(m.ToJson(), "m.json", error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(*back, m);
}

TEST(Material, BadJsonNamesTheGroupAndProperty) {
    struct Bad {
        const char* json;
        const char* fragment;
    };
    const Bad cases[] = {
        {R"({"colors": {"_Color": "red"}})", "\"colors\" property '_Color'"},
        {R"({"ints": {"_StencilComp": 6.5}})", "\"ints\" property '_StencilComp': expected a whole number"},
        {R"({"floats": {"_Cutoff": true}})", "\"floats\" property '_Cutoff'"},
        {R"({"vectors": {"_Wind": [1, 2]}})", "\"vectors\" property '_Wind'"},
        {R"({"textures": {"_MainTex": 3}})", "expected a texture asset path"},
        {R"({"colors": [1, 0, 0]})", "\"colors\" must be an object"},
        {R"({"colour": {}})", "unknown field 'colour'"},
        {R"({"name": 4})", "\"name\" must be a text"},
        {R"([1])", "expected an object"},
    };
    for (const Bad& b : cases) {
        std::string error;
        // Each text is valid JSON with the wrong shape, so parsing succeeds and the refusal has to
        // come from FromJson, as a null result plus a message.
        EXPECT_EQ(Material::FromJson(Json::parse(b.json), "bad.json", error), nullptr) << b.json;
        EXPECT_NE(error.find(b.fragment), std::string::npos) << b.json << " -> " << error;
        // Searching backwards from position 0 can only match at the very start, so this demands
        // that the message begin with the source name.
        EXPECT_EQ(error.rfind("bad.json: ", 0), 0u) << error;
    }
}

class MaterialAssets : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        savedRoot = Assets::Root();
        // The process id keeps test programs running side by side out of each other's directories.
        root = std::filesystem::temp_directory_path() / ("verdalith-materials-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Materials");
        Assets::SetRoot(root.string());
        // Materials loaded earlier in the process would otherwise still answer for their paths
        // under the new root.
        Materials::Clear();
    }
    void TearDown() override {
        Materials::Clear();
        Assets::SetRoot(savedRoot);
        std::filesystem::remove_all(root);
        WorldTest::TearDown();
    }
    std::filesystem::path root;
    std::string savedRoot;
};

TEST_F(MaterialAssets, LoadedOnceAndSharedAndCopiesAreNotTheAsset) {
    ASSERT_TRUE(Files::WriteText((root / "Materials/Grass.json").string(),
                                 R"({"colors": {"_Color": "#33cc33"}, "ints": {"_StencilComp": 8}})"));
    auto a = Materials::Load("Materials/Grass");
    auto b = Materials::Load("Materials/Grass");
    ASSERT_NE(a, nullptr);
    // Comparing shared pointers compares addresses, so this asks for the same object, not merely
    // equal contents.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->name, "Grass");
    // Hex 33 is 51 and 51/255 = 0.2; cc is 204 and 204/255 = 0.8. With no alpha digits given,
    // alpha is 1.
    EXPECT_EQ(a->GetColor("_Color"), Color(0.2f, 0.8f, 0.2f, 1));
    EXPECT_EQ(ValueTraits<std::shared_ptr<Material>>::Write(a), "Materials/Grass");

    // A copy carries its own values into data, not the path of the asset it came from.
    auto copy = a->Copy();
    copy->SetInt("_StencilComp", 6);
    Json written = ValueTraits<std::shared_ptr<Material>>::Write(copy);
    ASSERT_TRUE(written.is_object()) << written.dump();
    EXPECT_EQ(written["ints"]["_StencilComp"], 6);

    std::string error;
    EXPECT_EQ(Materials::Load("Materials/Missing", error), nullptr);
    EXPECT_NE(error.find("no material asset 'Materials/Missing'"), std::string::npos) << error;
}

}  // namespace
