#include "src/shared/BalanceMaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/scene/Startup.h"
#include "src/shared/Types.h"

namespace Zorvane::GameKit {
namespace {

using Engine::Log;

// A record with tuning values of its own, so that filling by name and asking by name are exercised on
// real fields while the game's record has none.
struct TuningRecord {
    int capacity = 10;
    float speed = 2.5f;
    std::string label = "base";
    bool enabled = false;
    std::optional<int> bonus;
    Vec3 offset{1, 2, 3};

    static void Fields(BalanceFields<TuningRecord>& f) {
        f.Field("capacity", &TuningRecord::capacity);
        f.Field("speed", &TuningRecord::speed);
        f.Field("label", &TuningRecord::label);
        f.Field("enabled", &TuningRecord::enabled);
        f.Field("bonus", &TuningRecord::bonus);
        f.Field("offset", &TuningRecord::offset);
    }
    static TuningRecord GetDefaultData() { return TuningRecord{}; }
};

class BalanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::Clear();
        Log::SetPrinting(false);
        BalanceMaster::Reset();
    }
    void TearDown() override {
        BalanceMaster::Reset();
        Log::SetPrinting(true);
    }
};

// ---- parsing and look-up on a record with fields ----------------------------------------------------

using BalanceStoreTest = BalanceTest;

TEST_F(BalanceStoreTest, MembersSetFieldsByNameOthersIgnoredMissingKeepDefaults) {
    BalanceStore<TuningRecord> store;
    ASSERT_TRUE(store.Parse("balance", R"({"speed": 7.5, "label": "tuned", "unknownMember": 3,
                                           "offset": [4, 5, 6]})"));
    ASSERT_TRUE(store.Initialized());
    const TuningRecord* d = store.Data();
    ASSERT_NE(d, nullptr);
    EXPECT_FLOAT_EQ(d->speed, 7.5f);
    EXPECT_EQ(d->label, "tuned");
    EXPECT_EQ(d->offset, Vec3(4, 5, 6));
    EXPECT_EQ(d->capacity, 10);
    EXPECT_FALSE(d->enabled);
    EXPECT_EQ(Log::ErrorCount(), 0);
}

TEST_F(BalanceStoreTest, GetDataByNameReturnsTheParsedValues) {
    BalanceStore<TuningRecord> store;
    ASSERT_TRUE(store.Parse("balance", R"({"capacity": 42, "enabled": true})"));
    EXPECT_EQ(store.GetDataByName<int>("capacity"), 42);
    EXPECT_EQ(store.GetDataByName<bool>("enabled"), true);
    EXPECT_EQ(store.GetDataByName<float>("speed"), 2.5f);
    EXPECT_EQ(store.GetDataByName<std::string>("label"), "base");
    EXPECT_EQ(Log::ErrorCount(), 0);
}

TEST_F(BalanceStoreTest, FoundNamesAreCachedAndKeepReadingTheCurrentRecord) {
    BalanceStore<TuningRecord> store;
    ASSERT_TRUE(store.Parse("balance", R"({"capacity": 1})"));
    EXPECT_EQ(store.GetDataByName<int>("capacity"), 1);
    EXPECT_EQ(store.GetDataByName<int>("capacity"), 1);
    EXPECT_EQ(store.CachedNames(), 1u);
    // A later parse must not answer from the earlier record.
    ASSERT_TRUE(store.Parse("balance", R"({"capacity": 2})"));
    EXPECT_EQ(store.GetDataByName<int>("capacity"), 2);
}

TEST_F(BalanceStoreTest, UnknownNameLogsAtEveryRequestAndIsNotCached) {
    BalanceStore<TuningRecord> store;
    ASSERT_TRUE(store.Parse("balance", "{}"));
    EXPECT_EQ(store.GetDataByName<int>("Capacity"), std::nullopt);  // names are case-sensitive
    EXPECT_EQ(store.GetDataByName<int>("Capacity"), std::nullopt);
    EXPECT_EQ(Log::CountContaining("Field with name Capacity not found!"), 2);
    EXPECT_EQ(store.CachedNames(), 0u);
}

