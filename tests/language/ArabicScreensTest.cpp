// The first level played through in Arabic and drawn on the offscreen video driver: the end
// screen and the language list opened over it, laid out right to left. The pictures are written
// next to the test binary (docs/arabic.png is the list's).
#include <SDL2/SDL.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/Assets.h"
#include "engine/render/GLRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/Screen.h"
#include "engine/ui/TextShaper.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "src/language/LanguageManager.h"
#include "src/save/Settings.h"
#include "src/screens/LanguageMenu.h"
#include "src/tools/Autopilot.h"
#include "tests/play/PlaySupport.h"

namespace {

using Zorvane::GameKit::LanguageManager;

class ArabicScreens : public PlaySupport::PlayTest {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        PlayTest::SetUp();
    }
    void TearDown() override {
        renderer.Shutdown();
        Engine::Screen::ResetSize();
        PlayTest::TearDown();
    }
    std::string Output(const char* name) {
        return (std::filesystem::path(VERDALITH_APP_PATH).parent_path().parent_path() / name).string();
    }
    bool Press(const std::string& name) {
        for (Engine::Object* o : world.Objects())
            if (o->Name() == name && o->ShownInScene())
                if (auto* b = o->GetComponent<Engine::Button>()) return b->Click(), true;
        return false;
    }
    Engine::Renderer renderer;
};

TEST_F(ArabicScreens, TheEndScreenAndTheLanguageListReadRightToLeft) {
    Engine::Screen::SetSize(540, 960);
    if (!renderer.InitOffscreen(540, 960)) GTEST_SKIP() << "no GL context here: " << SDL_GetError();
    renderer.UseCanvasInterface();
    Start({Engine::Assets::Root() + "/scenes/Level1.json"});
    Zorvane::GameKit::Settings::SetLangCode("ar");
    LanguageManager::Reload();
    ASSERT_EQ(Engine::Fonts::Language(), "ar") << "text is shaped for the chosen language";
    Zorvane::Autopilot::Install();
    ASSERT_TRUE(RunUntil(
        [] { return Zorvane::GameKit::GameController::GameState() == Zorvane::GameKit::GameStates::Won; },
        300));
    Frames(100);  // the end screen comes in; the autopilot presses Next later
    auto* menu = world.FindComponent<Zorvane::GameKit::LanguageMenu>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->button->ShownInScene());
    EXPECT_EQ(menu->buttonLabel->text, "العربية");
    renderer.DrawFrame();
    EXPECT_TRUE(renderer.CapturePNG(Output("arabic-end.png")));

    ASSERT_TRUE(Press("Button"));
    ASSERT_TRUE(menu->IsOpen());
    Frames(1);
    ASSERT_EQ(menu->items.size(), LanguageManager::LangCodes.size());
    const size_t arabic = static_cast<size_t>(LanguageManager::IndexOf("ar"));
    EXPECT_EQ(menu->items[arabic]->text, "العربية");
    EXPECT_TRUE(menu->marks[arabic]->ShownInScene()) << "the current language is marked";
    // Every shown text of the screens is shaped from a real face, and the Arabic ones right to left.
    int arabicTexts = 0;
    for (Engine::Object* o : world.Objects()) {
        if (!o->ShownInScene()) continue;
        for (Engine::UIText* t : o->GetComponents<Engine::UIText>()) {
            if (t->text.empty()) continue;
            Engine::TextSettings s;
            s.fontSize = t->fontSize;
            s.box = o->GetComponent<Engine::UIRect>()->ScreenRect().Size();
            Engine::ShapedText shaped = Engine::TextShaper::Shape(t->text, s);
            for (const Engine::ShapedGlyph& g : shaped.glyphs)
                EXPECT_NE(g.face, Engine::Fonts::BoxFace) << o->Name() << " \"" << t->text << "\"";
            const std::vector<Engine::TextRun> runs = Engine::TextShaper::SplitRuns(t->text);
            if (!runs.empty() && runs[0].script == Engine::TextScript::Arabic) {
                arabicTexts++;
                EXPECT_TRUE(shaped.lines[0].rightToLeft) << o->Name() << " \"" << t->text << "\"";
            }
        }
    }
    EXPECT_GE(arabicTexts, 2) << "the end screen's title and button, at least";
    renderer.DrawFrame();
    EXPECT_TRUE(renderer.CapturePNG(Output("arabic-menu.png")));
}

}  // namespace
