#include "src/state/AdManager.h"

#include <gtest/gtest.h>

#include "tests/support/Probe.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Services.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"

namespace Zorvane::GameKit {
namespace {

namespace fs = std::filesystem;
using Engine::AnalyticsClient;
using Engine::AttributionClient;
using Engine::Log;
using Engine::SocialClient;
using Engine::World;
using OJson = nlohmann::ordered_json;

class AdManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "admanager-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        Engine::DataFolder::SetPath(root + "/data");
        World::Get().Reset();
        Engine::Time::SetTimeScale(1);
        Engine::ResetServices();
        AdManager::rewardedCallback = nullptr;
        Log::Clear();
        Log::SetPrinting(false);
    }
    void TearDown() override {
        World::Get().Reset();
        Engine::Time::SetTimeScale(1);
        Engine::ResetServices();
        AdManager::rewardedCallback = nullptr;
        Engine::DataFolder::SetPath(TestSupport::TestDataFolder());
        std::error_code ec;
        fs::remove_all(root, ec);
        Log::SetPrinting(true);
        Log::Clear();
    }

    static AdManager* Make(const std::string& name) {
        return World::Get().CreateObject(name)->AddComponent<AdManager>();
    }

    std::vector<OJson> Lines(const char* file) const {
        std::vector<OJson> out;
        std::ifstream in(root + "/data/" + file);
        for (std::string line; std::getline(in, line);) out.push_back(OJson::parse(line));
        return out;
    }

    static void Frames(int n) {
        for (int i = 0; i < n; i++) World::Get().Frame(1.0f / 60);
    }
    // Whole frames until the game clock reaches `t` (or passes it by less than a frame).
    static void RunUntil(double t) {
        while (Engine::Time::FrameTime() + 1e-6 < t) World::Get().Frame(1.0f / 60);
    }

    std::string root;
};

// ---- one instance per run ----------------------------------------------------------

TEST_F(AdManagerTest, TheFirstInstanceIsKeptAtTheTopOfTheSceneAcrossLoads) {
    Engine::Object* sceneRoot = World::Get().CreateObject("Level");
    Engine::Object* holder = World::Get().CreateDormant("Services");
    holder->SetParent(sceneRoot);
    AdManager* first = holder->AddComponent<AdManager>();
    Engine::Object* sibling = World::Get().CreateObject("Sibling");
    sibling->SetParent(sceneRoot);
    World::Get().Activate(holder);

    EXPECT_EQ(AdManager::Instance(), first);
    EXPECT_EQ(holder->Parent(), nullptr) << "kept on its own, not with the scene root it sat under";
    EXPECT_TRUE(holder->KeptAcrossLoads());
    EXPECT_FALSE(sceneRoot->KeptAcrossLoads());

    Engine::Ref<Engine::Object> level(sceneRoot);
    World::Get().UnloadScene();
    Frames(1);
    EXPECT_FALSE(level.Alive());
    EXPECT_EQ(AdManager::Instance(), first);
}

TEST_F(AdManagerTest, ALaterInstanceDestroysItsOwnObjectAtOnceAndChangesNothing) {
    AdManager* first = Make("FirstServices");
    Frames(2);
    ASSERT_EQ(SocialClient::ActivationCount(), 1);

    World::Get().UnloadScene();
    Engine::Object* later = World::Get().CreateDormant("LaterServices");
    later->AddComponent<AdManager>();
    Engine::Ref<Engine::Object> laterRef(later);
    World::Get().Activate(later);

    EXPECT_FALSE(laterRef.Alive()) << "destroyed on creation, not at the end of the frame";
    EXPECT_EQ(AdManager::Instance(), first);
    EXPECT_TRUE(first->IsScheduled("SendAnalyticsBuffer"));
    Frames(2);
    EXPECT_EQ(SocialClient::ActivationCount(), 1) << "the duplicate never started the social client";
    EXPECT_EQ(Lines(SocialClient::FileName).size(), 2u);  // "init", one activation
}

