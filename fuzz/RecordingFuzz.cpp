// Recordings as --input reads them, replayed headless the way the app replays one: each recorded
// frame's events are fed before the world's frame, which runs the recorded frame and real times,
// into the game's interface (the heads-up display and the tutorial over it) with the main button
// pointed where the app points it. Properties: a refused recording is one line naming the file;
// an accepted one sends every event, ends with each pointer down exactly when its last down or up
// was a down and with the screen its last resize gave, runs its frames' game time, and replays to
// the same run a second time.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Random.h"
#include "engine/platform/Files.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/Services.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "engine/ui/PointerScript.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIInput.h"
#include "fuzz/FuzzSupport.h"
#include "src/feedback/Effects.h"
#include "src/feedback/Haptic.h"
#include "src/language/LanguageManager.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Lawnmower.h"
#include "src/save/SaveLoad.h"
#include "src/save/Settings.h"
#include "src/screens/GameUI.h"
#include "src/state/GameController.h"

using Engine::PointerScript;
using FuzzSupport::Check;

namespace {

// A replay runs every recorded frame; past these the rest of the events arrive in the last frame
// run, so that a long recording still sends all it holds without a long run per input.
constexpr size_t FramesRun = 60;

// Counts the pause notices the replay sends to the world.
class PauseCounter : public Engine::Component {
public:
    static inline int pauses = 0, resumes = 0;
    void OnAppPause(bool paused) override { (paused ? pauses : resumes)++; }
};
Engine::Registration<PauseCounter> pauseCounterType("FuzzPauseCounter", [](auto&) {});

int presses = 0;

// Back to a game that has not started. The templates the interface is cloned from stay built
// (parsing them is most of a replay's cost otherwise); everything in play goes, kept objects too.
void ResetGame() {
    Engine::PointerScript::Stop();
    Engine::SceneManager::Reset();
    Engine::World& world = Engine::World::Get();
    world.DestroyNow(world.RootObjects());
    Engine::Time::Driver::Reset();
    Engine::Time::SetTimeScale(1);
    Zorvane::GameKit::GameController::Reset();
    Zorvane::GameKit::Settings::Reset();
    Zorvane::GameKit::SaveLoad::Reset();
    Zorvane::GameKit::Haptic::Reset();
    Zorvane::GameKit::LanguageManager::Reset();
    Verdalith::Lawnmower::ResetShared();
    Verdalith::GrassPlane::ResetShared();
    Zorvane::GameKit::EffectSpawner::Reset();
    Engine::ResetServices();
    Engine::Audio::Reset();
    Engine::UIInput::Reset();
    Engine::Screen::ResetSize();
    Engine::SimulatedDevice::Configure(Engine::SimulatedDevice::Profile{});
    PauseCounter::pauses = PauseCounter::resumes = 0;
    presses = 0;
}

// The app's main button: Play before a level, Next after one.
void PressMainButton() {
    using Zorvane::GameKit::GameController;
    using Zorvane::GameKit::GameStates;
    presses++;
    auto* ui = Zorvane::GameKit::GameUI::Instance();
    if (!ui) return;
    GameStates state = GameController::GameState();
    if (state == GameStates::Pre)
        ui->Play();
    else if (state == GameStates::Won || state == GameStates::Lost)
        ui->Next();
}

// What a run leaves: the clocks, the screen, the pointers, the game's state, the random stream
// and where every object of the interface ended.
std::string Outcome(const std::map<int, bool>& pointers) {
    std::string out =
        std::to_string(Engine::Time::FrameCount()) + " " + std::to_string(Engine::Time::FrameTime()) + " " +
        std::to_string(Engine::Screen::Width()) + "x" + std::to_string(Engine::Screen::Height()) + " state " +
        std::to_string(static_cast<int>(Zorvane::GameKit::GameController::GameState())) + " random " +
        std::to_string(Engine::Random::Next());
    for (const auto& [id, down] : pointers)
        out += " " + std::to_string(id) + (Engine::UIInput::IsPointerDown(id) ? "d" : "u") +
               (Engine::UIInput::IsDragging(id) ? "D" : "");
    for (Engine::Object* o : Engine::World::Get().Objects()) {
        Engine::Vec3 p = o->GetTransform().Position();
        char buf[96];
        std::snprintf(buf, sizeof buf, " %a,%a,%a%c", p.x, p.y, p.z, o->ShownInScene() ? '+' : '-');
        out += o->Name() + buf;
    }
    return out;
}

// The interface as a level shows it, built once: parsing its templates is most of what a replay
// costs otherwise. Each replay puts a fresh copy in play.
Engine::Object* Interface() {
    static Engine::Object* original = [] {
        Engine::Json doc;
        std::string error;
        const std::string file = std::string(VERDALITH_FIXTURE_DIR) + "/play/Interface.json";
        Check(Engine::SceneData::ParseFile(file, doc, error), "the interface does not read: " + error);
        Engine::Json scene = {
            {"objects", Engine::Json::array({{{"id", "interface"}, {"children", doc["objects"]}}})}};
        Engine::BuildResult built = Engine::SceneData::Build(scene, file);
        Check(built.ok && built.roots.size() == 1, "the interface does not build: " + built.error);
        built.roots.front()->KeepAcrossLoads();
        return built.roots.front();
    }();
    return original;
}

std::string Replay(const PointerScript& script) {
    ResetGame();
    Engine::World& world = Engine::World::Get();
    Engine::Object* ui = world.Clone(Interface(), true);
    world.Activate(ui);
    Zorvane::GameKit::GameController::Init();
    world.Activate(world.CreateDormant("pauses"));
    world.FindObject("pauses")->AddComponent<PauseCounter>();

    const PointerScript::Run& run = *script.Recording();
    Engine::Random::Seed(run.seed.value_or(0));
    PointerScript::MainButton() = PressMainButton;
    PointerScript::Play(script);

    // What the events say each pointer and the screen end as.
    std::map<int, bool> pointers;
    int pressEvents = 0, pauseEvents = 0, resumeEvents = 0;
    Engine::Vec2 screen =
        run.screen.value_or(Engine::Vec2{Engine::Screen::DefaultWidth, Engine::Screen::DefaultHeight});
    for (const auto& s : script.Steps()) {
        using T = PointerScript::Type;
        if (s.type == T::Down) pointers[s.id] = true;
        if (s.type == T::Up) pointers[s.id] = false;
        if (s.type == T::Move) pointers.try_emplace(s.id, false);
        if (s.type == T::Press) pressEvents++;
        // Before the first frame no component has started, so none hears a pause fed then (in a
        // window as in the replay); events past the frames run are fed in the last one.
        const bool heard =
            std::min<int64_t>(s.frame,
                              static_cast<int64_t>(std::min(run.frameTimes.size(), FramesRun)) - 1) >= 1;
        if (s.type == T::Pause && heard) pauseEvents++;
        if (s.type == T::Resume && heard) resumeEvents++;
        if (s.type == T::Screen) screen = s.position;
    }

    const size_t frames = std::min(run.frameTimes.size(), FramesRun);
    double gameTime = 0;
    for (size_t f = 0; f < frames; f++) {
        const bool last = f + 1 == frames;
        PointerScript::FeedFrame(last ? static_cast<int64_t>(run.frameTimes.size())
                                      : static_cast<int64_t>(f));
        world.Frame(run.frameTimes[f], f < run.realTimes.size() ? run.realTimes[f] : -1.0f);
        gameTime += std::min(run.frameTimes[f], Engine::Time::MaxFrameDelta) * Engine::Time::TimeScale();
    }
    if (frames == 0) PointerScript::FeedFrame(0);

    Check(PointerScript::Finished(), "a replay leaves events unsent");
    Check(presses == pressEvents, "the main button is pressed " + std::to_string(presses) + " times for " +
                                      std::to_string(pressEvents) + " presses");
    Check(PauseCounter::pauses == pauseEvents && PauseCounter::resumes == resumeEvents,
          "the world hears " + std::to_string(PauseCounter::pauses) + " pauses and " +
              std::to_string(PauseCounter::resumes) + " resumes for " + std::to_string(pauseEvents) +
              " and " + std::to_string(resumeEvents));
    Check(Engine::Time::FrameCount() == static_cast<int64_t>(frames), "the replay runs other frames");
    Check(std::fabs(Engine::Time::FrameTime() - gameTime) <= 1e-3 * (1 + gameTime),
          "the game clock is not the recorded frames' time");
    Check(Engine::Screen::Width() == static_cast<int>(screen.x) &&
              Engine::Screen::Height() == static_cast<int>(screen.y),
          "the screen is not the recording's last size");
    for (const auto& [id, down] : pointers)
        Check(Engine::UIInput::IsPointerDown(id) == down,
              "pointer " + std::to_string(id) + " ends " + (down ? "up" : "down") + " against its events");
    std::string outcome = Outcome(pointers);
    PointerScript::Stop();
    return outcome;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return FuzzSupport::MutateJsonNumbers(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Quiet();
    // Saves and the services' event files go into a folder of the run's own.
    static const bool folder = (Engine::DataFolder::SetPath(FuzzSupport::TempFolder()), true);
    (void)folder;
    std::string error;
    auto script = PointerScript::Parse(FuzzSupport::Text(data, size), "run.json", error);
    if (!script) {
        Check(error.rfind("run.json", 0) == 0, "the error does not start with the file: " + error);
        Check(error.find('\n') == std::string::npos, "the error is not one line: " + error);
        return 0;
    }
    if (!script->Recording()) return 0;  // a hand-written script: PointerScriptFuzz's
    std::string first = Replay(*script);
    std::string second = Replay(*script);
    Check(first == second, "a recording replays to another run:\n" + first + "\n" + second);
    ResetGame();
    return 0;
}
