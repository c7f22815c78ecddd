// The developer overlay on an offscreen window with the real renderer: F1 opens and closes it
// (making the tools once), keys reach DevInput only while it is open, a frame draws, and on the
// simulated phone nothing of it starts.
#include "engine/desktop/DevOverlay.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/desktop/DevDraw.h"
#include "engine/desktop/Window.h"
#include "engine/platform/Files.h"
#include "engine/platform/Libraries.h"
#include "engine/platform/Phone.h"
#include "engine/render/GLApi.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Image.h"
#include "engine/scene/Object.h"
#include "engine/ui/Screen.h"
#include "src/tools/DevTools.h"
#include "src/tools/Shotframe.h"
#include "tests/support/Probe.h"

namespace {

// Sends a down and an up for one key, reusing the event so both carry the same keysym. SDL runs a
// filter set with SDL_SetEventFilter inside SDL_PushEvent, so a key it drops never enters the
// queue.
void Press(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

// What reached the game's queue: the filter drops what the overlay keeps for itself.
std::vector<SDL_Keycode> QueuedKeyDowns() {
    std::vector<SDL_Keycode> keys;
    SDL_Event e;
    // Polls until the queue is empty and discards other event types, so each call reports only the
    // presses since the last one. That is what lets the tests compare against an exact list.
    while (SDL_PollEvent(&e))
        if (e.type == SDL_KEYDOWN) keys.push_back(e.key.keysym.sym);
    return keys;
}

class DevOverlayTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        // A skip returns from SetUp at once, but GoogleTest still calls TearDown, which therefore
        // also runs when the window or renderer did not start.
        if (!window.Open({}, error)) GTEST_SKIP() << "no SDL video here: " << error;
        if (!renderer.Init(window.Handle())) GTEST_SKIP() << "no GL context here";
        Engine::KeepLoadedLibraries();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Records each call in order and passes it on to the real tools, so a test can check both.
        // The lambda captures this, so TearDown has to clear the hook before the fixture is
        // destroyed.
        Engine::DevOverlay::SetToolsHook([this](bool open) {
            opens.push_back(open);
            Zorvane::DevTools::SetOverlayOpen(open);
        });
        Engine::DevInput::Clear();
    }
    void TearDown() override {
        Engine::DevOverlay::SetToolsHook(nullptr);
        // The phone test turns this on; left set, it would carry over into later tests in the same
        // process.
        Engine::PhoneMode::Set(false);
        Engine::DevInput::Clear();
        renderer.Shutdown();
        window.Close();
        Engine::Screen::ResetSize();
        WorldTest::TearDown();
    }
    Engine::Window window;
    Engine::Renderer renderer;
    std::vector<bool> opens;
};

TEST_F(DevOverlayTest, F1OpensTheToolsAndKeysReachThemOnlyWhileOpen) {
    Engine::DevOverlay overlay(window.Handle(), false);
    ASSERT_TRUE(overlay.Ready());
    EXPECT_EQ(Engine::DevOverlay::Current(), &overlay);
    EXPECT_FALSE(overlay.IsOpen());

    Press(SDLK_RETURN);
    EXPECT_EQ(QueuedKeyDowns(), std::vector<SDL_Keycode>{SDLK_RETURN}) << "closed: Enter is the game's";
    EXPECT_FALSE(Engine::DevInput::KeyDown("Return"));
    EXPECT_EQ(Zorvane::DevTools::ToolsObject(), nullptr) << "no tools before the first opening";

    Press(SDLK_F1);
    EXPECT_TRUE(QueuedKeyDowns().empty()) << "F1 belongs to the overlay";
    EXPECT_TRUE(overlay.IsOpen());
    ASSERT_NE(Zorvane::DevTools::ToolsObject(), nullptr);
    EXPECT_NE(Zorvane::DevTools::ToolsObject()->GetComponent<Zorvane::Shotframe>(), nullptr);

    // Unlike F1, Enter goes both ways while the overlay is open: it stays in the game's queue, and
    // DevInput reports it as the Submit button.
    Press(SDLK_RETURN);
    EXPECT_EQ(QueuedKeyDowns(), std::vector<SDL_Keycode>{SDLK_RETURN}) << "Enter still presses Play / Next";
    EXPECT_TRUE(Engine::DevInput::ButtonDown("Submit"));
    int drawn = 0;
    // The callback holds drawn by reference, so it is removed by its handle while that local still
    // exists.
    int handle = Engine::DevDrawers::Add([&](Engine::GuiPainter& p) {
        drawn++;
        EXPECT_FLOAT_EQ(p.Size().x, static_cast<float>(Engine::Screen::Width()));
    });
    renderer.Install();
    renderer.SetBeforePresent([&] { overlay.Render(); });
    world.Frame(1.0f / 60);  // the renderer draws, and the overlay before the swap
    Engine::DevDrawers::Remove(handle);
    EXPECT_EQ(drawn, 1);
    EXPECT_FALSE(Engine::DevInput::KeyDown("Return")) << "presses last one overlay frame";

    Press(SDLK_F1);
    // Called only to drain the queue, so the last comparison sees just its own F1.
    QueuedKeyDowns();
    EXPECT_FALSE(overlay.IsOpen());
    EXPECT_FALSE(Zorvane::DevTools::ToolsObject()->ShownInScene());
    EXPECT_EQ(opens, (std::vector<bool>{true, false}));

    overlay.Shutdown();
    EXPECT_EQ(Engine::DevOverlay::Current(), nullptr);
    Press(SDLK_F1);
    EXPECT_EQ(QueuedKeyDowns(), std::vector<SDL_Keycode>{SDLK_F1}) << "the filter is gone with the overlay";
}