TEST_F(AdManagerTest, ScenesPlaceItWithTheirTokensAndADuplicateSceneEntryRemovesItself) {
    const nlohmann::json scene = {
        {"objects",
         {{{"id", "ads"},
           {"name", "Ads"},
           {"components",
            {{{"type", "AdManager"}, {"trackerAndroidToken", "a-token"}, {"trackerIosToken", "i-token"}}}}},
          {{"id", "notes"}, {"components", {{{"type", "NotificationManager"}, {"id", "n1"}}}}}}}};
    auto built = Engine::SceneData::Build(scene, "ads.json");
    ASSERT_TRUE(built.ok) << built.error;
    for (auto* o : built.roots) World::Get().Activate(o);
    AdManager* placed = AdManager::Instance();
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->trackerAndroidToken, "a-token");
    EXPECT_EQ(placed->trackerIosToken, "i-token");
    ASSERT_NE(World::Get().FindComponent<NotificationManager>(), nullptr);
    EXPECT_EQ(World::Get().FindComponent<NotificationManager>()->id, "n1");

    World::Get().UnloadScene();
    auto again = Engine::SceneData::Build(scene, "ads.json");
    ASSERT_TRUE(again.ok) << again.error;
    for (auto* o : again.roots) World::Get().Activate(o);
    EXPECT_EQ(AdManager::Instance(), placed);
    EXPECT_EQ(World::Get().FindComponents<AdManager>().size(), 1u);
}

// ---- the buffer flush --------------------------------------------------------------

TEST_F(AdManagerTest, BufferedAnalyticsAreSentEveryFiveSecondsOfGameTime) {
    Frames(30);  // created at a game time other than 0: the period counts from creation
    const double created = Engine::Time::FrameTime();
    Make("Services");
    AdManager::AnalyticsEvent("one", {{"n", 1}});

    RunUntil(created + 4.9);
    EXPECT_TRUE(Lines(AnalyticsClient::FileName).empty());
    RunUntil(created + 5.0);
    EXPECT_EQ(Lines(AnalyticsClient::FileName).size(), 1u);

    AdManager::AnalyticsEvent("two", {{"n", 2}});
    RunUntil(created + 9.9);
    EXPECT_EQ(Lines(AnalyticsClient::FileName).size(), 1u);
    RunUntil(created + 10.0);
    auto lines = Lines(AnalyticsClient::FileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["event"], "two");
}

TEST_F(AdManagerTest, TheFlushWaitsWhileGameTimeStandsStill) {
    Make("Services");
    AdManager::AnalyticsEvent("during_visit", {});
    RunUntil(3.0);
    Engine::Time::SetTimeScale(0);
    Frames(600);  // ten seconds of real time
    EXPECT_TRUE(Lines(AnalyticsClient::FileName).empty());
    EXPECT_EQ(AnalyticsClient::Buffered().size(), 1u);

    Engine::Time::SetTimeScale(1);
    RunUntil(5.0);
    EXPECT_EQ(Lines(AnalyticsClient::FileName).size(), 1u);
}

TEST_F(AdManagerTest, AnUnwritableDataFolderIsLoggedAndTheGameGoesOn) {
    std::ofstream(root + "/blocker") << "x";
    Engine::DataFolder::SetPath(root + "/blocker/data");
    AdManager* ads = Make("Services");
    AdManager::AnalyticsEvent("level_start", {{"level_number", 4}});
    RunUntil(11.0);
    EXPECT_GE(Log::ErrorCount(), 1);
    EXPECT_TRUE(Log::Contains(AnalyticsClient::FileName));
    EXPECT_EQ(AdManager::Instance(), ads);
    EXPECT_EQ(AnalyticsClient::Buffered().size(), 1u);

    Engine::DataFolder::SetPath(root + "/data");
    RunUntil(15.0);
    auto lines = Lines(AnalyticsClient::FileName);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "level_start");
}

// ---- the social network ------------------------------------------------------------

TEST_F(AdManagerTest, CreationInitialisesTheSocialClientAndActivatesOnCompletion) {
    Make("Services");
    EXPECT_TRUE(SocialClient::Initialising());
    EXPECT_EQ(SocialClient::ActivationCount(), 0) << "the activation waits for the initialisation";
    Frames(1);
    EXPECT_TRUE(SocialClient::Initialised());
    EXPECT_EQ(SocialClient::ActivationCount(), 1);
}

