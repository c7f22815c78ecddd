// The developer overlay on an offscreen window with the real renderer: F1 opens and closes it
// (making the tools once), keys reach DevInput only while it is open, a frame draws, and on the
// simulated phone nothing of it starts.
#include "engine/desktop/DevOverlay.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/desktop/DevDraw.h"
#include "engine/desktop/Window.h"
#include "engine/platform/Libraries.h"
#include "engine/platform/Phone.h"
#include "engine/render/GLRenderer.h"
#include "engine/scene/Object.h"
#include "engine/ui/Screen.h"
#include "src/tools/DevTools.h"
#include "src/tools/Shotframe.h"
#include "tests/support/Probe.h"

namespace {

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
        if (!window.Open({}, error)) GTEST_SKIP() << "no SDL video here: " << error;
        if (!renderer.Init(window.Handle())) GTEST_SKIP() << "no GL context here";
        Engine::KeepLoadedLibraries();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Engine::DevOverlay::SetToolsHook([this](bool open) {
            opens.push_back(open);
            Zorvane::DevTools::SetOverlayOpen(open);
        });
        Engine::DevInput::Clear();
    }
    void TearDown() override {
        Engine::DevOverlay::SetToolsHook(nullptr);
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

    Press(SDLK_RETURN);
    EXPECT_EQ(QueuedKeyDowns(), std::vector<SDL_Keycode>{SDLK_RETURN}) << "Enter still presses Play / Next";
    EXPECT_TRUE(Engine::DevInput::ButtonDown("Submit"));
    int drawn = 0;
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
    QueuedKeyDowns();
    EXPECT_FALSE(overlay.IsOpen());
    EXPECT_FALSE(Zorvane::DevTools::ToolsObject()->ShownInScene());
    EXPECT_EQ(opens, (std::vector<bool>{true, false}));

    overlay.Shutdown();
    EXPECT_EQ(Engine::DevOverlay::Current(), nullptr);
    Press(SDLK_F1);
    EXPECT_EQ(QueuedKeyDowns(), std::vector<SDL_Keycode>{SDLK_F1}) << "the filter is gone with the overlay";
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
    overlay.Render();
}

}  // namespace
