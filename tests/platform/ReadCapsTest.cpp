// Every kind of file the game reads is refused beyond its cap, with the file and the cap named,
// before it is parsed: sparse files stand for the oversized ones, so the test costs no storage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Files.h"
#include "engine/scene/SceneData.h"
#include "engine/terrain/TerrainData.h"
#include "engine/ui/PointerScript.h"
#include "src/shared/BalanceMaster.h"

namespace fs = std::filesystem;
using namespace Engine;

namespace {

class ReadCapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "verdalith-caps-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        savedRoot = Assets::Root();
        Assets::SetRoot(root.string());
        Log::Clear();
        Log::SetPrinting(false);
    }
    void TearDown() override {
        Assets::SetRoot(savedRoot);
        TerrainDatas::Clear();
        Zorvane::GameKit::BalanceMaster::Reset();
        fs::remove_all(root);
        Log::Clear();
        Log::SetPrinting(true);
    }
    // A file of `size` bytes that starts like one of its kind.
    std::string Make(const std::string& name, uintmax_t size, const std::string& start = "{") {
        fs::path file = root / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << start;
        fs::resize_file(file, size);
        return file.string();
    }
    fs::path root;
    std::string savedRoot;
};

TEST_F(ReadCapsTest, EveryKindOfFileIsRefusedBeyondItsCap) {
    struct Case {
        const char* kind;
        std::string file;
        size_t cap;
        std::function<std::string()> read;  // the error the game gives, logged or returned
    };
    const std::string scene = Make("scenes/Big.json", Files::DataCap + 1);
    const std::string terrain = Make("Terrains/Big.json", Files::TerrainCap + 1);
    const std::string mixer = Make("Mixers/Big.json", Files::DataCap + 1);
    const std::string sound = Make("Sounds/big.wav", Files::SoundCap + 1, "RIFF");
    const std::string script = Make("input.json", Files::ScriptCap + 1, "[");
    const std::string balance = Make("balance.json", Files::DataCap + 1);
    const std::string languages = Make("languages.csv", Files::DataCap + 1, "key,en\n");
    auto logged = [](const std::function<void()>& run) {
        Log::Clear();
        run();
        return Log::Entries().empty() ? std::string() : Log::Entries().back().message;
    };
    const Case cases[] = {
        {"scene", scene, Files::DataCap,
         [&] {
             Json doc;
             std::string error;
             EXPECT_FALSE(SceneData::ParseFile(scene, doc, error));
             return error;
         }},
        {"terrain", terrain, Files::TerrainCap,
         [&] {
             std::string error;
             EXPECT_EQ(TerrainDatas::Load("Terrains/Big", error), nullptr);
             return error;
         }},
        {"mixer", mixer, Files::DataCap,
         [&] {
             std::string error;
             EXPECT_EQ(AudioMixer::Load("Mixers/Big", error), nullptr);
             return error;
         }},
        {"sound", sound, Files::SoundCap,
         [&] {
             std::string error;
             EXPECT_EQ(AudioClip::LoadWav(sound, error), nullptr);
             return error;
         }},
        {"input script", script, Files::ScriptCap,
         [&] {
             std::string error;
             EXPECT_FALSE(PointerScript::Load(script, error));
             return error;
         }},
        {"balance", balance, Files::DataCap,
         [&] { return logged([] { Zorvane::GameKit::BalanceMaster::Init(); }); }},
        {"languages", languages, Files::DataCap,
         [&] { return logged([] { EXPECT_FALSE(Assets::LoadText("languages")); }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string error = c.read();
        EXPECT_NE(error.find("'" + c.file + "' is larger than " + Files::SizeText(c.cap)), std::string::npos)
            << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
    EXPECT_FALSE(Log::Contains("Balance file is not found!"));
}

// A terrain holds far more numbers than a scene, so it has a cap of its own: the text of the
// largest maps a terrain may have is still read.
TEST_F(ReadCapsTest, ATerrainMayBeLargerThanAScene) {
    Make("Terrains/Wide.json", Files::DataCap + 1);
    std::string error;
    EXPECT_EQ(TerrainDatas::Load("Terrains/Wide", error), nullptr);
    EXPECT_EQ(error.find("larger than"), std::string::npos) << error;
    EXPECT_NE(error.find("Wide.json"), std::string::npos) << error;
}

}  // namespace
