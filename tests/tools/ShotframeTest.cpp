#include "src/tools/Shotframe.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/desktop/DevDraw.h"
#include "engine/platform/Files.h"
#include "engine/platform/Phone.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Image.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "src/tools/DevTools.h"
#include "tests/support/Probe.h"

namespace Zorvane {
namespace {

namespace fs = std::filesystem;

// A null pixel counts as not red, so a position outside the picture fails an expectation instead
// of crashing.
bool Red(const uint8_t* p) {
    return p && p[0] > 200 && p[1] < 60 && p[2] < 60;
}

// Each pixel tells where it is: red = column, green = row from the bottom.
Engine::Image Numbered(int w, int h) {
    Engine::Image img(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = img.Pixel(x, y);
            // One byte holds the position, so a picture wider or higher than 256 would repeat its
            // numbers.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
            p[3] = 255;
        }
    return img;
}

class ShotframeTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        folder = fs::temp_directory_path() / ("verdalith-shots-" + std::to_string(::getpid()));
        // Process ids are reused, so a folder left by an earlier run may already hold files of the
        // same names.
        fs::remove_all(folder);
        Engine::DevInput::Clear();
    }
    void TearDown() override {
        Engine::PhoneMode::Set(false);
        Engine::FrameCapture::Clear();
        Engine::FrameCapture::SetInterfaceHidden(false);
        Engine::DevInput::Clear();
        // The list is static and outlives the component. A listener left in it would still write
        // to a vector local to the finished test.
        Shotframe::onScreenshotTaken.Clear();
        fs::remove_all(folder);
        WorldTest::TearDown();
    }
    Shotframe* Tool() {
        Engine::Object* o = Engine::CreateObject("Shots");
        auto* s = o->AddComponent<Shotframe>();
        s->path = folder.string();
        return s;
    }
    fs::path folder;
};

// A fresh component and a reset one are not the same: unhideTime starts at 6 but Reset sets it to
// 4.
TEST_F(ShotframeTest, DefaultsAndTheResetValues) {
    Shotframe* s = Tool();
    EXPECT_EQ(s->factor, 1);
    EXPECT_TRUE(s->useInput);
    EXPECT_EQ(s->button, "Submit");
    EXPECT_FLOAT_EQ(s->unhideTime, 6);
    EXPECT_EQ(s->guiPosition, Shotframe::GUIPositions::LeftTop);
    s->name = "x";
    s->factor = 3;
    s->grid = "Thirds";
    s->key = "F12";
    s->useGUI = s->crop = s->compositionGrid = true;
    s->dateStamp = false;
    s->Reset();
    EXPECT_EQ(s->name, "Screenshot");
    EXPECT_EQ(s->path, Engine::DataFolder::Path());
    EXPECT_EQ(s->factor, 1);
    EXPECT_TRUE(s->grid.empty());
    EXPECT_TRUE(s->key.empty());
    EXPECT_TRUE(s->dateStamp);
    EXPECT_FALSE(s->useGUI || s->crop || s->compositionGrid);
    EXPECT_FLOAT_EQ(s->unhideTime, 4);
}

TEST_F(ShotframeTest, CropCountsRowsFromTheBottomAndMarginsKeepTenPixels) {
    Shotframe* s = Tool();
    s->left = 3;
    s->right = 5;
    s->top = 2;
    s->bottom = 4;
    // 40 - 3 - 5 = 32 columns and 30 - 2 - 4 = 24 rows remain. The last pixel is therefore column
    // 3 + 31 = 34 and row 2 + 23 = 25.
    Engine::Image crop = s->CropImage(Numbered(40, 30));
    ASSERT_EQ(crop.width, 32);
    ASSERT_EQ(crop.height, 24);
    // The block starts at column `left` and at row `top` counted from the bottom edge.
    EXPECT_EQ(crop.Pixel(0, 0)[0], 3);
    EXPECT_EQ(crop.Pixel(0, 0)[1], 2);
    EXPECT_EQ(crop.Pixel(31, 23)[0], 34);
    EXPECT_EQ(crop.Pixel(31, 23)[1], 25);
    // Margins that leave nothing keep the picture whole, with a log line.
    s->left = 30;
    // 30 + 30 is more than the 40 columns there are.
    s->right = 30;
    EXPECT_EQ(s->CropImage(Numbered(40, 30)).width, 40);
    EXPECT_TRUE(Engine::Log::Contains("leave nothing"));

    s->left = 500;
    s->right = -4;
    s->top = 120;
    s->bottom = 3;
    // Each margin is held between 0 and half of what is left after ten pixels: (100 - 10) / 2 = 45
    // across, and (61 - 10) / 2 = 25.5, cut to 25, upwards. Even with both margins at their limit,
    // at least ten pixels stay.
    s->ValidateMargins(100, 61);
    EXPECT_EQ(s->left, 45);
    EXPECT_EQ(s->right, 0);
    EXPECT_EQ(s->top, 25);
    EXPECT_EQ(s->bottom, 3);
}

