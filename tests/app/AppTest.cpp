// Runs the verdalith executable as a player or CI would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include "tests/app/LaunchApp.h"

namespace fs = std::filesystem;

namespace {

using LaunchApp::Launch;
using LaunchApp::RunResult;

// Gives each test its own scratch folder and the path of a data folder inside it, which is handed
// to the game through Common().
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep tests apart when several processes run
        // them at once.
        dir = fs::temp_directory_path() / ("verdalith-app-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left, so no old report can pass
        // for a new one.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Only named here, not created: the bad input test takes its existence as the sign that a
        // refused launch wrote something.
        data = dir / "data";
    }
    void TearDown() override { fs::remove_all(dir); }
    // Launch passes the line through a shell, so paths are put in single quotes. Tests append
    // their own flags after these.
    std::string Common() const { return "--headless --data-dir '" + data.string() + "' --log-level error"; }
    fs::path dir, data;
};

TEST_F(AppTest, RunsTheFramesAndWritesTheReport) {
    fs::path report = dir / "report.json";
    RunResult r = Launch(Common() + " --frames 90 --seed 5 --report '" + report.string() + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    std::ifstream in(report);
    nlohmann::json j = nlohmann::json::parse(in);
    EXPECT_EQ(j["frames"], 90);
    // A headless run advances by a fixed step of 1/60 s, so 90 frames make 90 / 60 = 1.5 s
    // whatever the speed of the machine.
    EXPECT_NEAR(j["gameTime"].get<double>(), 1.5, 1e-4);
    // The loader waits half a second, then opens the saved level's scene.
    EXPECT_EQ(j["sceneIndex"], 1);
    EXPECT_EQ(j["sceneName"], "Level1");
    EXPECT_EQ(j["gameState"], "Game");
    EXPECT_EQ(j["levelIndex"], 0);
    EXPECT_EQ(j["settings"]["langCode"], "en");
    EXPECT_EQ(j["errorCount"], 0);
    EXPECT_EQ(j["seed"], 5);

    // A length in seconds is turned into frames at the same step: 0.5 s is 30 frames. The report
    // goes to the same path, so reading 30 instead of 90 also shows that the old one was replaced.
    r = Launch(Common() + " --seconds 0.5 --report '" + report.string() + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    std::ifstream again(report);
    EXPECT_EQ(nlohmann::json::parse(again)["frames"], 30);
}

TEST_F(AppTest, RefusesBadInputWithOneLineAndWritesNothing) {
    fs::path broken = dir / "broken.json";
    std::ofstream(broken) << R"({"objects": [{"id": "m", "components": [{"type": "Mystery"}]}]})";
    fs::path garbled = dir / "garbled.json";
    std::ofstream(garbled) << "{\"objects\": [\n oops\n]}";
    fs::path huge = dir / "huge.json";
    std::ofstream(huge) << R"({"objects": [{"id": "m", "position": [1e400, 0, 0]}]})";
    fs::path deep = dir / "deep.json";
    std::ofstream(deep) << R"({"objects": [)" << std::string(10000, '[') << std::string(10000, ']') << "]}";
    fs::create_directories(dir / "folder.json");
    fs::path hugeInput = dir / "input.json";
    std::ofstream(hugeInput) << R"([{"t": 0, "type": "down", "x": 1e400, "y": 0}])";
    fs::create_directories(dir / "listless" / "scenes" / "build.json");
    fs::create_directories(dir / "overflowing" / "scenes");
    std::ofstream(dir / "overflowing" / "scenes" / "build.json") << R"({"scenes": ["Loader"], "x": 1e999})";
    fs::path pipe = dir / "pipe.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Sparse: far larger than any real scene or script, at no cost of storage.
    fs::path bigScene = dir / "big.json", bigInput = dir / "big-input.json";
    std::ofstream(bigScene) << R"({"objects": [)";
    fs::resize_file(bigScene, 5 << 20);
    std::ofstream(bigInput) << "[";
    fs::resize_file(bigInput, 40 << 20);
    struct Case {
        std::string args, expected;
    } cases[] = {
        {"--frames", "--frames needs a value"},
        {"--frames ten", "--frames: expected a whole number of frames, got 'ten'"},
        {"--seconds -1", "--seconds: expected a number of seconds"},
        {"--log-level loud", "--log-level: expected info or error"},
        {"--window 1280", "--window: expected a size such as 1280x720, got '1280'"},
        {"--window 0x720", "--window: expected a size such as 1280x720, got '0x720'"},
        {"--frames 1 --seconds 1", "cannot be used together"},
        {"--fly", "unknown flag '--fly'"},
        {"--device api=banana", "--device: "},
        {"--input '" + garbled.string() + "'", "garbled.json"},
        {"--scene '" + (dir / "missing.json").string() + "'", "missing.json: no such scene file"},
        {"--scene '" + broken.string() + "'", "broken.json: object 'm': unknown component type 'Mystery'"},
        {"--assets '" + dir.string() + "'", "scenes/build.json: no such file"},
        {"--scene '" + garbled.string() + "'", "garbled.json:2:2: not valid JSON"},
        {"--seconds 1e300", "--seconds: expected a number of seconds, got '1e300'"},
        {"--seconds 1e400", "--seconds: expected a number of seconds"},
        {"--frames 99999999999999999999", "--frames: expected a whole number of frames"},
        {"--scene '" + huge.string() + "'", "huge.json:1:39: number out of range '1e400'"},
        {"--scene '" + deep.string() + "'", "deep.json:1:140: nested deeper than 128 levels"},
        {"--scene '" + (dir / "folder.json").string() + "'", "folder.json: not a regular file"},
        {"--input '" + (dir / "folder.json").string() + "'", "folder.json' is not a regular file"},
        {"--input '" + hugeInput.string() + "'", "input.json:1:32: number out of range '1e400'"},
        {"--assets '" + (dir / "listless").string() + "'", "build.json' is not a regular file"},
        {"--assets '" + (dir / "overflowing").string() + "'", "build.json:1:29: number out of range '1e999'"},
        {"--report '" + pipe.string() + "'", "--report: '" + pipe.string() + "' is a named pipe"},
        {"--record '" + pipe.string() + "'", "--record: '" + pipe.string() + "' is a named pipe"},
        {"--capture '" + (dir / "folder.json").string() + "'",
         "--capture: '" + (dir / "folder.json").string() + "' is a folder"},
        {"--scene '" + bigScene.string() + "'", "big.json' is larger than 4 MiB"},
        {"--input '" + bigInput.string() + "'", "big-input.json' is larger than 32 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = Launch(Common() + " " + c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(data)) << "nothing is written to the data folder";
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(AppTest, AReportIsWrittenWhateverTheSceneFileIsCalled) {
    // Not UTF-8: the JSON writer would throw on the scene's name at exit and lose the report.
    fs::path scene = dir / "Lev\xe9l.json";
    std::ofstream(scene) << R"({"objects": [{"id": "a"}]})";
    fs::path report = dir / "report.json";
    RunResult r =
        Launch(Common() + " --frames 3 --scene '" + scene.string() + "' --report '" + report.string() + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    std::ifstream in(report);
    nlohmann::json j = nlohmann::json::parse(in);
    EXPECT_EQ(j["frames"], 3);
    // The three bytes are the UTF-8 form of U+FFFD, the replacement character, standing in for the
    // single byte E9. The scene's name is the file name without its extension.
    EXPECT_EQ(j["sceneName"], "Lev\xef\xbf\xbdl");
}

TEST_F(AppTest, ALongHeadlessRunPrintsAFewLines) {
    // Common() is not used because it limits the log to errors, and this test is about the
    // ordinary output.
    RunResult r = Launch("--headless --data-dir '" + data.string() + "' --seconds 300 --seed 3");
    ASSERT_EQ(r.code, 0) << r.output;
    size_t lines = static_cast<size_t>(std::count(r.output.begin(), r.output.end(), '\n'));
    EXPECT_LT(lines, 40u) << r.output;
    // Repeated messages must be folded into a count, which helps a run this long stay under 40
    // lines.
    EXPECT_NE(r.output.find("(repeated "), std::string::npos) << r.output;
    // 300 s at 60 frames a second is 18000 frames.
    EXPECT_NE(r.output.find("headless run: 18000 frames"), std::string::npos) << r.output;
}

}  // namespace
