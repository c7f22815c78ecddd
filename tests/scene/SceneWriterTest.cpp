/*
 * Saves built scenes with SceneWriter, loads the result again and checks that nothing was lost or
 * changed on the way. The first test starts from a scene text with many kinds of value, writes it
 * to disk, rebuilds it and compares both the written JSON and the object trees. The second starts
 * from objects made in code without ids and checks which of them are written and under what ids.
 * Since references are stored by id, much of the checking is about where they lead after a reload.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneWriter.h"
#include "tests/support/Probe.h"

using namespace Engine;
using TestSupport::Probe;

namespace {

// Every kind of value a scene holds: texts, numbers, booleans, enums, vectors, colours, Euler
// angles, references (to objects, to components, into a placed template, to a template),
// scene events, hidden and disabled parts, and a template placed inside a template.
constexpr const char* Scene = R"({"objects": [
    {"id": "ui", "name": "Canvas", "tag": "Interface", "layer": 5, "position": [1, 2, 3],
     "rotation": [10, 20, 30], "scale": [2, 2, 2],
     "components": [{"type": "UIRect", "anchorMin": [0.1, 0.2], "sizeDelta": [300, 40]},
                    {"type": "Text", "text": "Ready?", "color": "#ff8000c0", "alignment": 4, "fontSize": 31.5},
                    {"type": "Toggle", "isOn": true, "graphic": "@check",
                     "onValueChanged": [{"target": "@probe/Probe", "call": "Poke"}]}],
     "children": [{"id": "check", "name": "Check", "shown": false,
                   "components": [{"type": "Text", "text": "✓", "raycastTarget": false}]}]},
    {"id": "probe", "name": "Probe", "keep": true,
     "components": [{"type": "Probe", "label": "p", "value": 7, "other": "@stack.top",
                     "partner": "@stack.top.lid/Probe", "place": "@check"},
                    {"type": "Probe", "label": "off", "enabled": false, "other": "template:Crate"},
                    {"type": "Camera", "fieldOfView": 42, "orthographic": true}]},
    {"template": "Pallet", "id": "stack", "position": [4, 0, -2], "set": {"Probe": {"value": 3}}}
]})";

class SceneWriterTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        savedRoot = Assets::Root();
        Assets::SetRoot(VERDALITH_FIXTURE_DIR "/assets");
    }
    void TearDown() override {
        SceneData::ClearTemplates();
        Assets::SetRoot(savedRoot);
        WorldTest::TearDown();
    }
    // Builds an already parsed scene and puts it in play. The roots come back in the order of the
    // document's "objects" list, which the tests rely on when they index them.
    std::vector<Object*> Build(const Json& doc) {
        BuildResult r = SceneData::Build(doc, "scene.json");
        EXPECT_TRUE(r.ok) << r.error;
        for (Object* o : r.roots) world.Activate(o);
        return r.roots;
    }
    // Compares two trees node by node and recurses into the children. Values come from the type
    // registry, so a newly registered field is compared without a change here. References are
    // compared as the JSON that GetField returns, not as pointers, which lets two copies that live
    // side by side count as equal.
    static void ExpectSame(const Object& a, const Object& b) {
        SCOPED_TRACE(a.Id());
        EXPECT_EQ(a.Id(), b.Id());
        EXPECT_EQ(a.Name(), b.Name());
        EXPECT_EQ(a.Tag(), b.Tag());
        EXPECT_EQ(a.Layer(), b.Layer());
        EXPECT_EQ(a.Shown(), b.Shown());
        EXPECT_EQ(a.KeptAcrossLoads(), b.KeptAcrossLoads());
        EXPECT_EQ(a.GetTransform().LocalPosition(), b.GetTransform().LocalPosition());
        EXPECT_EQ(a.GetTransform().LocalEulerAngles(), b.GetTransform().LocalEulerAngles());
        EXPECT_EQ(a.GetTransform().LocalScale(), b.GetTransform().LocalScale());
        ASSERT_EQ(a.Components().size(), b.Components().size());
        for (size_t i = 0; i < a.Components().size(); i++) {
            const Component& ca = *a.Components()[i];
            const Component& cb = *b.Components()[i];
            // Both components are read through the fields of a's type below, so a mismatch has to
            // stop here. ASSERT leaves just this call; the comparison of sibling objects goes on.
            ASSERT_EQ(ca.Type(), cb.Type());
            EXPECT_EQ(ca.Enabled(), cb.Enabled());
            for (const FieldInfo& f : ca.Type()->fields)
                EXPECT_EQ(ca.Type()->GetField(ca, f.name), cb.Type()->GetField(cb, f.name)) << f.name;
        }
        ASSERT_EQ(a.Children().size(), b.Children().size());
        for (size_t i = 0; i < a.Children().size(); i++) ExpectSame(*a.Children()[i], *b.Children()[i]);
    }
    std::string savedRoot;
};

TEST_F(SceneWriterTest, ASavedSceneLoadsToTheSameObjects) {
    std::vector<Object*> first = Build(Json::parse(Scene));
    ASSERT_EQ(first.size(), 3u);
    // An edit through the registry's run-time set, as the inspector makes it.
    Component* probe = first[1]->Components()[0].get();
    // The live label now differs from the source text, so a writer that copied the old data would
    // be caught.
    ASSERT_EQ(probe->Type()->SetField(*probe, "label", "edited"), "");

    std::filesystem::path folder = std::filesystem::path(TestSupport::TestDataFolder()) / "writer";
    std::filesystem::create_directories(folder);
    std::string path = (folder / "Saved.json").string();
    std::string error;
    // Save does not create folders: with a path under "no/such" it returns false and names the
    // file in the error.
    EXPECT_FALSE(SceneWriter::Save(first, (folder / "no" / "such" / "Saved.json").string(), error));
    EXPECT_NE(error.find("Saved.json"), std::string::npos) << error;
    error.clear();
    // true takes in objects that are kept across loads. With false the Probe object, which has
    // "keep" set, would be left out of the file.
    ASSERT_TRUE(SceneWriter::Save(SceneWriter::SceneRoots(true), path, error)) << error;
    Json saved;
    ASSERT_TRUE(SceneData::ParseFile(path, saved, error)) << error;
    // Written expanded: the placement is a plain entry, its inner ids as the loader made them.
    EXPECT_FALSE(saved["objects"][2].contains("template"));
    EXPECT_EQ(saved["objects"][2]["children"][0]["id"], "stack.top");

    for (Object* o : first) world.DestroyNow(o);
    std::vector<Object*> second = Build(saved);
    ASSERT_EQ(second.size(), first.size());
    // The first objects are gone, so equal references can only point into the second set.
    auto* p = second[1]->GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->label, "edited");
    ASSERT_TRUE(p->other.Alive());
    EXPECT_EQ(p->other.Get(), second[2]->Children()[0]);
    ASSERT_TRUE(p->partner.Alive());
    EXPECT_EQ(p->partner->GetObject().Id(), "stack.top.lid");
    EXPECT_EQ(&p->place->GetObject(), second[0]->Children()[0]);
    // The object carries two Probes and GetComponent returns the first, so the second is reached
    // by its index and cast.
    auto* off = dynamic_cast<Probe*>(second[1]->Components()[1].get());
    ASSERT_TRUE(off && off->other.Alive());
    EXPECT_TRUE(off->other->IsPrototype());

    // Rebuilding the saved scene and writing it again gives the same file: nothing drifts.
    EXPECT_EQ(SceneWriter::Write(second), saved);

    // And the same objects, field by field, as the ones saved.
    for (Object* o : second) world.DestroyNow(o);
    // Built from the original text with the same edit made by hand, to stand against the tree from
    // the saved file. One has the Pallet as a placement and the other as plain entries, yet both
    // must give the same objects.
    std::vector<Object*> third = Build(Json::parse(Scene));
    third[1]->GetComponent<Probe>()->label = "edited";
    std::vector<Object*> fourth = Build(saved);
    for (size_t i = 0; i < third.size(); i++) ExpectSame(*third[i], *fourth[i]);
}

TEST_F(SceneWriterTest, FreshIdsForObjectsWithoutOneAndTheToolsOwnLeftOut) {
    Object* a = world.CreateObject("Box");
    Object* b = world.CreateObject("Box");
    auto* pa = a->AddComponent<Probe>();
    pa->other.Reset(b);
    // Of the four roots two must not be written: the editor-only tag shuts out this one, and
    // SceneRoots(false) leaves out the kept one.
    world.CreateObject("Overlay")->SetTag(SceneWriter::EditorOnlyTag);
    world.CreateObject("Kept")->KeepAcrossLoads();

    Json doc = SceneWriter::Write(SceneWriter::SceneRoots(false));
    ASSERT_EQ(doc["objects"].size(), 2u) << doc.dump(2);
    std::string idA = doc["objects"][0]["id"], idB = doc["objects"][1]["id"];
    // Both objects have the same name and no id, so the writer has to make ids that do not
    // collide, and the reference from a to b must use the one made for b.
    EXPECT_NE(idA, idB);
    EXPECT_EQ(doc["objects"][0]["components"][0]["other"], "@" + idB);

    for (Object* o : world.RootObjects()) world.DestroyNow(o);
    std::vector<Object*> built = Build(doc);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0]->GetComponent<Probe>()->other.Get(), built[1]);
}

}  // namespace