TEST_F(ShotframeTest, FileNamesStampsAndWindowPlaces) {
    Shotframe* s = Tool();
    s->name = "Farm/View";
    s->dateStamp = false;
    EXPECT_EQ(s->NextFilePath(), (folder / "Farm_View.png").string());
    s->dateStamp = true;
    std::string stamped = fs::path(s->NextFilePath()).filename().string();
    EXPECT_TRUE(std::regex_match(stamped, std::regex(R"(Farm_View_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.png)")))
        << stamped;

    const Engine::Vec2 view{800, 600};
    // The bottom places keep the window's own height and a 10-pixel margin above the edge.
    const float bottom = 600 - Shotframe::WindowHeight - 10;
    struct Case {
        Shotframe::GUIPositions where;
        Engine::Vec2 at;
    } cases[] = {{Shotframe::GUIPositions::LeftTop, {10, 10}},
                 {Shotframe::GUIPositions::RightTop, {534, 10}},
                 {Shotframe::GUIPositions::RightBottom, {534, bottom}},
                 {Shotframe::GUIPositions::LeftBottom, {10, bottom}},
                 {Shotframe::GUIPositions::Explicit, {77, 88}}};
    s->position = {77, 88};
    for (const Case& c : cases) {
        s->guiPosition = c.where;
        EXPECT_FLOAT_EQ(s->WindowPosition(view).x, c.at.x);
        EXPECT_FLOAT_EQ(s->WindowPosition(view).y, c.at.y);
    }
}

TEST_F(ShotframeTest, EnterPrintScreenAndTheKeyAskForAShotExceptOnAPhone) {
    Shotframe* s = Tool();
    struct Case {
        const char* key;
        bool onPrintScreen;
        std::string custom;
        bool takes;
    } cases[] = {
        {"Return", false, "", true},     {"Keypad Enter", false, "", true}, {"PrintScreen", false, "", false},
        {"PrintScreen", true, "", true}, {"F12", false, "F12", true},       {"F12", false, "", false},
        {"Space", false, "F12", false},
    };
    // One component serves all the cases, so the log is emptied before each and the key state
    // after it; otherwise one case's take would count for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Engine::Log::Clear();
        s->onPrintScreen = c.onPrintScreen;
        s->key = c.custom;
        Engine::DevInput::NoteKeyDown(c.key);
        Frames(2);
        Engine::DevInput::Clear();
        // No renderer here: a take shows as the line saying why there is no picture.
        EXPECT_EQ(Engine::Log::Contains("Shotframe: no screenshot for"), c.takes);
    }
    Engine::PhoneMode::Set(true);
    Engine::Log::Clear();
    Engine::DevInput::NoteKeyDown("Return");
    Frames(2);
    // On a phone the direct call must stay as silent as the key.
    s->Take();
    Frames(2);
    EXPECT_FALSE(Engine::Log::Contains("Shotframe"));
}

TEST_F(ShotframeTest, TheOverlayToolsAppearOnlyOnceItOpens) {
    EXPECT_EQ(DevTools::ToolsObject(), nullptr);
    DevTools::SetOverlayOpen(true);
    Engine::Object* tools = DevTools::ToolsObject();
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->KeptAcrossLoads());
    ASSERT_NE(tools->GetComponent<Shotframe>(), nullptr);
    DevTools::SetOverlayOpen(false);
    EXPECT_FALSE(tools->ShownInScene()) << "closed, the tools poll nothing";
    DevTools::SetOverlayOpen(true);
    // Closing only hides the object, so opening again must bring back the same one.
    EXPECT_EQ(DevTools::ToolsObject(), tools) << "made once";
    EXPECT_TRUE(tools->ShownInScene());
}

// The real renderer, offscreen: a red interface block over the sky.
class ShotframeCaptureTest : public ShotframeTest {
protected:
    void SetUp() override {
        ShotframeTest::SetUp();
        // Must come before the renderer starts SDL's video, which reads the variable then. A
        // driver already chosen in the environment is kept.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // A skip here leaves out the test body, but TearDown still runs.
        if (!renderer.InitOffscreen(W, H)) GTEST_SKIP() << "no GL context here: " << SDL_GetError();
        renderer.SetClearColor({0.1f, 0.2f, 0.9f, 1});
        renderer.Install();
        renderer.UseCanvasInterface();
        Engine::Object* canvas = Engine::CreateObject("Canvas");
        canvas->AddComponent<Engine::Canvas>();
        canvas->AddComponent<Engine::UIRect>();
        Engine::Object* block = Engine::CreateObject("Block");
        auto* rect = block->AddComponent<Engine::UIRect>();
        rect->anchorMin = rect->anchorMax = {0, 0};
        rect->anchoredPosition = {80, 60};  // x 50..110, y 40..80 from the bottom
        rect->sizeDelta = {60, 40};
        block->AddComponent<Engine::UIImage>()->color = {1, 0.05f, 0.05f, 1};
        block->SetParent(canvas, false);
    }
    void TearDown() override {
        renderer.Shutdown();
        Engine::Screen::ResetSize();
        ShotframeTest::TearDown();
    }
    static constexpr int W = 320, H = 240;
    Engine::Renderer renderer;
};

