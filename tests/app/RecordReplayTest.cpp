// The executable's --record and --help, run as a player or CI would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include "tests/app/LaunchApp.h"

namespace fs = std::filesystem;

namespace {

using LaunchApp::Launch;
using LaunchApp::RunResult;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

nlohmann::json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

class RecordReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("verdalith-record-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string In(const std::string& name) const { return "'" + (dir / name).string() + "'"; }
    fs::path dir;
};

// A windowed run (the offscreen video driver) driven by a script that goes through the window's
// own input, recorded; the recording replayed headless gives the same report and the same files.
TEST_F(RecordReplayTest, AWindowedRunReplaysHeadlessToTheSameRun) {
    std::ofstream(dir / "drive.json") << R"([
        {"t": 1.0, "type": "press"},
        {"t": 1.5, "type": "down", "x": 270, "y": 200},
        {"t": 1.6, "type": "moveTo", "x": 300, "y": 330, "duration": 0.5},
        {"t": 2.5, "type": "moveTo", "x": 200, "y": 300, "duration": 0.8},
        {"t": 3.4, "type": "pause"},
        {"t": 3.5, "type": "resume"},
        {"t": 3.6, "type": "down", "x": 150, "y": 250, "id": 2},
        {"t": 3.9, "type": "up", "x": 200, "y": 300},
        {"t": 4.0, "type": "up", "x": 150, "y": 250, "id": 2}])";
    // Mesa keeps a few allocations of its own for the life of a process that made a context.
    RunResult windowed =
        Launch("--frames 280 --seed 7 --log-level error --data-dir " + In("played") + " --report " +
                   In("played.json") + " --record " + In("run.json") + " --input " + In("drive.json"),
               "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ASAN_OPTIONS=detect_leaks=0");
    ASSERT_EQ(windowed.code, 0) << windowed.output;

    nlohmann::json recording = ReadJson(dir / "run.json");
    EXPECT_EQ(recording["seed"], 7);
    ASSERT_EQ(recording["frames"].size(), 280u);
    std::set<float> frameTimes(recording["frames"].begin(), recording["frames"].end());
    EXPECT_GT(frameTimes.size(), 1u) << "a window's frame times vary";
    std::multiset<std::string> kinds;
    for (const auto& e : recording["events"]) kinds.insert(e["type"].get<std::string>());
    EXPECT_EQ(kinds.count("press"), 1u);
    EXPECT_EQ(kinds.count("down"), 2u);
    EXPECT_EQ(kinds.count("up"), 2u);
    EXPECT_EQ(kinds.count("pause"), 1u);
    EXPECT_EQ(kinds.count("resume"), 1u);
    // However slow the frames, each of the two glides spans a frame or more of moves.
    EXPECT_GE(kinds.count("move"), 2u);

    // No --seed: the recording's own.
    RunResult replay = Launch("--headless --log-level error --data-dir " + In("replayed") + " --report " +
                              In("replayed.json") + " --input " + In("run.json"));
    ASSERT_EQ(replay.code, 0) << replay.output;
    nlohmann::json played = ReadJson(dir / "played.json"), replayed = ReadJson(dir / "replayed.json");
    // How smoothly the window played belongs to the machine, not to the run: a headless replay
    // has no real frames to time and leaves the rates out rather than make them up.
    for (const char* field : {"fps", "fps5", "renderScale", "graphicsTier"}) {
        SCOPED_TRACE(field);
        ASSERT_TRUE(played.contains(field));
        EXPECT_GT(played[field].get<double>(), 0);
        EXPECT_TRUE(std::isfinite(played[field].get<double>()));
        EXPECT_FALSE(replayed.contains(field));
    }
    EXPECT_LE(played["renderScale"].get<double>(), 1.0);
    for (const char* field : {"fps", "fps5", "renderScale", "graphicsTier"}) played.erase(field);
    EXPECT_EQ(played, replayed);
    for (const char* file : {"analytics.jsonl", "social.jsonl", "save/progress.dat", "save/settings.dat"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::exists(dir / "played" / file));
        EXPECT_EQ(Slurp(dir / "played" / file), Slurp(dir / "replayed" / file));
    }

    // The input mattered: the same frames without it end elsewhere.
    RunResult still = Launch("--headless --no-autopilot --frames 280 --seed 7 --log-level error --data-dir " +
                             In("still") + " --report " + In("still.json"));
    ASSERT_EQ(still.code, 0) << still.output;
    EXPECT_NE(ReadJson(dir / "still.json")["cameraPosition"], played["cameraPosition"]);
}

// --help is printed from the parser's table: every flag it lists is one the parser knows.
TEST_F(RecordReplayTest, HelpListsEveryFlagOnALineOfItsOwn) {
    RunResult help = Launch("--help");
    ASSERT_EQ(help.code, 0);
    std::istringstream lines(help.output);
    std::string line;
    std::vector<std::pair<std::string, bool>> flags;  // name, takes a value
    while (std::getline(lines, line)) {
        if (line.rfind("  --", 0) != 0) continue;
        std::istringstream words(line);
        std::string name, next;
        words >> name >> next;
        flags.emplace_back(name, next == "FILE" || next == "DIR" || next == "N" || next == "S" ||
                                     next == "SETTINGS" || next.find('|') != std::string::npos);
    }
    std::set<std::string> names;
    for (const auto& f : flags) names.insert(f.first);
    for (const char* expected :
         {"--headless", "--frames", "--input", "--record", "--report", "--seed", "--help"})
        EXPECT_TRUE(names.count(expected)) << expected << " missing from:\n" << help.output;
    for (const auto& [name, value] : flags) {
        SCOPED_TRACE(name);
        // Each with a value the parser may refuse, but never as an unknown flag.
        RunResult r = Launch(name + (value ? " " + In("v") : "") + " --frames 0 --headless --no-autopilot" +
                             " --log-level error --data-dir " + In("data"));
        EXPECT_EQ(r.output.find("unknown flag"), std::string::npos) << r.output;
    }
}

TEST_F(RecordReplayTest, ABadValueNamesTheFlagAndWhatItExpected) {
    struct Case {
        std::string args, expected;
    } cases[] = {
        {"--seed", "--seed needs a value (N)"},
        {"--seed=-3", "--seed: expected a whole number, got '-3'"},
        {"--headless=yes", "--headless takes no value, got 'yes'"},
        {"--headless --record " + In("r.json"), "--record: records a person playing in a window"},
        {"--record", "--record needs a value (FILE)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = Launch(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    }
    // A recording that cannot be written is refused before the session starts.
    RunResult unwritable =
        Launch("--frames 1000000 --record " + In("no/such/folder/run.json"),
               "SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(unwritable.code, 2);
    EXPECT_NE(unwritable.output.find("--record: "), std::string::npos) << unwritable.output;
    EXPECT_NE(unwritable.output.find("run.json"), std::string::npos) << unwritable.output;
    // A recording replays headless only: a window would read a person's input on top of it.
    std::ofstream(dir / "rec.json") << R"({"recording": 1, "frames": [0.02], "events": []})";
    RunResult r = Launch("--frames 1 --input " + In("rec.json"));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("is a recording; replay it with --headless"), std::string::npos) << r.output;
}

}  // namespace
