// The levels after the first teach what they bring, through the shipped scenes: each hint comes
// up at its moment with its marker on its thing, leaves once the thing is done, is remembered in
// the settings file (a restart does not bring it back) and never takes the pointer; an upgrade
// says what got better; every hint line fits its plate in every language.
#include "tests/play/PlaySupport.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/Assets.h"
#include "engine/render/Camera.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextShaper.h"
#include "engine/ui/UIText.h"
#include "src/farm/Buildings.h"
#include "src/farm/Farm.h"
#include "src/flow/LevelHints.h"
#include "src/language/LanguageManager.h"
#include "src/shared/Utils.h"
#include "src/tools/Autopilot.h"

namespace {

using Engine::Vec3;
using Zorvane::GameKit::LanguageManager;
using Zorvane::GameKit::LevelHints;
using Zorvane::GameKit::Settings;

template <typename T>
T* Find() {
    for (Engine::Object* o : Engine::World::Get().Objects())
        if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
}

Verdalith::Lawnmower* Mower() {
    return Verdalith::Lawnmower::Player();
}

Vec3 Pad(const Verdalith::Buyable& b) {
    return b.depositZone->GetTransform().Position();
}

// A level as far as one case needs it: the hints the player has seen on the levels before, how
// to bring its hint's moment, where its marker must point, and how to finish what it teaches.
struct Case {
    const char* name;
    int level;
    const char* hint;
    std::vector<std::string> seenBefore;
    std::function<void()> bring;
    std::function<Vec3()> thing;
    std::function<void()> finish;
};

class LevelHintsTest : public PlaySupport::PlayTest, public ::testing::WithParamInterface<Case> {
protected:
    void StartLevel(int n) {
        Start({Engine::Assets::Root() + "/scenes/Level" + std::to_string(n) + ".json"});
        Frames(2);
    }
    // What a restart brings back: the settings from their file and the level loaded afresh.
    void Restart() {
        Settings::Reset();
        Zorvane::GameKit::SaveLoad::Reset();
        Zorvane::GameKit::SaveLoad::Init();
        std::string error;
        ASSERT_TRUE(Engine::SceneManager::LoadNow(0, error)) << error;
        Frames(2);
    }
    int IndexOf(LevelHints& h, const std::string& id) {
        for (size_t i = 0; i < h.hints.size(); i++)
            if (h.hints[i].id == id) return static_cast<int>(i);
        return -1;
    }
};

// The mower parked a few metres in front of a point, and the camera given time to follow.
void Approach(Vec3 at) {
    // Taken out of play and back, so its body starts afresh where it is put.
    Engine::Object& mower = Mower()->GetObject();
    mower.SetShown(false);
    mower.GetTransform().SetPosition({at.x, 0, at.z - 7});
    mower.SetShown(true);
    for (int i = 0; i < 120; i++) Engine::World::Get().Frame(1.0f / 60.0f);
}

void Carry(Verdalith::ResourceTriple load) {
    Mower()->SetCutAmount(load.x * Verdalith::Lawnmower::GrassPerCut);
    Mower()->SetPlayerResources(load);
}

// A bought farm with its first box on the strip. The purchase's camera visit holds game time
// for a moment, and the farm settles after it.
void FarmWithABox(Verdalith::Farm& farm) {
    if (!farm.Bought()) farm.Buy();
    for (int i = 0; i < 60 * 8 && !farm.Bought(); i++) Engine::World::Get().Frame(1.0f / 60.0f);
    farm.Deposit({1, 0, 0});
    for (int i = 0; i < 60 * 8 && farm.deliveryZone->Capacity() == 0; i++)
        Engine::World::Get().Frame(1.0f / 60.0f);
}

Vec3 FirstBox(Verdalith::Farm& farm) {
    for (const auto& b : farm.deliveryZone->boxes)
        if (b.Alive()) return b->Position();
    return Vec3(1e6f, 0, 0);
}

Verdalith::Farm* FarmOf(Zorvane::GameKit::ResourceTypes kind) {
    for (Verdalith::Farm* f : Engine::World::Get().FindComponents<Verdalith::Farm>())
        if (f->resourceType == kind) return f;
    return nullptr;
}
Verdalith::Farm* Eggs() {
    return FarmOf(Zorvane::GameKit::ResourceTypes::Eggs);
}
Verdalith::Farm* Meat() {
    return FarmOf(Zorvane::GameKit::ResourceTypes::Meat);
}

const std::vector<std::string> kLevel2 = {"hint_sprinkler"};
const std::vector<std::string> kLevel3 = {"hint_sprinkler", "hint_egg_farm", "hint_farm_feed", "hint_boxes",
                                          "hint_carry"};

const Case kCases[] = {
    {"Level2Sprinkler",
     2,
     "hint_sprinkler",
     {},
     [] { Approach(Find<Verdalith::Sprinkler>()->GetTransform().Position()); },
     [] { return Pad(*Find<Verdalith::Sprinkler>()); },
     [] { Find<Verdalith::Sprinkler>()->Buy(); }},
    {"Level3Barn", 3, "hint_egg_farm", kLevel2, [] { Approach(Eggs()->GetTransform().Position()); },
     [] { return Pad(*Eggs()); }, [] { Eggs()->Buy(); }},
    {"Level3BarnWantsGrass",
     3,
     "hint_farm_feed",
     {"hint_sprinkler", "hint_egg_farm"},
     [] {
         Approach(Eggs()->GetTransform().Position());
         Eggs()->Buy();
     },
     [] { return Pad(*Eggs()); },
     [] { FarmWithABox(*Eggs()); }},
    {"Level3Boxes",
     3,
     "hint_boxes",
     {"hint_sprinkler", "hint_egg_farm", "hint_farm_feed"},
     [] {
         Approach(Eggs()->GetTransform().Position());
         FarmWithABox(*Eggs());
     },
     [] { return FirstBox(*Eggs()); },
     [] {
         Carry({0, 1, 0});
     }},
    {"Level4CarryBoxes",
     4,
     "hint_carry",
     {"hint_sprinkler", "hint_egg_farm", "hint_farm_feed", "hint_boxes"},
     [] {
         Carry({0, 2, 0});
     },
     [] {
         // The nearest building still asking for eggs.
         Vec3 best(1e6f, 0, 0);
         const Vec3 at = Mower()->GetTransform().Position();
         for (Verdalith::Buyable* b : Engine::World::Get().FindComponents<Verdalith::Buyable>())
             if (!b->Bought() && b->Missing().y > 0 && Vec3::Distance(at, Pad(*b)) < Vec3::Distance(at, best))
                 best = Pad(*b);
         return best;
     },
     [] {
         Carry({0, 0, 0});
     }},
    {"Level5MeatFarm", 5, "hint_meat_farm", kLevel3, [] { Approach(Meat()->GetTransform().Position()); },
     [] { return Pad(*Meat()); }, [] { Meat()->Buy(); }},
    {"Level6CraftTable", 6, "hint_craft_table", kLevel3,
     [] { Carry(Find<Verdalith::CraftTable>()->Missing()); },
     [] { return Pad(*Find<Verdalith::CraftTable>()); },
     [] {
         auto* table = Find<Verdalith::CraftTable>();
         Carry(table->Deposit(Mower()->PlayerResources()));
     }},
};

TEST_P(LevelHintsTest, AppearsAtItsMomentOnItsThingLeavesWhenDoneAndStaysSeen) {
    const Case& c = GetParam();
    Zorvane::GameKit::SaveLoad::Init();
    for (const std::string& id : c.seenBefore) Settings::SetHintSeen(id);
    StartLevel(c.level);
    LevelHints* hints = Find<LevelHints>();
    ASSERT_NE(hints, nullptr) << "level " << c.level << " has no hints";
    const int index = IndexOf(*hints, c.hint);
    ASSERT_GE(index, 0) << c.hint << " is not listed on level " << c.level;
    EXPECT_FALSE(Settings::HintSeen(c.hint));

    c.bring();
    ASSERT_TRUE(RunUntil([&] { return hints->Current() == index; }, 8.0f))
        << "showing " << hints->Current() << " instead";
    Frames(30);
    ASSERT_EQ(hints->Current(), index);
    EXPECT_TRUE(hints->plate->ShownInScene());
    EXPECT_EQ(hints->label->text, LanguageManager::GetString(c.hint));
    EXPECT_NE(hints->label->text, c.hint) << "the line is its text, not its id";

    // The marker is on the thing: over it when it is in view, at the edge towards it when not.
    ASSERT_TRUE(hints->PointerGoal());
    const Vec3 thing = c.thing();
    EXPECT_LT(Vec3::Distance(*hints->PointerGoal(), thing), 0.05f);
    ASSERT_TRUE(hints->marker->GetObject().ShownInScene());
    Engine::Camera* cam = Zorvane::GameKit::Utils::MainCamera();
    const Vec3 seen = cam->WorldToScreenPoint(thing);
    const Engine::Vec2 at = hints->marker->ScreenPosition();
    if (seen.z > 0 && seen.x > 60 && seen.x < 480 && seen.y > 60 && seen.y < 880) {
        // Its tip (it points down, half its height below its middle) on the thing.
        EXPECT_NEAR(hints->marker->GetTransform().LocalEulerAngles().z, 180.0f, 0.5f);
        const float tip = at.y - hints->marker->Size().y * 0.5f;
        EXPECT_NEAR(at.x, seen.x, 4.0f);
        EXPECT_GE(tip, seen.y);
        EXPECT_LT(tip, seen.y + 20.0f);
    }

    // Nothing it draws takes the finger.
    for (Engine::Object* o : world.Objects()) {
        if (Engine::Canvas::RootOf(*o) != hints->GetObject().GetComponent<Engine::Canvas>()) continue;
        for (Engine::Graphic* g : o->GetComponents<Engine::Graphic>()) {
            EXPECT_FALSE(g->raycastTarget) << o->Name();
        }
    }

    c.finish();
    ASSERT_TRUE(RunUntil([&] { return hints->Current() != index; }, 4.0f)) << "still up after it was done";
    EXPECT_TRUE(Settings::HintSeen(c.hint));

    // After a restart the settings file remembers it: the same moment brings nothing.
    Restart();
    hints = Find<LevelHints>();
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(Settings::HintSeen(c.hint));
    c.bring();
    for (int i = 0; i < 60 * 8; i++) {
        Frames(1);
        ASSERT_NE(hints->Current(), index) << "shown again " << i << " frames after the restart";
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelHintsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class LevelHintsPlay : public PlaySupport::PlayTest {};

// A player who skipped the earlier levels meets their hints here, in the order of the list, one
// at a time; a hint left alone goes by itself and counts as seen.
TEST_F(LevelHintsPlay, AnUnheededHintGoesByItselfAndTheNextWaitsItsTurn) {
    Start({Engine::Assets::Root() + "/scenes/Level3.json"});
    Frames(2);
    LevelHints* hints = Find<LevelHints>();
    ASSERT_NE(hints, nullptr);
    // The first building of the list brought into view, wherever the level puts it.
    const LevelHints::Hint* firstInView = nullptr;
    for (const LevelHints::Hint& h : hints->hints)
        if (!firstInView && h.moment == LevelHints::Moments::InView) firstInView = &h;
    ASSERT_NE(firstInView, nullptr);
    Approach(firstInView->building->GetTransform().Position());
    ASSERT_TRUE(RunUntil([&] { return hints->Current() >= 0; }, 2.0f));
    const LevelHints::Hint& first = hints->hints[static_cast<size_t>(hints->Current())];
    EXPECT_EQ(first.moment, LevelHints::Moments::InView) << first.id;
    const int firstIndex = hints->Current();
    ASSERT_TRUE(RunUntil([&] { return hints->Current() != firstIndex; }, hints->showTime + 2.0f));
    EXPECT_FALSE(first.building->Bought());
    EXPECT_TRUE(Settings::HintSeen(first.id)) << "shown its full time: taught";

    // The other building of the level, brought into view, has its turn.
    const LevelHints::Hint* other = nullptr;
    for (const LevelHints::Hint& h : hints->hints)
        if (h.moment == LevelHints::Moments::InView && h.id != first.id) other = &h;
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(hints->Current(), -1) << "nothing else is due yet";
    Approach(other->building->GetTransform().Position());
    ASSERT_TRUE(RunUntil([&] { return hints->Current() >= 0; }, 2.0f));
    EXPECT_EQ(hints->hints[static_cast<size_t>(hints->Current())].id, other->id);
    EXPECT_EQ(hints->label->text, LanguageManager::GetString(other->id));
    // Hidden behind the end screen, and never brought back on it.
    Zorvane::GameKit::GameController::GameOver(true);
    Frames(2);
    EXPECT_FALSE(hints->plate->ShownInScene());
    EXPECT_FALSE(hints->marker->GetObject().ShownInScene());
}

// A run the game plays by itself shows the hints (nothing of them touches play) but leaves them
// for the player who opens the same install next.
TEST_F(LevelHintsPlay, TheAutopilotSeesTheHintsWithoutSpendingThem) {
    Start({Engine::Assets::Root() + "/scenes/Level2.json"});
    Zorvane::Autopilot::Install();
    Frames(2);
    LevelHints* hints = Find<LevelHints>();
    ASSERT_NE(hints, nullptr);
    ASSERT_TRUE(RunUntil([&] { return hints->Current() >= 0; }, 40.0f));
    const std::string id = hints->hints[static_cast<size_t>(hints->Current())].id;
    ASSERT_TRUE(RunUntil([&] { return hints->Current() < 0; }, hints->showTime + 2.0f));
    EXPECT_FALSE(Settings::HintSeen(id));
    Settings::Reset();
    Zorvane::GameKit::SaveLoad::Reset();
    Zorvane::GameKit::SaveLoad::Init();
    EXPECT_FALSE(Settings::HintSeen(id)) << "nor in the file";
}

TEST_F(LevelHintsPlay, AnUpgradeSaysWhatGotBetterFromTheMowersOwnFigures) {
    Zorvane::GameKit::SaveLoad::Init();
    Settings::SetHintSeen("hint_craft_table");
    Start({Engine::Assets::Root() + "/scenes/Level6.json"});
    Frames(2);
    LevelHints* hints = Find<LevelHints>();
    ASSERT_NE(hints, nullptr);
    Verdalith::Lawnmower* mower = Mower();
    const float speedBefore = mower->MaxSpeed();
    auto* table = Find<Verdalith::CraftTable>();
    ASSERT_NE(table, nullptr);
    Carry(table->Deposit(table->Missing()));
    Frames(1);
    ASSERT_TRUE(mower->TrailerUpgraded());
    EXPECT_TRUE(hints->ShowingUpgradeLine());
    EXPECT_TRUE(hints->plate->ShownInScene());
    EXPECT_FALSE(hints->marker->GetObject().ShownInScene()) << "the line is about the mower itself";
    const int bundles = mower->MaxGrassCount() / Verdalith::Lawnmower::GrassPerCut;
    const int percent = static_cast<int>(std::lround((mower->MaxSpeed() / speedBefore - 1) * 100));
    EXPECT_EQ(hints->label->text, "Trailer holds " + std::to_string(bundles) + " bundles now · Mower " +
                                      std::to_string(percent) + "% faster");
    // In another language the same figures.
    Settings::SetLangCode("de");
    Frames(1);
    EXPECT_NE(hints->label->text.find("fasst jetzt " + std::to_string(bundles) + " Bündel"),
              std::string::npos)
        << hints->label->text;
    ASSERT_TRUE(RunUntil([&] { return !hints->ShowingUpgradeLine(); }, hints->lineTime + 2.0f));
    EXPECT_FALSE(hints->plate->ShownInScene());
}

// Every hint any level lists, and the upgrade line, laid out as the plate draws it.
TEST_F(LevelHintsPlay, EveryHintLineFitsItsPlateInEveryLanguage) {
    Start({Engine::Assets::Root() + "/scenes/Level6.json"});
    Frames(2);
    LevelHints* hints = Find<LevelHints>();
    ASSERT_NE(hints, nullptr);
    std::set<std::string> ids;
    for (int n = 2; n <= 8; n++) {
        std::ifstream in(Engine::Assets::Root() + "/scenes/Level" + std::to_string(n) + ".json");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        for (size_t at = text.find("\"hint_"); at != std::string::npos; at = text.find("\"hint_", at + 1))
            ids.insert(text.substr(at + 1, text.find('"', at + 1) - at - 1));
    }
    EXPECT_GE(ids.size(), 7u);
    hints->plate->SetShown(true);
    Engine::UIText* label = hints->label.Get();
    const Engine::ScreenArea rect = label->GetObject().GetComponent<Engine::UIRect>()->ScreenRect();
    for (const std::string& code : LanguageManager::LangCodes) {
        Settings::SetLangCode(code);
        auto with = [](std::string s, const char* n) {
            if (size_t at = s.find("{0}"); at != std::string::npos) s.replace(at, 3, n);
            return s;
        };
        std::vector<std::string> lines;
        for (const std::string& id : ids) lines.push_back(LanguageManager::GetString(id));
        lines.push_back(with(LanguageManager::GetString(hints->trailerText), "12") + " · " +
                        with(LanguageManager::GetString(hints->speedText), "33"));
        for (const std::string& line : lines) {
            SCOPED_TRACE(code + ": " + line);
            EXPECT_EQ(line.find('_'), std::string::npos) << "an id, not a text";
            EXPECT_EQ(line.find("{0}"), std::string::npos);
            Engine::TextSettings s;
            s.fontSize = label->fontSize;
            s.font = label->font;
            s.alignment = label->alignment;
            s.box = rect.Size();
            Engine::ShapedText shaped = Engine::TextShaper::ShapeToFit(line, s, label->FloorSize());
            EXPECT_TRUE(Engine::TextShaper::Fits(shaped, rect.Size()))
                << shaped.size.x << " x " << shaped.size.y << " at " << shaped.fontSize << " px in "
                << rect.Width() << " x " << rect.Height();
            EXPECT_LE(shaped.lines.size(), 2u);
        }
    }
}

}  // namespace