TEST_F(ShotframeCaptureTest, AFactorTwoShotIsCroppedSavedAsRgbAndAnnounced) {
    Frames(1);
    Engine::Image direct;
    std::string error;
    ASSERT_TRUE(Engine::FrameCapture::Capture(2, true, direct, error)) << error;
    EXPECT_EQ(direct.width, 640);
    EXPECT_EQ(direct.height, 480);
    // At factor 2 the block covers x 100..220 and y 80..160, so (160, 120) is its centre and x =
    // 240 lies beside it.
    EXPECT_TRUE(Red(direct.Pixel(160, 120))) << "the interface is laid out at the window's size, scaled up";
    EXPECT_FALSE(Red(direct.Pixel(240, 120)));
    Engine::Image bare;
    ASSERT_TRUE(Engine::FrameCapture::Capture(2, false, bare, error)) << error;
    EXPECT_FALSE(Red(bare.Pixel(160, 120))) << "without the interface";
    EXPECT_EQ(Engine::Screen::Width(), W) << "the layout keeps the window's size";

    Shotframe* s = Tool();
    s->name = "crop";
    s->dateStamp = false;
    s->factor = 2;
    s->crop = true;
    s->useGUI = true;
    // The margins count in pixels of the enlarged picture: 640 - 90 - 10 = 540 and 480 - 70 - 20 =
    // 390.
    s->left = 90;
    s->right = 10;
    s->top = 70;  // rows from the bottom: trims the bottom of the picture
    s->bottom = 20;
    std::vector<std::string> announced;
    // The listener is passed as a plain function pointer, which a lambda with captures cannot
    // become, so it reaches the local vector through this static pointer.
    static std::vector<std::string>* sink;
    sink = &announced;
    auto note = [](const std::string& file, const Engine::Image& image) {
        sink->push_back(file + " " + std::to_string(image.width) + "x" + std::to_string(image.height));
    };
    Shotframe::onScreenshotTaken.Add(+note);
    s->TakeScreenshot();
    EXPECT_TRUE(s->hideGUI);
    EXPECT_TRUE(Engine::FrameCapture::InterfaceHidden());
    // The picture arrives in a later frame; the limit of 30 makes a missing one fail instead of
    // hanging.
    for (int i = 0; i < 30 && announced.empty(); i++) Frames(1);

    const std::string file = (folder / "crop.png").string();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], file + " 540x390");
    auto bytes = Engine::Files::ReadAll(file);
    ASSERT_TRUE(bytes);
    Engine::Image saved;
    int channels = 0;
    ASSERT_TRUE(Engine::Image::DecodePNG(*bytes, saved, &channels));
    EXPECT_EQ(channels, 3);
    ASSERT_EQ(saved.width, 540);
    ASSERT_EQ(saved.height, 390);
    // hideGUI was set (the tool's window shows), so the game's interface was left out.
    EXPECT_FALSE(Red(saved.Pixel(70, 50)));
    const uint8_t* sky = saved.Pixel(300, 200);
    EXPECT_GT(sky[2], 200);

    // With the interface: the block (capture x 100..220, y 80..160) lands at x 10..130, y 10..90.
    for (int i = 0; i < 30 && s->hideGUI; i++) Frames(1);
    EXPECT_FALSE(s->hideGUI) << "shown again after unhideTime frames";
    EXPECT_FALSE(Engine::FrameCapture::InterfaceHidden());
    s->useGUI = false;
    s->crop = false;
    // Without a date stamp the name is unchanged, so this shot replaces the first file.
    s->Take();
    Frames(1);
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[1], file + " 640x480");
    Engine::Image whole;
    ASSERT_TRUE(Engine::Image::DecodePNG(*Engine::Files::ReadAll(file), whole));
    EXPECT_TRUE(Red(whole.Pixel(160, 120)));
    Engine::Image cropped = [&] {
        s->crop = true;
        return s->CropImage(whole);
    }();
    EXPECT_TRUE(Red(cropped.Pixel(70, 50)));
    // 140 + 90 = 230 is right of the block's edge at 220, and in the next check 100 + 70 = 170 is
    // above its top at 160.
    EXPECT_FALSE(Red(cropped.Pixel(140, 50)));
    EXPECT_FALSE(Red(cropped.Pixel(70, 100)));
}

}  // namespace
}  // namespace Zorvane
