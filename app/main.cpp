// verdalith: parses the flags, triggers the start-up moments around the first scene and
// runs the frame loop until the run's limit or a quit request.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "app/Flags.h"
#include "engine/audio/Audio.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/desktop/DesktopLoop.h"
#include "engine/desktop/DevOverlay.h"
#include "engine/desktop/Input.h"
#include "engine/platform/App.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/Memory.h"
#include "engine/platform/Phone.h"
#include "engine/platform/Report.h"
#include "engine/platform/Services.h"
#include "engine/render/GLRenderer.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Startup.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "engine/ui/PointerScript.h"
#include "src/screens/GameUI.h"
#include "src/state/GameController.h"
#include "src/tools/Autopilot.h"
#include "src/tools/DevTools.h"
#include "src/tools/Shotframe.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

using namespace Engine;

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "verdalith: %s\n", message.c_str());
    return 2;
}

ReportProvider coreReport([](nlohmann::json& j) {
    j["frames"] = Time::FrameCount();
    j["gameTime"] = Time::FrameTime();
    j["realTime"] = Time::RealTimeSinceStart();
    j["sceneIndex"] = SceneManager::ActiveSceneIndex();
    j["sceneName"] = SceneManager::ActiveSceneName();
    j["errorCount"] = Log::ErrorCount();
    j["seed"] = Random::CurrentSeed();
});

// Enter or the gamepad's south button: Play on the pre-game screen, Next on the end screen.
void PressMainButton() {
    using Zorvane::GameKit::GameController;
    using Zorvane::GameKit::GameStates;
    auto* ui = Zorvane::GameKit::GameUI::Instance();
    if (!ui) return;
    GameStates state = GameController::GameState();
    if (state == GameStates::Pre)
        ui->Play();
    else if (state == GameStates::Won || state == GameStates::Lost)
        ui->Next();
}

int RunWindowedGame(const Verdalith::App::Flags& flags) {
#if defined(__EMSCRIPTEN__)
    // The browser runs the frames after this returns: the renderer outlives the call.
    Renderer& renderer = *new Renderer;
#else
    Renderer renderer;
#endif
    WindowedOptions options;
    if (flags.frames) options.maxFrames = *flags.frames;
    if (flags.seconds) options.maxSeconds = *flags.seconds;
    options.recordPath = flags.record;
    if (flags.windowWidth > 0) {
        options.window.width = flags.windowWidth;
        options.window.height = flags.windowHeight;
    }
    options.onWindowReady = [&renderer](SDL_Window* window) {
        if (!renderer.Init(window)) {
            std::fprintf(stderr, "verdalith: the renderer cannot start on this display\n");
            AppControl::Quit();
            return;
        }
        renderer.Install();
        renderer.UseCanvasInterface([] {
            const DesktopInput* in = DesktopInput::Current();
            return in ? in->EdgeFlashLevel() : 0.0f;
        });
        if (DesktopInput* in = DesktopInput::Current()) {
            in->mainButton = PressMainButton;
            // A script played in a window goes through the window's input, so --record holds it.
            if (PointerScript::Playing()) in->PlayScriptsAsEvents();
        }
        renderer.SetBeforePresent([] {
            if (DevOverlay* overlay = DevOverlay::Current()) overlay->Render();
        });
    };
    options.devOverlay = flags.dev;
    DevOverlay::SetToolsHook(Zorvane::DevTools::SetOverlayOpen);
    options.onWindowClosing = [&renderer] { renderer.Shutdown(); };
    return RunWindowed(options);
}

}  // namespace

#if defined(__EMSCRIPTEN__)
// The page's test hook (window.verdalith.report()): the --report fields as JSON text, at any
// moment of the run; the caller frees it.
extern "C" EMSCRIPTEN_KEEPALIVE char* verdalith_report() {
    const std::string text = DumpJsonSafely(Report::Collect());
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}
#endif

