#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/platform/JavaBridge.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneManager.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIText.h"
#include "src/feedback/Haptic.h"
#include "src/feedback/Sound.h"
#include "src/mowing/Lawnmower.h"
#include "src/save/SaveLoad.h"
#include "src/save/Settings.h"
#include "src/screens/GameStateAnchor.h"
#include "src/screens/GameUI.h"
#include "src/shared/Utils.h"
#include "src/state/GameController.h"
#include "tests/support/Probe.h"

namespace Zorvane::GameKit {
namespace {

namespace fs = std::filesystem;
using Engine::SimulatedDevice;
using Verdalith::Lawnmower;

constexpr float Dt = 1.0f / 60.0f;

// A level's screens, as designers lay them out: three screens, the end screen's two groups, the
// buttons and the toggle bound to the screens' operations, the load display, the joystick, the
// sound bank with the five interface sounds, the fade, and the player's mower.
std::string LevelScene(bool toggleStartsOn) {
    std::string sounds;
    for (const char* id : {"won", "pickUp", "drop", "click", "limit"}) {
        if (!sounds.empty()) sounds += ", ";
        sounds += std::string(R"({"id": ")") + id + R"(", "clips": ["Sounds/)" + id + R"("]})";
    }
    return std::string(R"({"objects": [
  {"id": "pre", "name": "pre", "components": [],
   "children": [{"id": "play", "name": "play", "components": [
       {"type": "Button", "onClick": [{"target": "@screens/GameUI", "call": "Play"}]}]}]},
  {"id": "game", "name": "game", "components": []},
  {"id": "end", "name": "end", "components": [],
   "children": [
     {"id": "won", "name": "won", "components": []},
     {"id": "lose", "name": "lose", "components": []},
     {"id": "restart", "name": "restart", "components": [
        {"type": "Button", "onClick": [{"target": "@screens/GameUI", "call": "Restart"}]}]},
     {"id": "next", "name": "next", "components": [
        {"type": "Button", "onClick": [{"target": "@screens/GameUI", "call": "Next"}]}]}]},
  {"id": "toggle", "name": "toggle", "components": [
     {"type": "Toggle", "isOn": )") +
           (toggleStartsOn ? "true" : "false") + R"(,
      "onValueChanged": [{"target": "@screens/GameUI", "call": "VibrationChange"}]}]},
  {"id": "load", "name": "load", "components": [
     {"type": "ResourcesDisplay", "grassValue": "@grass/Text", "eggsValue": "@eggs/Text", "meatValue": "@meat/Text"}],
   "children": [
     {"id": "grass", "name": "grass", "components": [{"type": "Text"}]},
     {"id": "eggs", "name": "eggs", "components": [{"type": "Text"}]},
     {"id": "meat", "name": "meat", "components": [{"type": "Text"}]}]},
  {"id": "stick", "name": "stick", "components": [{"type": "Joy"}]},
  {"id": "bank", "name": "bank", "components": [
     {"type": "AudioSource"},
     {"type": "SoundContainer", "source": "@bank/AudioSource", "sounds": [)" +
           sounds + R"(]}]},
  {"id": "fade", "name": "fade", "components": [{"type": "Animator"}]},
  {"id": "screens", "name": "screens", "components": [
     {"type": "GameUI", "preScreen": "@pre", "vibrationToggle": "@toggle/Toggle",
      "playerResources": "@load/ResourcesDisplay", "gameScreen": "@game", "joy": "@stick/Joy",
      "endScreen": "@end", "wonGroup": "@won", "loseGroup": "@lose",
      "soundContainer": "@bank/SoundContainer", "fadeAnimator": "@fade/Animator"}]},
  {"id": "mower", "name": "mower", "tag": "Player", "components": [{"type": "Lawnmower"}]}
]})";
}

struct Heard {
    std::vector<std::string> ids;
    void On(const std::string& id) { ids.push_back(id); }
};

class ScreensTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Engine::Audio::Reset();
        GameController::Reset();
        Lawnmower::ResetShared();
        Haptic::Reset();
        SimulatedDevice::Configure(SimulatedDevice::Profile{});
        SaveLoad::Reset();
        SaveLoad::Init();
        Settings::Reset();
        dir = fs::temp_directory_path() / ("verdalith-screens-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        WriteScenes(false);
    }
    void TearDown() override {
        GameController::Reset();
        Lawnmower::ResetShared();
        Haptic::Reset();
        Settings::Reset();
        SaveLoad::Reset();
        fs::remove_all(dir);
        WorldTest::TearDown();
        Engine::Audio::Reset();
    }
    // A loader, the level, and the level after it.
    void WriteScenes(bool toggleStartsOn) {
        std::vector<std::string> paths;
        const std::string scenes[] = {
            R"({"objects": [{"id": "loader", "name": "Loader", "components": []}]})",
            LevelScene(toggleStartsOn),
            R"({"objects": [{"id": "marker", "name": "NextLevel", "components": []}]})",
        };
        for (int i = 0; i < 3; i++) {
            fs::path p = dir / ("scene" + std::to_string(i) + ".json");
            std::ofstream(p) << scenes[i];
            paths.push_back(p.string());
        }
        Engine::SceneManager::SetBuildList(paths);
    }
    // Loads the level; a level scene starts in Game (its level controller does that on creation).
    void LoadLevel(bool startGame = true) {
        std::string error;
        ASSERT_TRUE(Engine::SceneManager::LoadNow(1, error)) << error;
        ui = world.FindComponent<GameUI>();
        ASSERT_NE(ui, nullptr);
        ui->soundContainer->started.Add(&heard, &Heard::On);
        if (startGame) GameController::StartGame();
    }
    Engine::Object* Any(const char* name) {
        for (Engine::Object* o : world.Objects())
            if (o->Name() == name) return o;
        return nullptr;
    }
    bool Shown(const char* name) {
        Engine::Object* o = Any(name);
        return o && o->Shown();
    }
    Engine::Button* ButtonOf(const char* name) { return Any(name)->GetComponent<Engine::Button>(); }
    Engine::Toggle* Toggle() { return ui->vibrationToggle.Get(); }
    std::string TextOf(const char* name) { return Any(name)->GetComponent<Engine::UIText>()->Text(); }
    static const std::vector<Engine::VibrationRecord>& Pulses() { return SimulatedDevice::Vibrations(); }
    void Forget() {
        heard.ids.clear();
        SimulatedDevice::ClearVibrations();
    }
    void FramesUntilSceneTime(float seconds) {
        while (Engine::Time::TimeSinceSceneLoad() < seconds - 1e-4f) Frames(1, Dt);
    }

    fs::path dir;
    GameUI* ui = nullptr;
    Heard heard;
};

using Ids = std::vector<std::string>;

// ---- screens -------------------------------------------------------------------------

TEST_F(ScreensTest, EachStateShowsItsScreenFromTheNextFrameOn) {
    LoadLevel();
    Frames(1, Dt);
    EXPECT_TRUE(Shown("game")) << "a level begins in Game";
    EXPECT_FALSE(Shown("pre"));
    EXPECT_FALSE(Shown("end"));
    Any("lose")->SetShown(false);

    struct Case {
        GameStates state;
        bool pre, game, end;
    };
    const Case cases[] = {{GameStates::Pre, true, false, false},
                          {GameStates::Game, false, true, false},
                          {GameStates::Won, false, false, true},
                          {GameStates::Pre, true, false, false},
                          {GameStates::Lost, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        GameController::SetGameState(c.state);
        Frames(1, Dt);
        EXPECT_EQ(Shown("pre"), c.pre);
        EXPECT_EQ(Shown("game"), c.game);
        EXPECT_EQ(Shown("end"), c.end);
    }
    // The outcome groups are scene data's to switch.
    EXPECT_TRUE(Shown("won"));
    EXPECT_FALSE(Shown("lose"));
    // Whatever else hid a screen, the state puts it back on the next frame.
    Any("end")->SetShown(false);
    Frames(1, Dt);
    EXPECT_TRUE(Shown("end"));
}

TEST_F(ScreensTest, WinningOrLosingResetsTheStickPlaysWonAndPulsesOnce) {
    for (bool win : {true, false}) {
        SCOPED_TRACE(win ? "won" : "lost");
        LoadLevel();
        Frames(2, Dt);
        Forget();
        Joy* stick = ui->Joy();
        stick->SetPressing(true);
        stick->SetDragging(true);
        stick->value = {0.6f, -0.4f};

        GameController::GameOver(win);
        EXPECT_FALSE(stick->Pressing());
        EXPECT_FALSE(stick->Dragging());
        EXPECT_EQ(stick->Value().x, 0.0f);
        EXPECT_EQ(stick->Value().y, 0.0f);
        EXPECT_EQ(heard.ids, Ids{"won"}) << "the same sound for both outcomes";
        ASSERT_EQ(Pulses().size(), 1u);
        EXPECT_EQ(Pulses()[0].ms, 25);
        EXPECT_EQ(Pulses()[0].amplitude, 25);
        EXPECT_FALSE(Shown("end")) << "the end screen waits for the next frame";

        Frames(30, Dt);
        EXPECT_TRUE(Shown("end"));
        EXPECT_EQ(heard.ids, Ids{"won"});
        EXPECT_EQ(Pulses().size(), 1u);
    }
}

TEST_F(ScreensTest, NextClicksFadesOutAndLoadsTheNextScene1Point2SecondsLater) {
    LoadLevel();
    Frames(90, Dt);
    ASSERT_FLOAT_EQ(Engine::Audio::ListenerVolume(), GameUI::LevelVolume) << "the level has faded in";
    GameController::GameOver(true);
    Frames(2, Dt);
    Forget();
    auto* fade = ui->fadeAnimator.Get();
    ASSERT_FALSE(fade->IsTriggerSet("In"));

    const float pressed = Engine::Time::TimeSinceStart();
    ButtonOf("next")->Click();
    EXPECT_EQ(heard.ids, Ids{"click"});
    ASSERT_EQ(Pulses().size(), 1u);
    EXPECT_EQ(Pulses()[0].ms, 10);
    EXPECT_EQ(Pulses()[0].amplitude, 10);
    EXPECT_EQ(GameController::GameState(), GameStates::Pre) << "at once";
    EXPECT_TRUE(fade->IsTriggerSet("In"));

    float previous = Engine::Audio::ListenerVolume();
    float loadedAfter = -1;
    for (int frame = 0; frame < 120 && loadedAfter < 0; frame++) {
        Frames(1, Dt);
        float elapsed = Engine::Time::TimeSinceStart() - pressed;
        if (Engine::SceneManager::ActiveSceneIndex() == 2) {
            loadedAfter = elapsed;
            break;
        }
        if (frame == 0) {
            EXPECT_TRUE(Shown("pre")) << "the pre-game screen shows during the transition";
        }
        float v = Engine::Audio::ListenerVolume();
        EXPECT_LE(v, previous) << "at " << elapsed << " s";
        previous = v;
        if (std::abs(elapsed - 0.5f) < 0.5f * Dt) {
            EXPECT_GT(v, 0.25f);
            EXPECT_LT(v, 0.55f);
        }
        if (elapsed >= 1.05f) {
            EXPECT_EQ(v, 0.0f) << "faded out in about a second, at " << elapsed << " s";
        }
    }
    EXPECT_GE(loadedAfter, 1.2f - 1e-4f);
    EXPECT_LE(loadedAfter, 1.2f + 1.5f * Dt);
    EXPECT_NE(Any("NextLevel"), nullptr);
    EXPECT_EQ(Any("screens"), nullptr) << "the level's objects end with it";
    EXPECT_EQ(GameUI::Instance(), nullptr);
    EXPECT_EQ(heard.ids, Ids{"click"});
}

TEST_F(ScreensTest, PlayAndRestartClickAndSetTheState) {
    LoadLevel(false);
    Frames(1, Dt);
    EXPECT_TRUE(Shown("pre"));
    ButtonOf("play")->Click();
    EXPECT_EQ(GameController::GameState(), GameStates::Game);
    EXPECT_EQ(heard.ids, Ids{"click"});
    ASSERT_EQ(Pulses().size(), 1u);
    EXPECT_EQ(Pulses()[0].ms, 10);
    Frames(1, Dt);
    EXPECT_TRUE(Shown("game"));

    GameController::GameOver(false);
    Frames(1, Dt);
    Forget();
    ButtonOf("restart")->Click();
    EXPECT_EQ(GameController::GameState(), GameStates::Pre);
    EXPECT_EQ(heard.ids, Ids{"click"});
    Frames(10, Dt);
    EXPECT_TRUE(Shown("pre")) << "the pre-game screen shows while the level fades out";
    Engine::Ref<GameUI> before(ui);
    Frames(static_cast<int>(GameUI::NextSceneDelay / Dt) + 2, Dt);
    EXPECT_EQ(Engine::SceneManager::ActiveSceneIndex(), 1) << "the same level again";
    EXPECT_FALSE(before.Alive()) << "its scene loaded afresh";
    EXPECT_NE(world.FindComponent<GameUI>(), nullptr);
}

// ---- sounds of the load ----------------------------------------------------------------

TEST_F(ScreensTest, LoadChangesChooseTheirSoundAndAlwaysUpdateTheDisplay) {
    LoadLevel();
    Frames(2, Dt);
    Lawnmower* mower = Lawnmower::Player();
    ASSERT_NE(mower, nullptr);
    mower->SetPlayerResources({2, 3, 4});

    struct Case {
        ResourceTriple diff;
        Ids heard;
    };
    const Case cases[] = {
        {{1, -1, 0}, {"pickUp"}},  // one up and one down is a pick-up only
        {{0, 0, -2}, {"drop"}},   {{0, 0, 0}, {}}, {{0, 0, 1}, {"pickUp"}}, {{-2, 0, 0}, {"drop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diff.ToString());
        Forget();
        for (const char* row : {"grass", "eggs", "meat"})
            Any(row)->GetComponent<Engine::UIText>()->SetText("?");
        ResourceTriple next = mower->PlayerResources() + c.diff;
        mower->SetPlayerResources(next);
        EXPECT_EQ(heard.ids, c.heard);
        EXPECT_EQ(TextOf("grass"), std::to_string(next.x));
        EXPECT_EQ(TextOf("eggs"), std::to_string(next.y));
        EXPECT_EQ(TextOf("meat"), std::to_string(next.z));
        Frames(1, Dt);
    }
}

TEST_F(ScreensTest, TheStartShowsTheLoadQuietlyAndFadesIn) {
    Engine::Audio::SetListenerVolume(1);
    LoadLevel();
    Lawnmower::Player()->SetPlayerResources({3, 1, 0});
    for (const char* row : {"grass", "eggs", "meat"}) Any(row)->GetComponent<Engine::UIText>()->SetText("?");
    Forget();
    EXPECT_EQ(GameUI::Instance(), nullptr);

    Frames(1, Dt);
    EXPECT_EQ(GameUI::Instance(), ui);
    EXPECT_EQ(TextOf("grass"), "3");
    EXPECT_EQ(TextOf("eggs"), "1");
    EXPECT_EQ(TextOf("meat"), "0");
    EXPECT_TRUE(heard.ids.empty()) << "the start's own load shows without a sound";
    EXPECT_LT(Engine::Audio::ListenerVolume(), 0.05f) << "from silence";
    Frames(29, Dt);
    EXPECT_GT(Engine::Audio::ListenerVolume(), 0.3f);
    EXPECT_LT(Engine::Audio::ListenerVolume(), 0.5f);
    Frames(40, Dt);
    EXPECT_FLOAT_EQ(Engine::Audio::ListenerVolume(), GameUI::LevelVolume);
}

TEST_F(ScreensTest, ThePlayersSoundSettingOutlastsTheFadeInWhenThereIsNoMixer) {
    struct Case {
        bool mixer;
        bool sounds;
        float volume;
    };
    // With a mixer the setting acts there and the listener fades in as always.
    const Case cases[] = {
        {false, true, GameUI::LevelVolume}, {false, false, 0.0f}, {true, false, GameUI::LevelVolume}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mixer ? "mixer" : "no mixer") +
                     (c.sounds ? ", sounds on" : ", sounds off"));
        Engine::Audio::Reset();
        if (!c.mixer) Engine::Audio::SetMixer(nullptr);
        ASSERT_EQ(Utils::Mixer() != nullptr, c.mixer);
        Settings::SetSounds(c.sounds);
        LoadLevel();
        Frames(90, Dt);
        EXPECT_FLOAT_EQ(Engine::Audio::ListenerVolume(), c.volume);
    }
}

TEST_F(ScreensTest, LimitAndTheOtherSoundOperationsAreThereForSceneData) {
    LoadLevel();
    Frames(1, Dt);
    const Engine::TypeInfo* type = ui->Type();
    ASSERT_NE(type, nullptr);
    for (const char* op : {"LimitSound", "PickUpSound", "DropSound", "Click"}) {
        ASSERT_TRUE(type->Call(*ui, op)) << op;
        Frames(1, Dt);
    }
    EXPECT_EQ(heard.ids, (Ids{"limit", "pickUp", "drop", "click"}));
}

// ---- the vibration toggle ------------------------------------------------------------------

TEST_F(ScreensTest, TheToggleStartsOppositeToTheVibrationSettingAndItsNoticeIsIgnored) {
    struct Case {
        bool vibration;
        bool toggleInData;
    };
    // The toggle's value in data is the wrong one, so the start has to flip it and raise a notice.
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.vibration ? "vibration on" : "vibration off");
        Settings::SetVibration(c.vibration);
        WriteScenes(c.toggleInData);
        LoadLevel();
        Forget();
        Frames(1, Dt);
        EXPECT_EQ(Toggle()->IsOn(), !c.vibration);
        EXPECT_EQ(Settings::Vibration(), c.vibration);
        EXPECT_TRUE(heard.ids.empty());
        EXPECT_TRUE(Pulses().empty());
    }
}

TEST_F(ScreensTest, TheToggleActsOnlyOnceASecondHasPassedSinceTheSceneLoaded) {
    struct Case {
        bool vibrationBefore;
        float at;
        bool vibrationAfter;
        Ids heard;
        size_t pulses;  // the click's pulse follows the new setting
    };
    const Case cases[] = {
        {true, 0.5f, true, {}, 0},
        {true, 3.0f, false, {"click"}, 0},
        {false, 3.0f, true, {"click"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + " s, vibration " + (c.vibrationBefore ? "on" : "off"));
        Settings::SetVibration(c.vibrationBefore);
        LoadLevel();
        FramesUntilSceneTime(c.at);
        Forget();
        Toggle()->SetIsOn(!Toggle()->IsOn());
        EXPECT_EQ(Settings::Vibration(), c.vibrationAfter);
        EXPECT_EQ(heard.ids, c.heard);
        EXPECT_EQ(Pulses().size(), c.pulses);
        // Saved, as a new run reads it.
        SaveLoad::Reset();
        SaveLoad::Init();
        Settings::Reset();
        EXPECT_EQ(Settings::Vibration(), c.vibrationAfter);
    }
}

// ---- fades ---------------------------------------------------------------------------

TEST_F(ScreensTest, AFadeEndsEvenWhenItStartsWithTheGamePaused) {
    LoadLevel();
    Frames(90, Dt);
    struct Case {
        float timeScale;
        float time;
    };
    for (const Case& c : {Case{0.0f, 1.0f}, Case{1.0f, 0.0f}, Case{1.0f, -2.0f}}) {
        SCOPED_TRACE(std::to_string(c.timeScale) + " " + std::to_string(c.time));
        Engine::Audio::SetListenerVolume(0.8f);
        Engine::Time::SetTimeScale(c.timeScale);
        Frames(1, Dt);  // so the frame the fade starts on has the new scale
        auto fade = ui->StartSequence(ui->AudioFade(0.3f, c.time));
        Frames(80, Dt);
        EXPECT_FALSE(fade.Running());
        EXPECT_FLOAT_EQ(Engine::Audio::ListenerVolume(), 0.3f);
    }
    Engine::Time::SetTimeScale(1);
}

// ---- state anchors -----------------------------------------------------------------

class GameStateAnchorTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        GameController::Reset();
    }
    void TearDown() override {
        GameController::Reset();
        WorldTest::TearDown();
    }
    static Ids Pokes() {
        Ids out;
        for (const std::string& e : TestSupport::ProbeLog())
            if (e.size() > 5 && e.compare(e.size() - 5, 5, ":poke") == 0)
                out.push_back(e.substr(0, e.size() - 5));
        TestSupport::ProbeLog().clear();
        return out;
    }
};

