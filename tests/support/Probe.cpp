#include <gtest/gtest.h>

#include "tests/support/Probe.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/platform/Files.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/SceneManager.h"
#include "engine/time/Time.h"

namespace TestSupport {

std::vector<std::string>& ProbeLog() {
    static std::vector<std::string> log;
    return log;
}

static Engine::Registration<Probe> probeType("Probe", [](auto& t) {
    t.Field("label", &Probe::label);
    t.Field("value", &Probe::value);
    t.Field("other", &Probe::other);
    t.Field("partner", &Probe::partner);
    t.Field("place", &Probe::place);
    t.Op("Poke", &Probe::Poke);
    t.Op("Add", &Probe::Add);
});

std::string TestDataFolder() {
    return (std::filesystem::temp_directory_path() / ("verdalith-tests-" + std::to_string(::getpid())))
        .string();
}

namespace {
// No test ever writes to the player's own data folder, fixture or not.
class DataFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        path = TestDataFolder();
        Engine::DataFolder::SetPath(path.string());
        // A fresh install starts in the system's language; tests expect the English texts
        // whatever the machine they run on speaks.
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", "C.UTF-8", 1);
    }
    void TearDown() override { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};
[[maybe_unused]] ::testing::Environment* const dataFolderEnvironment =
    ::testing::AddGlobalTestEnvironment(new DataFolderEnvironment);
}  // namespace

void WorldTest::SetUp() {
    // Never the player's own data folder.
    Engine::DataFolder::SetPath(
        (std::filesystem::temp_directory_path() / ("verdalith-test-" + std::to_string(::getpid()))).string());
    Engine::SceneManager::Reset();
    Engine::World::Get().Reset();
    Engine::SceneData::ClearTemplates();
    Engine::Time::SetTimeScale(1);
    Engine::Log::Clear();
    Engine::Log::SetPrinting(false);
    ProbeLog().clear();
    // Animals, fields and effects draw from the shared source: a fixed seed makes a failing
    // run fail the same way on every machine.
    Engine::Random::Seed(7);
}

void WorldTest::TearDown() {
    // A draw hook may hold the test's own locals; the next test must not call it.
    Engine::World::Get().drawHook = nullptr;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                ("verdalith-test-" + std::to_string(::getpid())));
    Engine::SceneManager::Reset();
    Engine::World::Get().Reset();
    Engine::Time::SetTimeScale(1);
    Engine::Log::SetPrinting(true);
    ProbeLog().clear();
}

}  // namespace TestSupport