int main(int argc, char** argv) {
    Memory::KeepBigBlocksApart();
    std::vector<std::string> args(argv + 1, argv + argc);
    Verdalith::App::Flags flags;
    std::string error;
    if (!Verdalith::App::ParseFlags(args, flags, error)) {
        return Fail(error + " (verdalith --help lists the flags)");
    }
    if (flags.help) {
        std::printf("%s", Verdalith::App::Usage().c_str());
        return 0;
    }
    if (!flags.device.empty() && !SimulatedDevice::Configure(flags.device, error))
        return Fail("--device: " + error);
    if (!flags.device.empty()) PhoneMode::Set(true);
    Log::SetPrintLevel(flags.logLevel == "error" ? LogLevel::Error : LogLevel::Info);
    if (!flags.assets.empty()) Assets::SetRoot(flags.assets);
    if (!flags.dataDir.empty()) DataFolder::SetPath(flags.dataDir);
    // Read first, since a recording carries the seed of the run it was made in.
    std::optional<PointerScript> input;
    if (!flags.input.empty() && !(input = PointerScript::Load(flags.input, error))) return Fail(error);
    const bool replay = input && input->Recording();
    if (replay && !flags.headless)
        return Fail("--input: " + flags.input + " is a recording; replay it with --headless");
    std::optional<uint64_t> seed = flags.seed;
    if (!seed && replay) seed = input->Recording()->seed;
    Random::Seed(seed ? *seed
                      : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));

    const bool windowed = !flags.headless;
    const double frameTime = 1.0 / 60.0;
    int64_t frameLimit = flags.frames    ? *flags.frames
                         : flags.seconds ? static_cast<int64_t>(std::llround(*flags.seconds / frameTime))
                         : replay        ? static_cast<int64_t>(input->Recording()->frameTimes.size())
                                         : static_cast<int64_t>(300.0 / frameTime);
    // A replay steps the recorded frames; frames past its end (a longer --frames) take 1/60 s.
    const std::vector<float> recordedFrames = replay ? input->Recording()->frameTimes : std::vector<float>{};
    const std::vector<float> recordedReal = replay ? input->Recording()->realTimes : std::vector<float>{};
    // A player hears the game; headless runs keep the virtual mix so they stay exact.
    if (windowed) Audio::UseBackend("openal");

    Startup::Run(StartupMoment::CodeLoaded);
    if (!flags.scene.empty()) {
        if (!Files::Exists(flags.scene))
            return Fail(flags.scene +
                        (Files::Present(flags.scene) ? ": not a regular file" : ": no such scene file"));
        SceneManager::UseSingleScene(flags.scene);
    } else if (!SceneManager::LoadBuildList(error)) {
        return Fail(error);
    }
    if (!SceneManager::Prepare(0, error)) return Fail(error);
    Startup::Run(StartupMoment::BeforeFirstScene);
    SceneManager::CommitPrepared();
    Startup::Run(StartupMoment::AfterFirstSceneLoaded);

    World& world = World::Get();
    PointerScript::MainButton() = PressMainButton;
    if (input) PointerScript::Play(std::move(*input));
    if (flags.autopilot.value_or(!input && !windowed)) Zorvane::Autopilot::Install();
    // --capture: one picture through the screenshot tool's path; headless runs draw offscreen.
    Renderer captureRenderer;
    if (!flags.capture.empty()) {
        if (!windowed) {
            if (!captureRenderer.InitOffscreen(WindowOptions{}.width, WindowOptions{}.height))
                return Fail("--capture: no OpenGL 3.3 context to draw the frame with");
            captureRenderer.Install();
            captureRenderer.UseCanvasInterface();
        }
        Zorvane::Shotframe::CaptureOnce(flags.capture, flags.captureAt, flags.captureFactor);
        if (!flags.frames && !flags.seconds)
            frameLimit = static_cast<int64_t>(std::ceil(flags.captureAt / frameTime)) + 2;
    }
    if (windowed) {
        int rc = RunWindowedGame(flags);
        if (rc != 0) return rc;
    } else {
        for (int64_t f = 0; f < frameLimit && !AppControl::QuitRequested(); f++) {
            // A window reads its input before the world's frame; a replay feeds it there too.
            if (replay) PointerScript::FeedFrame(f);
            const size_t i = static_cast<size_t>(f);
            world.Frame(i < recordedFrames.size() ? recordedFrames[i] : static_cast<float>(frameTime),
                        i < recordedReal.size() ? recordedReal[i] : -1.0f);
        }
        world.SendAppQuit();
        Log::Info("headless run: " + std::to_string(Time::FrameCount()) + " frames, " +
                  std::to_string(static_cast<int>(Time::FrameTime())) + " s of game time; on level " +
                  std::to_string(Zorvane::GameKit::GameController::LevelIndex() + 1) + " (scene " +
                  SceneManager::ActiveSceneName() + ")");
    }
    // A real analytics service keeps its buffer on the device between runs; ours writes
    // what is still buffered, so no event of the run is lost at exit.
    AnalyticsClient::SendBuffered();

    if (!flags.report.empty()) {
        std::string reportError;
        if (!Files::WriteText(flags.report, DumpJsonSafely(Report::Collect()) + "\n", &reportError))
            std::fprintf(stderr, "verdalith: %s\n", reportError.c_str());
    }
    // Ends every object the way a scene change would, so OnDestroyed runs on quit too.
    world.Reset();
    captureRenderer.Shutdown();
    Audio::Reset();
    if (!flags.capture.empty() && !Zorvane::Shotframe::CaptureWritten()) {
        std::fprintf(stderr, "verdalith: --capture: %s was not written (see the log)\n",
                     flags.capture.c_str());
        return 1;
    }
    return 0;
}