// Every window open at once in the phone-shaped 540 x 960 window, the screenshot tool showing
// all its options: the windows lie inside the window and apart from each other, nothing inside
// reaches past a window's edge (a cut-off label), and after Take the tool says where the picture
// went. VERDALITH_OVERLAY_SHOT=FILE.png keeps a picture of the overlay to look at.
TEST_F(DevOverlayTest, AtPhoneWidthThePanelsFitApartAndTakeNamesItsFile) {
    ASSERT_EQ(Engine::Screen::Width(), 540);
    ASSERT_EQ(Engine::Screen::Height(), 960);
    Engine::DevOverlay overlay(window.Handle(), true);
    ASSERT_TRUE(overlay.Ready());
    ASSERT_TRUE(overlay.ShowWindow("Inspector", true));
    ASSERT_TRUE(overlay.ShowWindow("Screenshot tool", true));
    auto* shot = Zorvane::DevTools::ToolsObject()->GetComponent<Zorvane::Shotframe>();
    ASSERT_NE(shot, nullptr);
    // Under the test's data folder, which the fixture removes.
    const std::filesystem::path folder = std::filesystem::path(Engine::DataFolder::Path()) / "shots";
    std::filesystem::create_directories(folder);
    shot->path = folder.string();
    shot->dateStamp = false;
    shot->crop = true;
    shot->compositionGrid = true;

    const char* keep = std::getenv("VERDALITH_OVERLAY_SHOT");
    bool grab = false;
    renderer.Install();
    renderer.SetBeforePresent([&] {
        overlay.Render();
        if (!grab || !keep) return;
        Engine::Image picture(Engine::Screen::Width(), Engine::Screen::Height());
        glReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.Pixel(0, 0));
        std::string error;
        // Image keeps GL's bottom-up rows and writes them upright.
        EXPECT_TRUE(Engine::Image::WritePNG(picture, keep, 3, error)) << error;
    });

    shot->Take();
    for (int i = 0; i < 20 && shot->LastMessage().empty(); i++) world.Frame(1.0f / 60);
    const std::string file = (folder / "Screenshot.png").string();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(shot->LastMessage().find(file), std::string::npos) << shot->LastMessage();
    // ImGui measures a window's contents a frame late; the third frame shows the settled layout.
    for (int i = 0; i < 3; i++) {
        grab = i == 2;
        world.Frame(1.0f / 60);
    }

    std::vector<Engine::DevOverlay::Panel> windows;
    for (const auto& p : overlay.Panels()) {
        SCOPED_TRACE(p.name);
        // A widget reaching past the inside of its window is drawn cut off at the edge.
        EXPECT_LE(p.contentWidth, p.innerWidth + 1.0f);
        if (!p.child) windows.push_back(p);
    }
    std::vector<std::string> names;
    for (const auto& w : windows) names.push_back(w.name);
    for (const char* expected : {"Developer", "Inspector", "Screenshot tool", "Shotframe"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    for (size_t i = 0; i < windows.size(); i++) {
        const auto& a = windows[i];
        SCOPED_TRACE(a.name);
        EXPECT_GE(a.x, 0);
        EXPECT_GE(a.y, 0);
        EXPECT_LE(a.x + a.width, 540.0f);
        EXPECT_LE(a.y + a.height, 960.0f);
        for (size_t j = i + 1; j < windows.size(); j++) {
            const auto& b = windows[j];
            const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                               b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
        }
    }
}

TEST_F(DevOverlayTest, OnThePhoneNothingStarts) {
    Engine::PhoneMode::Set(true);
    Engine::DevOverlay overlay(window.Handle(), true);
    EXPECT_FALSE(overlay.Ready());
    EXPECT_FALSE(overlay.IsOpen());
    EXPECT_EQ(Engine::DevOverlay::Current(), nullptr);
    Press(SDLK_F1);
    EXPECT_EQ(QueuedKeyDowns(), std::vector<SDL_Keycode>{SDLK_F1});
    EXPECT_TRUE(opens.empty());
    // Render has to return normally even on an overlay that never became ready.
    overlay.Render();
}

}  // namespace