TEST_F(GameStateAnchorTest, EachStateInvokesItsListsInOrder) {
    Engine::Json doc;
    std::string error;
    ASSERT_TRUE(Engine::SceneData::Parse(R"({"objects": [
        {"id": "pre", "components": [{"type": "Probe", "label": "pre"}]},
        {"id": "game", "components": [{"type": "Probe", "label": "game"}]},
        {"id": "end", "components": [{"type": "Probe", "label": "end"}]},
        {"id": "lost", "components": [{"type": "Probe", "label": "lost"}]},
        {"id": "won", "components": [{"type": "Probe", "label": "won"}]},
        {"id": "endOnly", "components": [{"type": "Probe", "label": "endOnly"}]},
        {"id": "anchor", "components": [{"type": "GameStateAnchor",
            "onPreEvent": [{"target": "@pre/Probe", "call": "Poke"}],
            "onGameEvent": [{"target": "@game/Probe", "call": "Poke"}],
            "onEndEvent": [{"target": "@end/Probe", "call": "Poke"}],
            "onLostEvent": [{"target": "@lost/Probe", "call": "Poke"}],
            "onWonEvent": [{"target": "@won/Probe", "call": "Poke"}]}]},
        {"id": "sparse", "components": [{"type": "GameStateAnchor",
            "onEndEvent": [{"target": "@endOnly/Probe", "call": "Poke"}]}]}]})",
                                         "anchors.json", doc, error))
        << error;
    GameController::SetGameState(GameStates::Game);
    Engine::BuildResult built = Engine::SceneData::Build(doc, "anchors.json");
    ASSERT_TRUE(built.ok) << built.error;
    for (Engine::Object* o : built.roots) world.Activate(o);
    Frames(1);
    EXPECT_TRUE(Pokes().empty()) << "the state that holds when enabled is not acted on";

    struct Case {
        GameStates state;
        Ids pokes;
    };
    const Case cases[] = {
        {GameStates::Pre, {"pre"}},
        {GameStates::Game, {"game"}},
        {GameStates::Won, {"won", "end", "endOnly"}},
        {GameStates::Pre, {"pre"}},
        {GameStates::Lost, {"lost", "end", "endOnly"}},
        {static_cast<GameStates>(7), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        GameController::SetGameState(c.state);
        EXPECT_EQ(Pokes(), c.pokes);
    }

    auto anchors = world.FindComponents<GameStateAnchor>();
    ASSERT_EQ(anchors.size(), 2u);
    anchors[0]->SetEnabled(false);
    GameController::SetGameState(GameStates::Won);
    EXPECT_EQ(Pokes(), Ids{"endOnly"}) << "a disabled anchor listens no more";
    anchors[0]->SetEnabled(true);
    GameController::SetGameState(GameStates::Game);
    EXPECT_EQ(Pokes(), Ids{"game"});
}

}  // namespace
}  // namespace Zorvane::GameKit
