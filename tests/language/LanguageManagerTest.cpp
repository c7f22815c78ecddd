#include <gtest/gtest.h>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "src/language/LanguageManager.h"
#include "src/save/SaveLoad.h"
#include "src/save/Settings.h"
#include "src/screens/LevelNumber.h"
#include "src/state/GameController.h"
#include "tests/support/Probe.h"

using namespace Zorvane::GameKit;

namespace {

class Label : public Engine::Component {
public:
    std::string text;
};
Engine::Registration<Label> labelType("TestLabel", [](auto& t) { t.Field("text", &Label::text); });
class Mute : public Engine::Component {};

class Localisation : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Engine::Audio::Reset();
        Engine::Audio::SetMixer(nullptr);
        SaveLoad::Reset();
        SaveLoad::Init();
        Settings::Reset();
        LanguageManager::Reset();
    }
    void TearDown() override {
        LanguageManager::Reset();
        Settings::Reset();
        SaveLoad::Reset();
        Engine::Audio::Reset();
        WorldTest::TearDown();
    }
    void UseTable(const std::string& csv) {
        LanguageManager::Init();
        LanguageManager::languageFile = csv;
        LanguageManager::Load();
    }
};

TEST_F(Localisation, LooksUpTheCurrentLanguageAndFallsBackToTheId) {
    UseTable("id,en,ru\nplay,Play\ncoins,Coins,Монеты\n");
    EXPECT_EQ(LanguageManager::GetString("play"), "Play");
    Settings::SetLangCode("ru");
    EXPECT_EQ(LanguageManager::GetString("coins"), "Монеты");
    EXPECT_EQ(LanguageManager::GetString("play"), "play");
    EXPECT_EQ(LanguageManager::GetString("nothing"), "nothing");
    EXPECT_EQ(Engine::Log::CountContaining(" - The given key was not present in the dictionary."), 2);
}

TEST_F(Localisation, ABadRowStopsTheLoadThereKeepingTheRowsBefore) {
    struct Case {
        std::string csv;
        std::vector<std::string> present, absent;
        std::string error;
    } cases[] = {
        {"id,en\na,A\nb,B,extra\nc,C\n", {"a"}, {"b", "c"}, "more texts than the header"},
        {"id,en\na,A\na,Again\nc,C\n", {"a"}, {"c"}, "occurs twice"},
        {"id,en,ru,en\na,A\nb,B,Б\nc,C,Ц,C2\nd,D\n", {"a", "b"}, {"c", "d"}, "occurs twice in the header"},
        {"id,en,en\na,A,B\n", {}, {"a"}, "occurs twice in the header"},
    };
    for (const auto& c : cases) {
        Engine::Log::Clear();
        UseTable(c.csv);
        for (const auto& id : c.present) EXPECT_NE(LanguageManager::GetString(id), id) << c.csv;
        for (const auto& id : c.absent) EXPECT_EQ(LanguageManager::GetString(id), id) << c.csv;
        EXPECT_TRUE(Engine::Log::Contains(c.error)) << c.csv;
    }
    EXPECT_EQ(LanguageManager::GetString("a"), "a");
}

TEST_F(Localisation, TheShippedTableCoversEveryOfferedLanguage) {
    LanguageManager::Init();
    ASSERT_TRUE(LanguageManager::IsLoaded());
    for (const auto& code : LanguageManager::LangCodes) {
        Settings::SetLangCode(code);
        EXPECT_NE(LanguageManager::GetString("play"), "play") << code;
    }
    EXPECT_EQ(LanguageManager::LangNames.size(), LanguageManager::LangCodes.size());
}

TEST_F(Localisation, StringReadWritesPrefixTextPostfixInTheChosenCase) {
    UseTable("id,en,ru\ncoins,Coins,Монеты\n");
    Engine::Object* o = Engine::CreateObject("label");
    auto* label = o->AddComponent<Label>();
    auto* read = o->AddComponent<StringRead>();
    read->target = label;
    read->id = "coins";
    read->prefix = "x";
    read->postfix = "!";
    read->caseType = StringRead::CaseTypes::Upper;
    Frames(1);
    EXPECT_EQ(label->text, "XCOINS!");

    Settings::SetLangCode("ru");
    EXPECT_EQ(label->text, "XCOINS!") << "texts keep their language until reloaded";
    LanguageManager::Reload();
    EXPECT_EQ(label->text, "XМОНЕТЫ!");
    read->caseType = StringRead::CaseTypes::Lower;
    read->Change("coins", "", "");
    EXPECT_EQ(label->text, "монеты");
    o->SetShown(false);
    Settings::SetLangCode("en");
    LanguageManager::Reload();
    EXPECT_EQ(label->text, "монеты") << "a disabled reader no longer listens";
}

TEST_F(Localisation, StringReadWithoutATextPropertyDoesNothing) {
    UseTable("id,en\ncoins,Coins\n");
    Engine::Object* o = Engine::CreateObject("label");
    auto* read = o->AddComponent<StringRead>();
    read->target = o->AddComponent<Mute>();
    read->id = "coins";
    Frames(1);
    EXPECT_TRUE(Engine::Log::Contains("has no \"text\" property"));
}

TEST_F(Localisation, TheLevelTitleCountsFromOneAndKeepsItsNumberAfterAWin) {
    UseTable("id,en,ru\nlevel,Level,Уровень\n");
    GameController::SetLevelIndex(4);
    Engine::Object* o = Engine::CreateObject("title");
    auto* label = o->AddComponent<Label>();
    auto* read = o->AddComponent<StringRead>();
    read->target = label;
    read->id = "level";
    read->caseType = StringRead::CaseTypes::Upper;
    o->AddComponent<Verdalith::LevelNumber>()->label = read;
    Frames(1);
    EXPECT_EQ(label->text, "LEVEL 5");
    GameController::SetLevelIndex(5);
    Settings::SetLangCode("ru");
    LanguageManager::Reload();
    EXPECT_EQ(label->text, "УРОВЕНЬ 5") << "a new language keeps the number of the level being played";
    GameController::Reset();
}

TEST(CaseChange, CoversTheScriptsTheGameShips) {
    EXPECT_EQ(StringRead::ToUpper("ça va, żółw ß ǅ 日本"), "ÇA VA, ŻÓŁW ß ǅ 日本");
    EXPECT_EQ(StringRead::ToLower("ÉTÉ ДЕНЬ ΑΒΓ Ł"), "été день αβγ ł");
    std::string broken =
        "a\xff"
        "b";
    EXPECT_EQ(StringRead::ToUpper(broken),
              "A\xff"
              "B");
}

}  // namespace
