/*
 * Feeds scenes written as JSON text to the loader and checks the objects that come out, or the
 * error that refuses them. Text goes through Parse and then Build, which makes dormant objects;
 * activating the roots puts them in play and runs their hooks, which Probe writes to a shared log.
 * The later tests clone trees, fire scene events, set fields by name and load whole scenes by
 * index through SceneManager. The asset root is shared state, which the fixture points at the test
 * assets and puts back afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneEvent.h"
#include "engine/scene/SceneManager.h"
#include "tests/support/Probe.h"

using namespace Engine;
using TestSupport::Probe;
using TestSupport::ProbeLog;

namespace {

// Holds a scene event that data can fill in, so that a test can fire it from code and watch what
// the bound targets do.
class Wiring : public Engine::Component {
public:
    SceneEvent onPoke;
    void Fire() { onPoke.Invoke(); }
};
// Registering at static initialisation makes the type known before the tests run. The string is
// the name that "type" looks up in the data, Field lets "onPoke" be filled from JSON, and Op makes
// Fire callable by name.
static Registration<Wiring> wiringType("Wiring", [](auto& t) {
    t.Field("onPoke", &Wiring::onPoke);
    t.Op("Fire", &Wiring::Fire);
});

// `open` n times, then `close` n times, inside a scene: {"objects": [{open...{}...close}]}.
std::string Nested(const std::string& open, int n, const std::string& close) {
    std::string text;
    for (int i = 0; i < n; i++) text += open;
    text += open.back() == '[' ? "{}" : "";
    for (int i = 0; i < n; i++) text += close;
    // A bare "[" gives just the nested lists, for use as a field's value inside another text; any
    // other opening is wrapped as a whole scene. Nested("[", 2, "]") gives [[{}]].
    return open == "[" ? text : R"({"objects": [)" + text + "]}";
}

// n flat entries, each the child of the one before through "parent".
std::string ParentChain(int n) {
    std::string text = R"({"objects": [{"id": "o0"})";
    // ParentChain(3) gives o0, o1 with parent @o0 and o2 with parent @o1. The text stays flat
    // however long the chain is, so the parser's nesting limit is not reached and the builder has
    // to measure the depth itself.
    for (int i = 1; i < n; i++)
        text += R"(, {"id": "o)" + std::to_string(i) + R"(", "parent": "@o)" + std::to_string(i - 1) + "\"}";
    return text + "]}";
}

class SceneDataTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        savedRoot = Assets::Root();
        Assets::SetRoot(VERDALITH_FIXTURE_DIR "/assets");
    }
    void TearDown() override {
        // Prototypes stay alive across scene changes, so they are dropped here by hand, before the
        // world is torn down.
        SceneData::ClearTemplates();
        Assets::SetRoot(savedRoot);
        WorldTest::TearDown();
    }
    BuildResult BuildText(const std::string& text) {
        Json doc;
        std::string error;
        // A parse error is put into a BuildResult of its own, so callers check one kind of result
        // whichever stage refused the text. ok keeps its default, which the error table expects to
        // be false.
        if (!SceneData::Parse(text, "test.json", doc, error)) {
            BuildResult r;
            r.error = error;
            return r;
        }
        return SceneData::Build(doc, "test.json");
    }
    // Builds the text, puts all its roots in play and returns the first. EXPECT is used because
    // ASSERT needs a function returning void; on failure the roots are empty and the caller gets
    // null, so callers that use the result check it first.
    Object* ActivateText(const std::string& text) {
        BuildResult r = BuildText(text);
        EXPECT_TRUE(r.ok) << r.error;
        for (Object* o : r.roots) world.Activate(o);
        return r.roots.empty() ? nullptr : r.roots.front();
    }
    std::string savedRoot;
};

TEST_F(SceneDataTest, BuildsObjectsValuesAndReferences) {
    // References are written as "@id" for an object or "@id/Type" for a component. Object a names
    // b before b's entry is reached, so references can be resolved only once the objects they name
    // exist.
    Object* a = ActivateText(R"({"objects": [
        {"id": "a", "name": "A", "tag": "Player", "layer": "Ground", "position": [1, 2, 3], "rotation": [0, 90, 0],
         "components": [{"type": "Probe", "label": "a", "value": 4, "other": "@b", "partner": "@b/Probe", "place": "@c"}],
         "children": [{"id": "c", "name": "C", "shown": false}]},
        {"id": "b", "name": "B", "components": [{"type": "Probe", "label": "b", "enabled": false}]}
    ]})");
    ASSERT_NE(a, nullptr);
    auto* p = a->GetComponent<Probe>();
    EXPECT_EQ(a->Name(), "A");
    EXPECT_EQ(a->Tag(), "Player");
    EXPECT_EQ(World::LayerToName(a->Layer()), "Ground");
    EXPECT_EQ(a->GetTransform().Position(), Vec3(1, 2, 3));
    EXPECT_EQ(a->GetTransform().LocalEulerAngles(), Vec3(0, 90, 0));
    EXPECT_EQ(p->value, 4);
    ASSERT_TRUE(p->other.Alive());
    EXPECT_EQ(p->other->Name(), "B");
    EXPECT_EQ(p->partner.Get(), p->other->GetComponent<Probe>());
    EXPECT_FALSE(p->partner->Enabled());
    ASSERT_TRUE(p->place.Alive());
    EXPECT_EQ(p->place->GetObject().Name(), "C");
    EXPECT_FALSE(p->place->GetObject().Shown());
    EXPECT_EQ(p->place->GetObject().Parent(), a);
    // Built dormant: hooks ran only on activation, and the disabled one was created only.
    EXPECT_EQ(ProbeLog(), (std::vector<std::string>{"a:create", "a:enabled", "b:create"}));
}

TEST_F(SceneDataTest, ErrorsRefuseTheWholeSceneAndNameThePlace) {
    // Positions in the messages count from 1: in "test.json:2:10" the tenth character of the
    // second line is the brace that stands where a value should be.
    struct Case {
        const char* name;
        // Several numbers sit just past a type's range. 4294967296 is 2 to the 32nd, which cut to
        // 32 bits would become 0, a valid layer and a valid value, so the range has to be checked
        // before the conversion.
        std::string text;
        // A fragment searched for in the message, so an entry can pin the place, the reason or
        // both. The column 896 can be worked out: the scene's own object and list take 2 levels
        // and 13 characters, and a child adds 2 levels and 14 characters. After 63 children the
        // depth is 128, so the next brace, at 13 + 63 * 14 + 1 = 896, is the first one refused.
        std::string expected;
    } cases[] = {
        {"unknown type", R"({"objects": [{"id": "x", "components": [{"type": "Nope"}]}]})",
         "test.json: object 'x': unknown component type 'Nope'"},
        {"unknown field", R"({"objects": [{"id": "x", "components": [{"type": "Probe", "colour": 1}]}]})",
         "test.json: object 'x', component Probe: unknown field 'colour'"},
        {"wrong value type",
         R"({"objects": [{"id": "x", "components": [{"type": "Probe", "value": "seven"}]}]})",
         "test.json: object 'x', component Probe, field 'value': expected a number"},
        {"fraction for a whole number",
         R"({"objects": [{"id": "x", "components": [{"type": "Probe", "value": 1.5}]}]})",
         "field 'value': expected a whole number"},
        {"dangling reference",
         R"({"objects": [{"id": "x", "components": [{"type": "Probe", "other": "@ghost"}]}]})",
         "test.json: object 'x', component Probe, field 'other': dangling reference \"@ghost\""},
        {"missing component",
         R"({"objects": [{"id": "x", "components": [{"type": "Probe", "partner": "@y/Probe"}]},
                                              {"id": "y"}]})",
         "field 'partner': object 'y' has no component Probe"},
        {"reference without @",
         R"({"objects": [{"id": "x", "components": [{"type": "Probe", "other": "y"}]}]})",
         "field 'other': expected a reference"},
        {"duplicate id", R"({"objects": [{"id": "x"}, {"id": "x"}]})", "object 'x': the id is used twice"},
        {"unknown object key", R"({"objects": [{"id": "x", "positon": [0, 0, 0]}]})",
         "object 'x': unknown key 'positon'"},
        {"bad vector", R"({"objects": [{"id": "x", "position": [0, 0]}]})",
         "object 'x', \"position\": expected a list of 3"},
        {"unknown template", R"({"objects": [{"template": "Nothing", "id": "t"}]})", "template 'Nothing'"},
        {"template that places itself", R"({"objects": [{"template": "Loop", "id": "t"}]})",
         "nest too deeply"},
        {"unsafe template name", R"({"objects": [{"template": "../x", "id": "t"}]})", "bad template name"},
        {"set on a missing inner object",
         R"({"objects": [{"template": "Crate", "id": "t", "set": {"box/Probe": {}}}]})",
         "the template has no object 'box'"},
        {"not JSON", "{\"objects\": [\n  {\"id\": }\n]}", "test.json:2:10: not valid JSON"},
        {"not a scene", R"([1, 2])", "expected {\"objects\": [...]}"},
        // Hostile data: each is refused with its place, never thrown or overflowed on.
        {"number beyond a double", "{\"objects\": [\n {\"id\": \"x\", \"position\": [0, 1e400, 0]}]}",
         "test.json:2:30: number out of range '1e400'"},
        {"number beyond a double in a template", R"({"objects": [{"template": "Overflow", "id": "t"}]})",
         "templates/Overflow.json:1:59: number out of range '1e400'"},
        {"template file that is a folder", R"({"objects": [{"template": "Folder", "id": "t"}]})",
         "templates/Folder.json' is not a regular file"},
        {"10,000 nested children", Nested(R"({"children": [)", 10000, "]}"),
         "test.json:1:896: nested deeper than 128 levels"},
        {"50,000 nested arrays in a field",
         R"({"objects": [{"id": "x", "components": [{"type": "Probe", "label": )" + Nested("[", 50000, "]") +
             "}]}]}",
         "nested deeper than 128 levels"},
        {"float field beyond a float",
         R"({"objects": [{"id": "x", "components": [{"type": "ParticleSystem", "startSize": [1e94, 1, 1]}]}]})",
         "object 'x', component ParticleSystem, field 'startSize': item 0: number out of range"},
        {"int field beyond 64 bits",
         R"({"objects": [{"id": "x", "components": [{"type": "Probe", "value": 18446744073709551615}]}]})",
         "field 'value': number out of range"},
        {"int field beyond 32 bits",
         R"({"objects": [{"id": "x", "components": [{"type": "Probe", "value": 4294967296}]}]})",
         "field 'value': number out of range"},
        {"layer that wraps to 0", R"({"objects": [{"id": "x", "layer": 4294967296}]})",
         "object 'x', \"layer\": expected a layer name or 0..31"},
        {"operation argument beyond its type",
         R"({"objects": [{"id": "t", "components": [{"type": "Probe"}]}, {"id": "w", "components": [{"type": "Wiring",
             "onPoke": [{"target": "@t/Probe", "call": "Add", "arg": 4294967296}]}]}]})",
         "does not fit Add"},
        {"entry without an id named by its place",
         R"({"objects": [{"id": "a"}, {"children": [{"components": [{"type": "Probe", "value": "x"}]}]}]})",
         "test.json: object 'objects[1].children[0]', component Probe, field 'value'"},
        {"a chain of 300 through \"parent\"", ParentChain(300), "objects nest deeper than 128 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildResult r = BuildText(c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
        EXPECT_TRUE(r.roots.empty());
        // Objects() holds what is in play, and nothing was activated. Dormant leftovers show up in
        // TotalObjectCount, which is why that is read after a frame has run.
        EXPECT_EQ(world.Objects().size(), 0u);
        world.Frame(1.0f / 60);  // frees whatever was built before the error
        EXPECT_EQ(world.TotalObjectCount(), 0u) << "nothing of a refused scene is left behind";
        EXPECT_TRUE(ProbeLog().empty()) << "no hook of a refused scene ran";
    }
}

// Ids inside a template are prefixed with the id of the placement, level by level: the scene
// places Pallet as p1, its inner crate becomes p1.top, and the lid within that p1.top.lid. The
// scene can point at these ids from outside the template.
TEST_F(SceneDataTest, TemplatesPlaceWithPrefixedIdsAndOverrides) {
    Object* root = ActivateText(R"({"objects": [
        {"template": "Pallet", "id": "p1", "position": [5, 0, 0]},
        {"id": "watcher", "components": [{"type": "Probe", "label": "w", "other": "@p1.top.lid", "partner": "@p1.top/Probe"}]}
    ]})");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Id(), "p1");
    EXPECT_EQ(root->Name(), "Pallet");
    auto* pallet = root->GetComponent<Probe>();
    ASSERT_TRUE(pallet->other.Alive());
    Object* crate = pallet->other.Get();
    EXPECT_EQ(crate->Id(), "p1.top");
    EXPECT_EQ(crate->Tag(), "Eggs");
    EXPECT_EQ(crate->GetComponent<Probe>()->value, 5) << "the placement's set overrides the template's value";
    EXPECT_EQ(crate->GetTransform().Position(), Vec3(5, 0.5f, 0));
    auto* crateProbe = crate->GetComponent<Probe>();
    ASSERT_TRUE(crateProbe->other.Alive());
    EXPECT_EQ(crateProbe->other->Id(), "p1.top.lid");
    EXPECT_EQ(crateProbe->other->GetComponent<Probe>()->partner.Get(), crateProbe)
        << "template-local ids stay local";
    Object* watcher = world.FindObject("watcher");
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(watcher->GetComponent<Probe>()->other->Id(), "p1.top.lid");
    EXPECT_EQ(watcher->GetComponent<Probe>()->partner.Get(), crateProbe);
}

// A reference is remapped when its target lies inside the cloned tree and kept when it lies
// outside. Here other points out, at Outside, while partner and place point at Inner. Inner's own
// partner points back up at the root, so references run both down and up the tree.
TEST_F(SceneDataTest, CloningCopiesFieldsAndRemapsReferencesInsideTheTree) {
    ActivateText(R"({"objects": [
        {"id": "outside", "name": "Outside"},
        {"id": "box", "name": "Box", "components": [{"type": "Probe", "label": "box", "value": 2, "other": "@outside",
                                                   "partner": "@inner/Probe", "place": "@inner"}],
         "children": [{"id": "inner", "name": "Inner", "components": [{"type": "Probe", "label": "inner", "partner": "@box"}]}]}
    ]})");
    Object* box = world.FindObject("Box");
    box->GetComponent<Probe>()->value = 9;  // current values are copied, not the data's
    Object* copy = Clone(box, {0, 0, 7}, Quat::Identity());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, box);
    auto* p = copy->GetComponent<Probe>();
    EXPECT_EQ(p->value, 9);
    EXPECT_EQ(p->other.Get(), world.FindObject("Outside")) << "references out of the tree stay";
    Object* innerCopy = copy->FindChild("Inner");
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_EQ(p->partner.Get(), innerCopy->GetComponent<Probe>())
        << "references into the tree follow the copy";
    EXPECT_EQ(&p->place->GetObject(), innerCopy);
    EXPECT_EQ(innerCopy->GetComponent<Probe>()->partner.Get(), p);
    EXPECT_EQ(copy->GetTransform().Position(), Vec3(0, 0, 7));
    EXPECT_TRUE(p->Active());
}

TEST_F(SceneDataTest, TemplatePrototypesAreClonedNeverPlayed) {
    // "template:Crate" in a reference field points the field at the template's prototype, which is
    // built once; no crate is placed in the scene.
    ActivateText(
        R"({"objects": [{"id": "spawner", "components": [{"type": "Probe", "label": "s", "other": "template:Crate"}]}]})");
    auto* s = world.FindObject("spawner")->GetComponent<Probe>();
    ASSERT_TRUE(s->other.Alive());
    Object* proto = s->other.Get();
    EXPECT_TRUE(proto->IsPrototype());
    EXPECT_EQ(world.FindObject("Crate"), nullptr) << "a prototype is not in play";
    ProbeLog().clear();
    Object* c = Clone(proto);
    EXPECT_FALSE(c->IsPrototype());
    EXPECT_EQ(world.FindObject("Crate"), c);
    EXPECT_EQ(c->GetComponent<Probe>()->other.Get(), c->FindChild("Lid"));
    // The clone is active as soon as Clone returns, and the parent gets both its hooks before its
    // child gets one.
    EXPECT_EQ(ProbeLog(),
              (std::vector<std::string>{"crate:create", "crate:enabled", "lid:create", "lid:enabled"}));
    Ref<Object> protoRef = proto;
    world.UnloadScene();
    Frames(1);
    EXPECT_TRUE(protoRef.Alive()) << "prototypes outlive scene changes";
    std::string error;
    EXPECT_EQ(SceneData::Template("Crate", error), proto) << "and are built once";
}

TEST_F(SceneDataTest, SceneEventsCallBoundOperationsInOrder) {
    ActivateText(R"({"objects": [
        {"id": "t", "components": [{"type": "Probe", "label": "t"}]},
        {"id": "panel"},
        {"id": "w", "components": [{"type": "Wiring", "onPoke": [
            {"target": "@t/Probe", "call": "Poke"}, {"target": "@t/Probe", "call": "Add", "arg": 3},
            {"target": "@panel", "call": "SetShown", "arg": false}]}]}
    ]})");
    auto* w = world.FindObject("w")->GetComponent<Wiring>();
    auto* t = world.FindObject("t")->GetComponent<Probe>();
    Object* panel = world.FindObject("panel");
    w->Fire();
    EXPECT_EQ(t->pokes, 1);
    EXPECT_EQ(t->value, 3);
    EXPECT_FALSE(panel->Shown());
    // DestroyNow takes effect at once, so the second Fire finds its first two targets gone.
    DestroyNow(&t->GetObject());
    w->Fire();  // a destroyed target is skipped
    EXPECT_EQ(Log::ErrorCount(), 0);

    struct Case {
        std::string actions, expected;
    } bad[] = {
        {R"([{"target": "@t/Probe", "call": "Explode"}])", "Probe has no operation 'Explode'"},
        {R"([{"target": "@t/Probe", "call": "Add", "arg": "x"}])", "does not fit Add"},
        {R"([{"target": "@t", "call": "Poke"}])", "objects offer"},
        {R"([{"target": "@t/Probe"}])", "expected {\"target\""},
    };
    // The action list is set into a scene that is otherwise in order, so the error has to come
    // from the action. It is reported when the scene is built, not when the event is first fired.
    for (const auto& c : bad) {
        BuildResult r = BuildText(R"({"objects": [{"id": "t", "components": [{"type": "Probe"}]},
            {"id": "w", "components": [{"type": "Wiring", "onPoke": )" +
                                  c.actions + "}]}]}");
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
    }
}

TEST_F(SceneDataTest, FieldsByNameAtRunTime) {
    Object* o = CreateObject("o");
    auto* p = o->AddComponent<Probe>();
    const TypeInfo* t = p->Type();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "Probe");
    // SetField answers with an empty string on success and an error text otherwise. A refused
    // value leaves the field as it was, so value is still 12 after "x".
    EXPECT_EQ(t->SetField(*p, "value", 12), "");
    EXPECT_EQ(p->value, 12);
    EXPECT_EQ(t->GetField(*p, "label"), Json("p"));
    EXPECT_NE(t->SetField(*p, "value", "x"), "");
    EXPECT_EQ(p->value, 12);
    EXPECT_NE(t->SetField(*p, "missing", 1).find("unknown field"), std::string::npos);
    // Call answers true or false. Add takes 12 to 14 with the argument 2, and the refused "two"
    // leaves it there.
    EXPECT_TRUE(t->Call(*p, "Add", 2));
    EXPECT_FALSE(t->Call(*p, "Add", "two"));
    EXPECT_EQ(p->value, 14);
}

TEST_F(SceneDataTest, NestingIsLimitedWhereverTheTreeComesFrom) {
    // Built in code, so no parser limit stands before the builder's own: n objects, each the
    // only child of the one above.
    auto chain = [](int n) {
        Json entry = Json::object();
        // Wraps from the inside out: the entry so far becomes the one child of a new entry, n - 1
        // times. chain(3) is an object holding an object holding an object.
        for (int i = 1; i < n; i++) entry = Json{{"children", Json::array({std::move(entry)})}};
        return Json{{"objects", Json::array({std::move(entry)})}};
    };
    // The limit is inclusive: 128 objects deep still builds and 129 is refused. 5000 shows that a
    // tree far over the limit ends in an error as well, not in a stack overflow.
    struct Case {
        int depth;
        bool ok;
    } cases[] = {{MaxJsonNesting, true}, {MaxJsonNesting + 1, false}, {5000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        BuildResult r = SceneData::Build(chain(c.depth), "deep.json");
        EXPECT_EQ(r.ok, c.ok) << r.error;
        if (!c.ok) {
            EXPECT_NE(r.error.find("objects nest deeper than 128 levels"), std::string::npos) << r.error;
        }
        // A refused build has no roots, so this frees the accepted tree alone and the next depth
        // starts from an empty world.
        for (Object* o : r.roots) world.DestroyNow(o);
        Frames(1);
        EXPECT_EQ(world.TotalObjectCount(), 0u);
    }
    BuildResult chained = BuildText(ParentChain(MaxJsonNesting));
    EXPECT_TRUE(chained.ok) << chained.error;
}

TEST_F(SceneDataTest, EntriesWithoutIdsKeepNoPathAsTheirId) {
    // A path as the id of every entry without one grows with the square of the nesting.
    Object* root = ActivateText(R"({"objects": [{"name": "Top", "children": [{"name": "Middle",
        "children": [{"id": "leaf", "name": "Leaf"}, {"name": "Other"}]}]}]})");
    ASSERT_NE(root, nullptr);
    Object* middle = root->FindChild("Middle");
    ASSERT_NE(middle, nullptr);
    // An entry without an id keeps an empty one, even though error messages can still name it by
    // its path, as in objects[1].children[0].
    EXPECT_EQ(root->Id(), "");
    EXPECT_EQ(middle->Id(), "");
    EXPECT_EQ(middle->FindChild("Leaf")->Id(), "leaf");
    EXPECT_EQ(middle->FindChild("Other")->Id(), "");
}

class SceneManagerTest : public SceneDataTest {};

TEST_F(SceneManagerTest, LoadsByIndexKeepsKeptObjectsAndRefusesBrokenScenes) {
    std::string error;
    // The build list gives the indexes their meaning, so it has to be loaded before a load by
    // index.
    ASSERT_TRUE(SceneManager::LoadBuildList(error)) << error;
    EXPECT_EQ(SceneManager::SceneCount(), 4);
    ASSERT_TRUE(SceneManager::LoadNow(0, error)) << error;
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Loader");
    Ref<Object> services = world.FindObject("Services");
    Ref<Object> loader = world.FindObject("Loader");
    std::vector<int> loaded;
    // Collects the indexes that SceneLoaded reports. It is added after scene 0 was loaded, so 0 is
    // not in the final list.
    struct Sink {
        std::vector<int>* l;
        void On(int i) { l->push_back(i); }
    } sink{&loaded};
    SceneManager::SceneLoaded().Add(&sink, &Sink::On);

    SceneManager::Load(1);
    EXPECT_TRUE(loader.Alive()) << "Load applies at the end of the frame";
    Frames(1);
    EXPECT_FALSE(loader.Alive());
    EXPECT_TRUE(services.Alive());
    EXPECT_EQ(SceneManager::ActiveSceneIndex(), 1);
    EXPECT_NE(world.FindObject("One"), nullptr);
    EXPECT_NE(world.FindObject("Crate"), nullptr);

    SceneLoad async = SceneManager::LoadAsync(2);
    EXPECT_FALSE(async.IsDone());
    // The parse runs on another thread: give it real time, however busy the machine.
    for (int i = 0; i < 10000 && !async.IsDone(); i++) {
        // LoadAsync finishes while frames run, so the wait has to keep running them. The loop is
        // bounded at 10000 passes of at least 1 ms, so a load that hangs fails the test after ten
        // seconds or more instead of blocking it.
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(async.IsDone());
    EXPECT_FALSE(async.Failed());
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Two");
    EXPECT_EQ(world.FindObject("One"), nullptr);
    EXPECT_TRUE(services.Alive());

    SceneManager::Load(3);
    Frames(1);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Two") << "a broken scene leaves the current one in play";
    EXPECT_NE(world.FindObject("Two"), nullptr);
    EXPECT_TRUE(Log::Contains("Broken.json: object 'bad', component Probe, field 'value'"));
    // The broken scene 3 raised no event, so listeners hear nothing of a load that was refused.
    EXPECT_EQ(loaded, (std::vector<int>{1, 2}));
    // sink is a local object and SceneLoaded outlives the test, so the event would otherwise keep
    // a pointer to a dead object.
    SceneManager::SceneLoaded().Remove(&sink, &Sink::On);
}

}  // namespace