TEST_F(BalanceStoreTest, UnsetOptionalFieldGivesNoneWithoutAnError) {
    BalanceStore<TuningRecord> store;
    ASSERT_TRUE(store.Parse("balance", R"({"bonus": null})"));
    EXPECT_EQ(store.GetDataByName<int>("bonus"), std::nullopt);
    EXPECT_EQ(Log::ErrorCount(), 0);
    ASSERT_TRUE(store.Parse("balance", R"({"bonus": 5})"));
    EXPECT_EQ(store.GetDataByName<int>("bonus"), 5);
}

TEST_F(BalanceStoreTest, AskingForAnotherTypeLogsAndGivesNone) {
    BalanceStore<TuningRecord> store;
    ASSERT_TRUE(store.Parse("balance", R"({"capacity": 3})"));
    EXPECT_EQ(store.GetDataByName<float>("capacity"), std::nullopt);
    EXPECT_TRUE(Log::Contains("Field with name capacity holds a value of another type!"));
    // The failed read does not spoil the cached handle.
    EXPECT_EQ(store.GetDataByName<int>("capacity"), 3);
}

TEST_F(BalanceStoreTest, BeforeParsingEveryRequestLogsNotInitialized) {
    BalanceStore<TuningRecord> store;
    EXPECT_EQ(store.GetDataByName<int>("capacity"), std::nullopt);
    EXPECT_EQ(store.GetDataByName<int>("capacity"), std::nullopt);
    EXPECT_EQ(Log::CountContaining("Balance data is not initialized!"), 2);
}

// Texts that are no JSON object: logged with the asset's name, and the store stays uninitialised.
struct BrokenCase {
    const char* name;
    const char* text;
    const char* logged;
};

class BalanceBrokenText : public BalanceTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BalanceBrokenText, LeavesTheStoreUninitialisedAndNamesTheAsset) {
    BalanceStore<TuningRecord> store;
    ASSERT_TRUE(store.Parse("balance", R"({"capacity": 9})"));
    EXPECT_FALSE(store.Parse("balance", GetParam().text));
    EXPECT_FALSE(store.Initialized());
    EXPECT_EQ(store.Data(), nullptr);
    EXPECT_TRUE(Log::Contains("Balance file 'balance'")) << GetParam().name;
    EXPECT_TRUE(Log::Contains(GetParam().logged)) << GetParam().name;
    EXPECT_EQ(store.GetDataByName<int>("capacity"), std::nullopt);
    EXPECT_TRUE(Log::Contains("Balance data is not initialized!"));
}

