// The window on a real X server without a window manager (Xvfb, as on CI or a kiosk): after a
// fullscreen toggle and a resize, the picture, the interface and the pointer all use the size the
// window really has. The test runs itself again under xvfb-run; without xvfb-run it is skipped.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "engine/desktop/Input.h"
#include "engine/desktop/Window.h"
#include "engine/platform/App.h"
#include "engine/platform/Libraries.h"
#include "engine/render/GLRenderer.h"
#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIRect.h"
#include "tests/ui/UITestSupport.h"

namespace {

constexpr const char* InsideMark = "VERDALITH_TEST_IN_XVFB";
// The screen xvfb-run is given: not the window's size, nor its shape.
constexpr int ScreenWidth = 1280, ScreenHeight = 1024;

// Runs this one test again inside xvfb-run; true when it passed there.
testing::AssertionResult PassesUnderXvfb(std::string& output) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) return testing::AssertionFailure() << "skip";
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    // Mesa's GLX keeps a few allocations for the life of the process.
    const std::string command = std::string(InsideMark) +
                                "=1 SDL_VIDEODRIVER=x11 ALSOFT_DRIVERS=null ASAN_OPTIONS=detect_leaks=0 "
                                "xvfb-run -a -s '-screen 0 " +
                                std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) +
                                "x24' /proc/" + std::to_string(::getpid()) + "/exe --gtest_filter=" + filter +
                                " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return testing::AssertionFailure() << "cannot start xvfb-run";
    char buf[512];
    while (fgets(buf, sizeof buf, p)) output += buf;
    const int status = pclose(p);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        output.find("[  PASSED  ] 1 test") != std::string::npos)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "under xvfb-run:\n" << output;
}

// The window's size as the X server has it, asked from outside the game (xwininfo); false when
// the tool is not there.
bool ServerSize(int& width, int& height) {
    FILE* p = popen("xwininfo -name Verdalith 2>/dev/null", "r");
    if (!p) return false;
    char line[256];
    width = height = -1;
    while (fgets(line, sizeof line, p)) {
        std::sscanf(line, " Width: %d", &width);
        std::sscanf(line, " Height: %d", &height);
    }
    pclose(p);
    return width > 0 && height > 0;
}

class WindowSizeTest : public UITestSupport::UITest {
protected:
    bool Inside() const { return std::getenv(InsideMark) != nullptr; }

    void OpenAll() {
        Engine::AppControl::Reset();
        std::string error;
        ASSERT_TRUE(window.Open({}, error)) << error;
        ASSERT_TRUE(renderer.Init(window.Handle())) << "no GL on the X server";
        Engine::KeepLoadedLibraries();
        renderer.Install();
        input = std::make_unique<Engine::DesktopInput>(&window);
        canvas = MakeCanvas();
    }
    void TearDown() override {
        input.reset();
        renderer.Shutdown();
        window.Close();
        UITest::TearDown();
    }

    // Frames until the window reports `width` x `height` (X answers in its own time), within a
    // generous bound.
    void SettleAt(int width, int height) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int w = 0, h = 0;
        while (std::chrono::steady_clock::now() < end) {
            input->Pump();
            window.DrawableSize(w, h);
            if (w == width && h == height && Engine::Screen::Width() == width) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        world.Frame(1.0f / 60);  // the renderer draws one picture at the size found
    }

    // Everything that has a size agrees on `width` x `height`, and a click at the middle of
    // the window is a press at the middle of the interface.
    void ExpectEverywhere(int width, int height) {
        int w = 0, h = 0;
        if (ServerSize(w, h)) {
            EXPECT_EQ(w, width) << "the X window itself";
            EXPECT_EQ(h, height) << "the X window itself";
        }
        window.DrawableSize(w, h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        window.PointSize(w, h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(Engine::Screen::Width(), width);
        EXPECT_EQ(Engine::Screen::Height(), height);
        const Engine::RenderStats& drawn = renderer.LastFrameStats();
        EXPECT_EQ(drawn.outputWidth, width);
        EXPECT_EQ(drawn.outputHeight, height);
        const Engine::ScreenArea root = canvas->GetComponent<Engine::UIRect>()->ScreenRect();
        EXPECT_FLOAT_EQ(root.max.x - root.min.x, static_cast<float>(width));
        EXPECT_FLOAT_EQ(root.max.y - root.min.y, static_cast<float>(height));

        Engine::Object* area = Box("area", canvas, {width / 2.0f, height / 2.0f},
                                   {static_cast<float>(width), static_cast<float>(height)});
        auto* recorder = Recorder(area, "area");
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = window.Id();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = width / 2;
            e.button.y = height / 2;
            SDL_PushEvent(&e);
        }
        input->Pump();
        ASSERT_FALSE(recorder->events.empty()) << "the click at the window's middle reached nothing";
        EXPECT_NEAR(recorder->events[0].position.x, width / 2.0f, 1.0f);
        EXPECT_NEAR(recorder->events[0].position.y, height / 2.0f, 1.0f);
        Engine::DestroyNow(area);
        world.Frame(1.0f / 60);
    }

    Engine::Window window;
    Engine::Renderer renderer;
    std::unique_ptr<Engine::DesktopInput> input;
    Engine::Object* canvas = nullptr;
};

TEST_F(WindowSizeTest, FullscreenAndResizeWithoutAWindowManagerDrawAtTheRealSize) {
    if (!Inside()) {
        std::string output;
        testing::AssertionResult passed = PassesUnderXvfb(output);
        if (!passed && std::string(passed.message()) == "skip") GTEST_SKIP() << "no xvfb-run here";
        EXPECT_TRUE(passed);
        return;
    }
    OpenAll();
    SettleAt(540, 960);
    {
        SCOPED_TRACE("as opened");
        ExpectEverywhere(540, 960);
    }

    // F11, as the player presses it.
    SDL_Event f11{};
    f11.type = SDL_KEYDOWN;
    f11.key.windowID = window.Id();
    f11.key.keysym.scancode = SDL_SCANCODE_F11;
    f11.key.keysym.sym = SDLK_F11;
    SDL_PushEvent(&f11);
    input->Pump();
    EXPECT_TRUE(window.Fullscreen());
    SettleAt(ScreenWidth, ScreenHeight);
    {
        SCOPED_TRACE("fullscreen");
        ExpectEverywhere(ScreenWidth, ScreenHeight);
    }

    window.SetFullscreen(false);
    SettleAt(540, 960);
    {
        SCOPED_TRACE("back in the window");
        ExpectEverywhere(540, 960);
    }

    SDL_SetWindowSize(window.Handle(), 700, 500);
    SettleAt(700, 500);
    {
        SCOPED_TRACE("resized to landscape");
        ExpectEverywhere(700, 500);
    }
}

}  // namespace
