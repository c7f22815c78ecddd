// Kills the running game (SIGKILL) at random moments while it writes its save files, over and
// over on the same data folder: each save file must then be absent, the old one or a complete
// new one, and the next launch must start from it cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "src/save/SaveLoad.h"

extern char** environ;

namespace fs = std::filesystem;
using Zorvane::GameKit::ProgressData;
using Zorvane::GameKit::SaveLoad;
using Zorvane::GameKit::SettingsData;

namespace {

// An asset folder whose loader opens a level that is won as soon as it starts and then reloads
// itself: the progress file is written (and synced) on every frame, so a kill lands inside a
// write most of the time. The level comes after the loader as in the game, so each launch reads
// the saved level before it wins again.
const std::string SaveLoopAssets = std::string(VERDALITH_FIXTURE_DIR) + "/save";

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string app = VERDALITH_APP_PATH;
    argv.push_back(app.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, app.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::optional<std::vector<uint8_t>> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Lane {
    fs::path data;
    int kills = 0;
    int writesSeen = 0;  // kills after which the progress file held a newer level
    std::vector<std::string> faults;
    void Fault(const std::string& what) {
        if (faults.size() < 5) faults.push_back(what);
    }
};

// What the save folder holds after a kill; the saved level, or -1 while there is no progress file.
int CheckSaves(Lane& lane, int previousLevel, const std::string& when) {
    const fs::path save = lane.data / "save";
    int level = -1;
    if (auto bytes = Bytes(save / "progress.dat")) {
        auto d = SaveLoad::Decode<ProgressData>(*bytes);
        if (d.status != SaveLoad::DecodeStatus::Ok)
            lane.Fault(when + ": progress.dat is not a complete record: " + d.error);
        else
            level = d.record.Level;
        if (level >= 0 && level < previousLevel)
            lane.Fault(when + ": progress.dat went back from level " + std::to_string(previousLevel) +
                       " to " + std::to_string(level));
    } else if (previousLevel >= 0) {
        lane.Fault(when + ": progress.dat vanished");
    }
    if (auto bytes = Bytes(save / "settings.dat")) {
        auto d = SaveLoad::Decode<SettingsData>(*bytes);
        if (d.status != SaveLoad::DecodeStatus::Ok)
            lane.Fault(when + ": settings.dat is not a complete record: " + d.error);
    }
    return level;
}

// A normal launch on the folder: it must start from the saved level, with no error.
void CheckCleanStart(Lane& lane, int savedLevel, const std::string& when) {
    const fs::path report = lane.data.parent_path() / (lane.data.filename().string() + "-report.json");
    fs::remove(report);
    pid_t pid =
        Spawn({"--headless", "--data-dir", lane.data.string(), "--assets", SaveLoopAssets, "--no-autopilot",
               "--frames", "1", "--log-level", "error", "--report", report.string()});
    int status = Wait(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return lane.Fault(when + ": the launch did not exit 0");
    std::ifstream in(report);
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded()) return lane.Fault(when + ": no report");
    if (j["errorCount"] != 0) lane.Fault(when + ": the launch logged errors");
    // One frame: the loader has read the saved level and not yet opened the level.
    if (j["levelIndex"] != std::max(savedLevel, 0))
        lane.Fault(when + ": started from level " + j["levelIndex"].dump() + ", saved was " +
                   std::to_string(savedLevel));
}

// The saved level, or -1 while there is no complete progress file; for watching a running game.
int SavedLevel(const fs::path& data) {
    auto bytes = Bytes(data / "save" / "progress.dat");
    if (!bytes) return -1;
    auto d = SaveLoad::Decode<ProgressData>(*bytes);
    return d.status == SaveLoad::DecodeStatus::Ok ? d.record.Level : -1;
}

// Every other kill lands at a random moment of start-up, wherever the machine has got to; the rest
// wait until the game is seen writing (the saved level goes up) and then land a moment later, in the
// middle of the frame loop's writes. Waiting for the write instead of guessing how long start-up takes
// keeps the test a test of writes on a slow or loaded machine too.
void RunLane(Lane& lane, int kills, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> startupUs(0, 300000), afterWriteUs(0, 20000);
    constexpr auto WriteBound = std::chrono::seconds(120);
    int level = -1;
    for (int i = 0; i < kills; i++) {
        pid_t pid = Spawn({"--headless", "--data-dir", lane.data.string(), "--assets", SaveLoopAssets,
                           "--no-autopilot", "--frames", "1000000", "--log-level", "error"});
        if (pid < 0) return lane.Fault("cannot start the game");
        if (i % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(startupUs(random)));
        } else {
            const auto until = std::chrono::steady_clock::now() + WriteBound;
            while (SavedLevel(lane.data) <= level && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (SavedLevel(lane.data) <= level)
                lane.Fault("kill " + std::to_string(i) + ": no newer save within two minutes");
            std::this_thread::sleep_for(std::chrono::microseconds(afterWriteUs(random)));
        }
        kill(pid, SIGKILL);
        int status = Wait(pid);
        if (!WIFSIGNALED(status)) lane.Fault("kill " + std::to_string(i) + ": the game ended by itself");
        lane.kills++;
        int now = CheckSaves(lane, level, "after kill " + std::to_string(i));
        if (now > level) lane.writesSeen++;
        level = std::max(level, now);
        if (i % 25 == 24) {
            CheckCleanStart(lane, level, "launch after kill " + std::to_string(i));
            level = CheckSaves(lane, level, "after the launch after kill " + std::to_string(i));
        }
    }
    CheckCleanStart(lane, level, "the last launch");
}

TEST(SaveKillTest, SavesSurviveSigkillAtAnyMomentAndTheNextLaunchStartsCleanly) {
    const fs::path root = fs::temp_directory_path() / ("verdalith-kill-" + std::to_string(::getpid()));
    fs::remove_all(root);
    constexpr int Lanes = 4, KillsPerLane = 55;
    std::vector<Lane> lanes(Lanes);
    std::vector<std::future<void>> running;
    const uint32_t seed = std::random_device{}();
    for (int l = 0; l < Lanes; l++) {
        lanes[l].data = root / ("lane" + std::to_string(l));
        fs::create_directories(lanes[l].data);
        running.push_back(
            std::async(std::launch::async, RunLane, std::ref(lanes[l]), KillsPerLane, seed + l));
    }
    for (auto& r : running) r.get();
    int kills = 0, writes = 0;
    for (const Lane& lane : lanes) {
        kills += lane.kills;
        writes += lane.writesSeen;
        for (const auto& f : lane.faults)
            ADD_FAILURE() << lane.data.filename() << " " << f << " (seed " << seed << ")";
    }
    EXPECT_GE(kills, 200);
    // Every other kill waits for a write, so nearly half find a newer save; fewer would mean the
    // kills were not landing among writes at all.
    EXPECT_GE(writes, kills * 2 / 5) << "kills that found a newer save";
    fs::remove_all(root);
}

}  // namespace
