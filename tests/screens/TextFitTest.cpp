// Every interface text fits the element that shows it, in every language the game offers: each
// localised string, and each language's own name in the language list, is laid out the way the
// interface draws it (shrunk down to its floor, wrapped if need be) and must stay inside its
// rectangle and off every icon beside it.
#include "tests/play/PlaySupport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/TextShaper.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "src/flow/Tutorial.h"
#include "src/language/LanguageManager.h"
#include "src/save/Settings.h"
#include "src/screens/GameUI.h"
#include "src/screens/LanguageMenu.h"
#include "src/screens/TrailerDisplay.h"

namespace {

using Engine::ScreenArea;
using Zorvane::GameKit::LanguageManager;

bool Overlaps(const ScreenArea& a, const ScreenArea& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// Where the lines of a shaped text lie on screen, for a text laid out in `rect`.
ScreenArea Extent(const Engine::ShapedText& shaped, const ScreenArea& rect) {
    ScreenArea e{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (const Engine::TextLine& line : shaped.lines) {
        if (line.glyphCount == 0) continue;
        float x = shaped.glyphs[line.firstGlyph].x;
        e.min = {std::min(e.min.x, rect.min.x + x),
                 std::min(e.min.y, rect.min.y + line.baseline - line.descent)};
        e.max = {std::max(e.max.x, rect.min.x + x + line.width),
                 std::max(e.max.y, rect.min.y + line.baseline + line.ascent)};
    }
    return e;
}

class TextFit : public PlaySupport::PlayTest {};

TEST_F(TextFit, EveryInterfaceTextFitsItsElementInEveryLanguage) {
    Start({PlaySupport::Fixture("Interface.json")});
    // Every screen, window and list at once, held open: the components that switch them are
    // stopped, and each text looks itself up as it comes into play.
    Zorvane::GameKit::LanguageMenu* menu = nullptr;
    for (Engine::Object* o : world.Objects())
        for (const auto& owned : o->Components())
            if (Engine::Component* c = owned.get(); dynamic_cast<Zorvane::GameKit::GameUI*>(c) ||
                                                    dynamic_cast<Zorvane::GameKit::Tutorial*>(c) ||
                                                    dynamic_cast<Zorvane::GameKit::LanguageMenu*>(c) ||
                                                    dynamic_cast<Verdalith::TrailerDisplay*>(c)) {
                c->SetEnabled(false);
                if (auto* m = dynamic_cast<Zorvane::GameKit::LanguageMenu*>(c)) menu = m;
            }
    ASSERT_NE(menu, nullptr);
    for (Engine::Object* o : world.Objects()) o->SetShown(true);
    Frames(1);
    std::vector<Engine::UIText*> texts;
    std::vector<Engine::UIImage*> icons;
    for (Engine::Object* o : world.Objects()) {
        Engine::Canvas* c = Engine::Canvas::RootOf(*o);
        if (!c || c->IsWorld() || !o->GetComponent<Engine::UIRect>()) continue;
        for (Engine::UIText* t : o->GetComponents<Engine::UIText>()) texts.push_back(t);
        for (Engine::UIImage* i : o->GetComponents<Engine::UIImage>())
            if (!i->sprite.empty()) icons.push_back(i);
    }
    ASSERT_GT(texts.size(), 20u) << "the screens' labels, the hint and the language list";
    ASSERT_EQ(menu->items.size(), LanguageManager::LangCodes.size());

    int checked = 0;
    for (const std::string& code : LanguageManager::LangCodes) {
        SCOPED_TRACE("language " + code);
        Zorvane::GameKit::Settings::SetLangCode(code);
        LanguageManager::Reload();
        menu->Choose(LanguageManager::IndexOf(code));
        for (Engine::UIText* t : texts) {
            if (t->text.empty()) continue;
            EXPECT_EQ(t->text.find('_'), std::string::npos)
                << t->GetObject().Name() << " shows the id " << t->text;
            ScreenArea rect = t->GetObject().GetComponent<Engine::UIRect>()->ScreenRect();
            Engine::TextSettings s;
            s.fontSize = t->fontSize;
            s.font = t->font;
            s.alignment = t->alignment;
            s.box = rect.Size();
            Engine::ShapedText shaped = t->fit ? Engine::TextShaper::ShapeToFit(t->text, s, t->FloorSize())
                                               : Engine::TextShaper::Shape(t->text, s);
            const std::string where = t->GetObject().Name() + " \"" + t->text + "\"";
            EXPECT_TRUE(Engine::TextShaper::Fits(shaped, rect.Size()))
                << where << " is " << shaped.size.x << " x " << shaped.size.y << " at " << shaped.fontSize
                << " px in " << rect.Width() << " x " << rect.Height();
            ScreenArea ink = Extent(shaped, rect);
            for (Engine::UIImage* icon : icons) {
                // Icons of another screen never share the picture with this text.
                if (Engine::Canvas::RootOf(icon->GetObject()) != Engine::Canvas::RootOf(t->GetObject()))
                    continue;
                if (icon->GetObject().Parent() != t->GetObject().Parent() &&
                    icon->GetObject().Parent()->Parent() != t->GetObject().Parent())
                    continue;
                ScreenArea r = icon->GetObject().GetComponent<Engine::UIRect>()->ScreenRect();
                EXPECT_FALSE(Overlaps(ink, r)) << where << " runs into the icon " << icon->GetObject().Name();
            }
            checked++;
        }
    }
    EXPECT_GT(checked, 15 * 20);
}

}  // namespace