INSTANTIATE_TEST_SUITE_P(Texts, BalanceBrokenText,
                         ::testing::Values(BrokenCase{"Truncated", R"({"capacity": 3)", "is not valid JSON"},
                                           BrokenCase{"TrailingComma", R"({"capacity": 3,})",
                                                      "is not valid JSON"},
                                           BrokenCase{"Empty", "", "is not valid JSON"},
                                           BrokenCase{"Array", "[1, 2]", "does not hold a JSON object"},
                                           BrokenCase{"Number", "12", "does not hold a JSON object"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BalanceStoreTest, ParserErrorSaysWhereTheTextBreaks) {
    BalanceStore<TuningRecord> store;
    EXPECT_FALSE(store.Parse("balance", "{\"capacity\": 3\n  \"speed\": 1}"));
    // The line and column of the break, and the parser's reason, reach the log.
    EXPECT_TRUE(Log::Contains("balance:2:")) << Log::Entries().back().message;
    EXPECT_TRUE(Log::Contains("syntax error")) << Log::Entries().back().message;
}

TEST_F(BalanceStoreTest, MemberOfTheWrongTypeKeepsItsDefaultAndTheRestLoads) {
    BalanceStore<TuningRecord> store;
    ASSERT_TRUE(store.Parse("balance", R"({"capacity": "lots", "speed": 4, "label": 5, "bonus": 2.5})"));
    const TuningRecord* d = store.Data();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->capacity, 10);
    EXPECT_EQ(d->label, "base");
    EXPECT_FALSE(d->bonus.has_value());
    EXPECT_FLOAT_EQ(d->speed, 4.0f);
    EXPECT_TRUE(Log::Contains("Balance file 'balance', field 'capacity'"));
    EXPECT_TRUE(Log::Contains("Balance file 'balance', field 'label'"));
    EXPECT_TRUE(Log::Contains("Balance file 'balance', field 'bonus'"));
}

// ---- the game's BalanceMaster on the shipped record ---------------------------------------------------

using BalanceMasterTest = BalanceTest;

TEST_F(BalanceMasterTest, RunsRightAfterTheCodeIsLoaded) {
    auto names = Engine::Startup::Names(Engine::StartupMoment::CodeLoaded);
    EXPECT_NE(std::find(names.begin(), names.end(), "balance"), names.end());
}

TEST_F(BalanceMasterTest, LoadsTheShippedAsset) {
    BalanceMaster::Init();
    EXPECT_TRUE(BalanceMaster::Initialized());
    EXPECT_NE(BalanceMaster::Data(), nullptr);
    EXPECT_EQ(Log::ErrorCount(), 0);
}

TEST_F(BalanceMasterTest, ShippedRecordDeclaresNoFieldSoEveryNameIsLoggedAtEachRequest) {
    BalanceMaster::Init();
    ASSERT_TRUE(BalanceMaster::Initialized());
    EXPECT_EQ(BalanceMaster::GetDataByName<int>("grassPerBundle"), std::nullopt);
    EXPECT_EQ(BalanceMaster::GetDataByName<int>("grassPerBundle"), std::nullopt);
    EXPECT_EQ(Log::CountContaining("Field with name grassPerBundle not found!"), 2);
}

TEST_F(BalanceMasterTest, MembersThatMatchNoFieldAreIgnored) {
    BalanceMaster::InitFromText(std::string(R"({"grassPerBundle": 1000})"));
    EXPECT_TRUE(BalanceMaster::Initialized());
    EXPECT_EQ(Log::ErrorCount(), 0);
}

class BalanceMissingAsset : public BalanceTest {
protected:
    void SetUp() override {
        BalanceTest::SetUp();
        savedRoot = Engine::Assets::Root();
        folder =
            std::filesystem::temp_directory_path() /
            ("balance_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Engine::Assets::SetRoot(folder.string());
    }
    void TearDown() override {
        Engine::Assets::SetRoot(savedRoot);
        std::filesystem::remove_all(folder);
        BalanceTest::TearDown();
    }
    std::string savedRoot;
    std::filesystem::path folder;
};

TEST_F(BalanceMissingAsset, OneErrorAtStartUpThenEveryRequestLogsNotInitialized) {
    BalanceMaster::Init();
    EXPECT_FALSE(BalanceMaster::Initialized());
    EXPECT_EQ(Log::ErrorCount(), 1);
    EXPECT_TRUE(Log::Contains("Balance file is not found!"));
    EXPECT_EQ(BalanceMaster::GetDataByName<int>("anything"), std::nullopt);
    EXPECT_EQ(BalanceMaster::GetDataByName<int>("anything"), std::nullopt);
    EXPECT_EQ(Log::CountContaining("Balance data is not initialized!"), 2);
}

TEST_F(BalanceMissingAsset, BrokenAssetIsLoggedWithItsNameAndStartUpCarriesOn) {
    std::ofstream(folder / "balance.json") << "{ \"speed\": ";
    BalanceMaster::Init();
    EXPECT_FALSE(BalanceMaster::Initialized());
    EXPECT_TRUE(Log::Contains("Balance file 'balance' is not valid JSON"));
    EXPECT_FALSE(Log::Contains("Balance file is not found!"));
}

TEST_F(BalanceMissingAsset, InitStartsAfreshSoALostAssetDoesNotLeaveOldData) {
    std::ofstream(folder / "balance.json") << "{}";
    BalanceMaster::Init();
    ASSERT_TRUE(BalanceMaster::Initialized());
    std::filesystem::remove(folder / "balance.json");
    BalanceMaster::Init();
    EXPECT_FALSE(BalanceMaster::Initialized());
    EXPECT_EQ(BalanceMaster::Data(), nullptr);
}

}  // namespace
}  // namespace Zorvane::GameKit