TEST_F(AdManagerTest, ResumingReportsOneMoreActivationAndPausingNothing) {
    Make("Services");
    Frames(2);
    ASSERT_EQ(SocialClient::ActivationCount(), 1);

    World::Get().SendAppPause(true);
    EXPECT_EQ(SocialClient::ActivationCount(), 1);
    World::Get().SendAppPause(false);
    EXPECT_EQ(SocialClient::ActivationCount(), 2) << "initialised: reported at once";

    std::vector<std::string> events;
    for (const auto& l : Lines(SocialClient::FileName)) events.push_back(l["event"]);
    EXPECT_EQ(events, (std::vector<std::string>{"init", "activate_app", "activate_app"}));
}

TEST_F(AdManagerTest, AResumeWhileTheClientIsStillStartingActivatesOnceMore) {
    AdManager* ads = Make("Services");
    ads->InitSocial();  // as a resume does, before the first answer
    EXPECT_EQ(SocialClient::ActivationCount(), 0);
    Frames(1);
    EXPECT_EQ(SocialClient::ActivationCount(), 2);
}

TEST_F(AdManagerTest, ThePendingActivationDoesNotNeedTheComponentToLive) {
    Make("Services");
    World::Get().Reset();  // the object and its memory are gone before the answer comes
    Frames(1);
    EXPECT_EQ(SocialClient::ActivationCount(), 1);
    EXPECT_EQ(AdManager::Instance(), nullptr) << "a destroyed instance reads as none";
}

// ---- the game's events -------------------------------------------------------------

TEST_F(AdManagerTest, TheGenericEventsPassThroughUnchanged) {
    AdManager::AnalyticsEvent("custom", {{"f", 1.5f}, {"s", std::string("x")}, {"i", -3}});
    AdManager::AttributionEvent("custom_af", {{"k", "v"}});
    ASSERT_EQ(AnalyticsClient::Buffered().size(), 1u);
    const auto& e = AnalyticsClient::Buffered()[0];
    EXPECT_EQ(e.name, "custom");
    ASSERT_EQ(e.params.size(), 3u);
    EXPECT_EQ(std::get<float>(e.params[0].second), 1.5f);
    EXPECT_EQ(std::get<std::string>(e.params[1].second), "x");
    EXPECT_EQ(std::get<int32_t>(e.params[2].second), -3);
    auto attribution = Lines(AttributionClient::FileName);
    ASSERT_EQ(attribution.size(), 1u);
    EXPECT_EQ(attribution[0]["params"]["k"]["value"], "v");
}

// ---- adverts -----------------------------------------------------------------------

TEST_F(AdManagerTest, AdvertsAreOffAndNeverCallBack) {
    AdManager* ads = Make("Services");
    EXPECT_FALSE(AdManager::IsEnabled());
    EXPECT_FALSE(AdManager::IsRewardedReady());
    int calls = 0;
    AdManager::ShowRewarded([&](bool) { calls++; });
    AdManager::ShowBanner();
    AdManager::ShowInterstitial();
    Frames(60);
    ads->SkipRewarded();
    ads->RewardedComplete();
    EXPECT_EQ(calls, 0) << "the callback of ShowRewarded is neither called nor kept";
    EXPECT_FALSE(AdManager::rewardedCallback);
}

TEST_F(AdManagerTest, SkipAndCompleteReportToASetRewardedCallback) {
    AdManager* ads = Make("Services");
    std::vector<bool> results;
    AdManager::rewardedCallback = [&](bool r) { results.push_back(r); };
    ads->SkipRewarded();
    ads->RewardedComplete();
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
}

TEST_F(AdManagerTest, ScenesCanCallItsOperationsByName) {
    const Engine::TypeInfo* type = Engine::Registry::Find("AdManager");
    ASSERT_NE(type, nullptr);
    for (const char* op :
         {"SendAnalyticsBuffer", "InitSocial", "InitStats", "SkipRewarded", "RewardedComplete"})
        EXPECT_NE(type->FindOp(op), nullptr) << op;
    AdManager* ads = Make("Services");
    AdManager::AnalyticsEvent("by_name", {});
    EXPECT_TRUE(type->Call(*ads, "SendAnalyticsBuffer"));
    EXPECT_EQ(Lines(AnalyticsClient::FileName).size(), 1u);
    EXPECT_TRUE(type->Call(*ads, "InitTracker", "token"));
}

}  // namespace
}  // namespace Zorvane::GameKit
