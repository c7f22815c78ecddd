#include "engine/platform/Services.h"

#include <gtest/gtest.h>

#include "tests/support/Probe.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Report.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;
using OJson = nlohmann::ordered_json;

// Each test writes into a data folder of its own, with fresh clients and a fresh world.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "services-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place and so needs a writable buffer. root
        // takes the name after that has worked.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // Sets the path without creating the folder, which lets a test see whether a client has
        // made it.
        DataFolder::SetPath(root + "/data");
        World::Get().Reset();
        // A scale of 0 left behind by a test that stopped early would freeze game time here.
        Time::SetTimeScale(1);
        ResetServices();
        Log::Clear();
        Log::SetPrinting(false);
    }
    void TearDown() override {
        World::Get().Reset();
        Time::SetTimeScale(1);
        ResetServices();
        // The path goes back to the common test folder before root is deleted, so that later
        // writes don't aim below a removed folder.
        DataFolder::SetPath(TestSupport::TestDataFolder());
        // With an error code remove_all doesn't throw, so a failed clean-up doesn't fail the test.
        std::error_code ec;
        fs::remove_all(root, ec);
        Log::SetPrinting(true);
        Log::Clear();
    }

    std::string PathOf(const char* file) const { return root + "/data/" + file; }

    // A missing file gives an empty list, because the stream doesn't open and the first getline
    // fails. Tests use that to show that nothing was written.
    std::vector<std::string> RawLines(const char* file) const {
        std::vector<std::string> out;
        std::ifstream in(PathOf(file), std::ios::binary);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    std::vector<OJson> Lines(const char* file) const {
        std::vector<OJson> out;
        for (const auto& line : RawLines(file)) {
            // With false as the last argument a bad line gives a discarded value instead of an
            // exception, so the check can print it. It is added all the same, which keeps indexes
            // equal to line positions.
            OJson j = OJson::parse(line, nullptr, false);
            EXPECT_FALSE(j.is_discarded()) << "not a JSON line: " << line;
            out.push_back(j);
        }
        return out;
    }

    // ordered_json keeps keys in the order of the text, where the plain json type would sort them.
    // The checks on parameter order depend on that.
    static std::vector<std::string> Keys(const OJson& object) {
        std::vector<std::string> keys;
        for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
        return keys;
    }

    // A data folder below a regular file: no one, root included, can create it.
    void BreakDataFolder() {
        std::ofstream(root + "/blocker") << "x";
        DataFolder::SetPath(root + "/blocker/data");
    }
    void RepairDataFolder() { DataFolder::SetPath(root + "/data"); }

    // Uses a fixed step and not real time, so 30 frames are about half a second of game time on
    // any machine.
    void Frames(int n) {
        for (int i = 0; i < n; i++) World::Get().Frame(1.0f / 60);
    }

    std::string root;
};

// ---- analytics ---------------------------------------------------------------------

TEST_F(ServicesTest, AnalyticsEventsWaitInTheBufferUntilSentThenLandInOrder) {
    EXPECT_TRUE(AnalyticsClient::SendBuffered());
    EXPECT_FALSE(fs::exists(root + "/data")) << "an empty send must not touch the data folder";

    AnalyticsClient::Report("level_start", {{"level_number", 1}});
    AnalyticsClient::Report("level_finish", {{"level_number", 1}, {"result", std::string("win")}});
    EXPECT_FALSE(fs::exists(PathOf(AnalyticsClient::FileName)));
    ASSERT_EQ(AnalyticsClient::Buffered().size(), 2u);

    EXPECT_TRUE(AnalyticsClient::SendBuffered());
    auto lines = Lines(AnalyticsClient::FileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "level_start");
    EXPECT_EQ(lines[1]["event"], "level_finish");
    EXPECT_EQ(Keys(lines[1]), (std::vector<std::string>{"event", "params", "time"}));
    EXPECT_TRUE(AnalyticsClient::Buffered().empty());
    EXPECT_EQ(AnalyticsClient::SentCount(), 2);

    AnalyticsClient::Report("level_start", {{"level_number", 2}});
    EXPECT_TRUE(AnalyticsClient::SendBuffered());
    // The buffer is empty by now: this call succeeds and writes nothing, which is why the file has
    // three lines and not four.
    EXPECT_TRUE(AnalyticsClient::SendBuffered());
    lines = Lines(AnalyticsClient::FileName);
    ASSERT_EQ(lines.size(), 3u) << "a later send appends and keeps what was written before";
    EXPECT_EQ(lines[0]["params"]["level_number"]["value"], 1);
    EXPECT_EQ(lines[2]["params"]["level_number"]["value"], 2);
    // The report counts over all sends, 2 + 1 = 3.
    EXPECT_EQ(Report::Collect()["analyticsEventsSent"], 3);
}

TEST_F(ServicesTest, EachParameterKeepsItsTypeAndValue) {
    struct Case {
        ServiceValue value;
        const char* type;
        OJson written;
    };
    // JSON has no literal for NaN or infinity, so those two are written as strings, and the type
    // beside them tells that they were numbers.
    const std::vector<Case> cases = {
        {2, "int", 2},
        {std::numeric_limits<int32_t>::min(), "int", std::numeric_limits<int32_t>::min()},
        {int64_t{1} << 40, "long", int64_t{1} << 40},
        // The shortest decimal of the float, not the digits of its widened double.
        {12.3f, "float", 12.3},
        {0.1, "double", 0.1},
        {true, "bool", true},
        {false, "bool", false},
        {std::string("win"), "string", "win"},
        {std::string(), "string", ""},
        {std::nanf(""), "float", "NaN"},
        {-std::numeric_limits<double>::infinity(), "double", "-Infinity"},
    };
    ServiceParams params;
    // The eleven cases are named p0 to p10. In sorted order p10 would follow p1, so writing the
    // names sorted would fail the order check below.
    for (size_t i = 0; i < cases.size(); i++) params.emplace_back("p" + std::to_string(i), cases[i].value);
    AnalyticsClient::Report("typed", params);
    ASSERT_TRUE(AnalyticsClient::SendBuffered());

    auto lines = Lines(AnalyticsClient::FileName);
    ASSERT_EQ(lines.size(), 1u);
    const OJson& written = lines[0]["params"];
    ASSERT_EQ(written.size(), cases.size());
    size_t i = 0;
    for (auto it = written.begin(); it != written.end(); ++it, ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(it.key(), "p" + std::to_string(i)) << "parameters keep the order they were given in";
        EXPECT_EQ(it.value()["type"], cases[i].type);
        EXPECT_EQ(it.value()["value"], cases[i].written);
    }
    // The short decimal has to give back the same float. Widened to double, 12.3f is about
    // 12.30000019, which would not have equalled the 12.3 in the table.
    EXPECT_EQ(written["p3"]["value"].get<float>(), 12.3f);
}

TEST_F(ServicesTest, ARepeatedParameterNameKeepsItsPlaceAndTakesTheLastValue) {
    AnalyticsClient::Report("e", {{"z", 1}, {"a", 2}, {"z", std::string("last")}, {"m", 4}});
    ASSERT_EQ(AnalyticsClient::Buffered().size(), 1u);
    // Repeated names are merged when the event is reported and not while writing: the buffer
    // already holds three of the four parameters.
    EXPECT_EQ(AnalyticsClient::Buffered()[0].params.size(), 3u);
    ASSERT_TRUE(AnalyticsClient::SendBuffered());
    auto lines = Lines(AnalyticsClient::FileName);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Keys(lines[0]["params"]), (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(lines[0]["params"]["z"]["type"], "string");
    EXPECT_EQ(lines[0]["params"]["z"]["value"], "last");
}

TEST_F(ServicesTest, EventTimeIsTheGameTimeWhenReportedNotWhenSent) {
    std::vector<float> times;
    Frames(30);
    times.push_back(Time::TimeSinceStart());
    AnalyticsClient::Report("a", {});
    Frames(45);
    times.push_back(Time::TimeSinceStart());
    AnalyticsClient::Report("b", {});
    Time::SetTimeScale(0);
    Frames(60);
    AnalyticsClient::Report("c", {});
    Time::SetTimeScale(1);
    // Game time moves on once more before the send, so a time taken while writing would match none
    // of the expected ones.
    Frames(60);
    ASSERT_TRUE(AnalyticsClient::SendBuffered());

    auto lines = Lines(AnalyticsClient::FileName);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_GT(times[0], 0.4f);
    // An exact comparison, so the time has to pass through the text without losing a bit.
    EXPECT_EQ(lines[0]["time"].get<float>(), times[0]);
    EXPECT_EQ(lines[1]["time"].get<float>(), times[1]);
    EXPECT_EQ(lines[2]["time"].get<float>(), times[1]) << "game time stood still while the scale was 0";
}

TEST_F(ServicesTest, TextThatCouldBreakALineOrTheEncodingStaysOneValidLine) {
    AnalyticsClient::Report("say \"hi\"\n",
                            {{"nl", std::string("a\nb")}, {"bad", std::string("\xff\xfe ok")}});
    ASSERT_TRUE(AnalyticsClient::SendBuffered());
    auto lines = Lines(AnalyticsClient::FileName);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "say \"hi\"\n");
    EXPECT_EQ(lines[0]["params"]["nl"]["value"], "a\nb");
    // The bytes FF and FE can't occur in UTF-8. Each one is replaced by U+FFFD, which is EF BF BD
    // when encoded, and the text after them is kept.
    EXPECT_EQ(lines[0]["params"]["bad"]["value"], "\xEF\xBF\xBD\xEF\xBF\xBD ok");
}

TEST_F(ServicesTest, AFailedWriteIsLoggedOnceAndKeepsTheEventsForTheNextTry) {
    BreakDataFolder();
    AnalyticsClient::Report("a", {{"n", 1}});
    // Kept to show that a retry writes the time of the report: 20 frames pass before the write
    // that works.
    float timeA = Time::TimeSinceStart();
    EXPECT_FALSE(AnalyticsClient::SendBuffered());
    EXPECT_EQ(Log::ErrorCount(), 1);
    EXPECT_TRUE(Log::Contains(AnalyticsClient::FileName));

    Frames(20);
    AnalyticsClient::Report("b", {{"n", 2}});
    EXPECT_FALSE(AnalyticsClient::SendBuffered());
    EXPECT_EQ(Log::ErrorCount(), 1) << "the same failure again is not logged again";
    EXPECT_EQ(AnalyticsClient::Buffered().size(), 2u);
    EXPECT_EQ(AnalyticsClient::SentCount(), 0);

    RepairDataFolder();
    EXPECT_TRUE(AnalyticsClient::SendBuffered());
    auto lines = Lines(AnalyticsClient::FileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "a");
    EXPECT_EQ(lines[0]["time"].get<float>(), timeA);
    EXPECT_EQ(lines[1]["event"], "b");
    EXPECT_TRUE(Log::Contains("written again"));
}

TEST_F(ServicesTest, AnUnsentBacklogIsCappedByDroppingTheOldest) {
    BreakDataFolder();
    const int extra = 5;
    for (int i = 0; i < static_cast<int>(AnalyticsClient::MaxPending) + extra; i++)
        AnalyticsClient::Report("e", {{"i", i}});
    EXPECT_FALSE(AnalyticsClient::SendBuffered());
    ASSERT_EQ(AnalyticsClient::Buffered().size(), AnalyticsClient::MaxPending);
    // Events are numbered from 0, so with five too many the numbers 0 to 4 are dropped and the
    // oldest one left is 5. The drop is logged once and not five times.
    EXPECT_EQ(std::get<int32_t>(AnalyticsClient::Buffered().front().params[0].second), extra);
    EXPECT_EQ(Log::CountContaining("oldest"), 1);

    RepairDataFolder();
    EXPECT_TRUE(AnalyticsClient::SendBuffered());
    auto lines = RawLines(AnalyticsClient::FileName);
    ASSERT_EQ(lines.size(), AnalyticsClient::MaxPending);
    EXPECT_EQ(OJson::parse(lines.front())["params"]["i"]["value"], extra);
}

TEST_F(ServicesTest, ATornLastLineIsClosedOffAndKept) {
    fs::create_directories(root + "/data");
    // One whole line, then one that stops without a newline, as after a write cut short. The
    // client has to end that line before it appends; otherwise the new event would be joined to
    // the broken text and couldn't be parsed.
    const std::string earlier = "{\"event\":\"old\",\"params\":{},\"time\":0}\n{\"event\":\"cut sh";
    std::ofstream(PathOf(AnalyticsClient::FileName), std::ios::binary) << earlier;

    AnalyticsClient::Report("new", {});
    ASSERT_TRUE(AnalyticsClient::SendBuffered());
    auto lines = RawLines(AnalyticsClient::FileName);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0] + "\n" + lines[1], earlier);
    EXPECT_EQ(OJson::parse(lines[2])["event"], "new");
}

// ---- attribution -------------------------------------------------------------------

TEST_F(ServicesTest, AttributionEventsAreWrittenAtOnceWithTextParameters) {
    // Some game time has to pass first, or a time that was left at zero would go unnoticed.
    Frames(12);
    AttributionClient::Send("af_level_achieved",
                            {{"af_level", "2"}, {"af_success", "true"}, {"af_content", "normal"}});
    auto lines = Lines(AttributionClient::FileName);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "af_level_achieved");
    EXPECT_EQ(Keys(lines[0]["params"]), (std::vector<std::string>{"af_level", "af_success", "af_content"}));
    // Values such as 2 and true stay strings here, because they are passed in as text.
    for (const auto& [name, p] : lines[0]["params"].items()) EXPECT_EQ(p["type"], "string") << name;
    EXPECT_EQ(lines[0]["params"]["af_level"]["value"], "2");
    EXPECT_EQ(lines[0]["time"].get<float>(), Time::TimeSinceStart());
    EXPECT_TRUE(Lines(AnalyticsClient::FileName).empty()) << "attribution does not go through analytics";
}

TEST_F(ServicesTest, AttributionEventsHeldByAFailedWriteGoOutFirstNextTime) {
    BreakDataFolder();
    AttributionClient::Send("first", {});
    EXPECT_EQ(AttributionClient::PendingCount(), 1u);
    EXPECT_TRUE(Log::Contains(AttributionClient::FileName));

    RepairDataFolder();
    // The next Send is also the retry: it writes the held event and then its own, so SentCount
    // reaches 2.
    AttributionClient::Send("second", {});
    auto lines = Lines(AttributionClient::FileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "first");
    EXPECT_EQ(lines[1]["event"], "second");
    EXPECT_EQ(AttributionClient::PendingCount(), 0u);
    EXPECT_EQ(AttributionClient::SentCount(), 2);
}

// ---- social ------------------------------------------------------------------------

TEST_F(ServicesTest, SocialInitCompletesOnALaterFrameNeverInsideTheCall) {
    int completions = 0;
    int64_t completedOn = -1;
    SocialClient::Init([&] {
        completions++;
        completedOn = Time::FrameCount();
    });
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(SocialClient::Initialising());
    EXPECT_FALSE(SocialClient::Initialised());

    Frames(1);
    EXPECT_EQ(completions, 1);
    // Frames are counted from the world reset in SetUp, so the first one has number 1.
    EXPECT_EQ(completedOn, 1);
    EXPECT_TRUE(SocialClient::Initialised());
    Frames(3);
    EXPECT_EQ(completions, 1) << "a callback runs once";

    // Once initialised there is no second "init", and the callback still waits for a frame.
    bool again = false;
    SocialClient::Init([&] { again = true; });
    EXPECT_FALSE(again);
    Frames(1);
    EXPECT_TRUE(again);

    auto lines = Lines(SocialClient::FileName);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "init");
}

// Started from a component's frame: the answer may not come in that same frame.
class SocialStarter : public Component {
public:
    int64_t startedOn = -1;
    int64_t completedOn = -1;
    void OnFrame() override {
        // OnFrame runs in both frames of the test; the check limits it to one Init.
        if (startedOn >= 0) return;
        startedOn = Time::FrameCount();
        // The callback writes through this, so the component must still exist when the next frame
        // runs it.
        SocialClient::Init([this] { completedOn = Time::FrameCount(); });
    }
};

TEST_F(ServicesTest, SocialInitStartedDuringAFrameCompletesOnTheNextOne) {
    auto* starter = World::Get().CreateObject("starter")->AddComponent<SocialStarter>();
    Frames(1);
    EXPECT_EQ(starter->startedOn, 1);
    EXPECT_EQ(starter->completedOn, -1);
    Frames(1);
    EXPECT_EQ(starter->completedOn, 2);
}

TEST_F(ServicesTest, InitCallsDuringAPendingInitJoinIt) {
    int calls = 0;
    SocialClient::Init([&] { calls++; });
    // An initialisation is already under way, so this call adds its callback to the waiting ones,
    // and one frame answers both.
    SocialClient::Init([&] { calls++; });
    Frames(1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Lines(SocialClient::FileName).size(), 1u) << "one initialisation, one \"init\"";
}

TEST_F(ServicesTest, AppActivationsAreRecordedWithTheirGameTime) {
    SocialClient::ActivateApp();
    Frames(30);
    SocialClient::ActivateApp();
    EXPECT_EQ(SocialClient::ActivationCount(), 2);
    auto lines = Lines(SocialClient::FileName);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "activate_app");
    EXPECT_EQ(lines[0]["time"].get<float>(), 0.0f);
    EXPECT_EQ(lines[1]["time"].get<float>(), Time::TimeSinceStart());

    BreakDataFolder();
    SocialClient::ActivateApp();
    EXPECT_EQ(SocialClient::PendingCount(), 1u);
    RepairDataFolder();
    SocialClient::ActivateApp();
    // Two activations were written at once, the third was held by the broken folder, and the
    // fourth took it along: 2 + 1 + 1 = 4.
    EXPECT_EQ(Lines(SocialClient::FileName).size(), 4u);
}

// These change the world's frame-start hooks, which other layers share, so they run in a
// child process of their own.
using SocialFrameHookDeathTest = ServicesTest;

int& NeighbourRuns() {
    static int n = 0;
    return n;
}
void Neighbour() {
    NeighbourRuns()++;
}
void Above() {
    NeighbourRuns() += 10;
}

TEST_F(SocialFrameHookDeathTest, TheClientRunsWhateverTheFrameStartHooksHold) {
    auto scenario = [] {
        World& world = World::Get();
        world.frameStartHooks.Add(&Neighbour);
        bool first = false;
        SocialClient::Init([&] { first = true; });
        world.Frame(1.0f / 60);
        if (!first) std::_Exit(1);
        if (NeighbourRuns() != 1) std::_Exit(2);  // the hook found in place still runs

        world.frameStartHooks.Add(&Above);
        bool second = false;
        SocialClient::Init([&] { second = true; });
        world.Frame(1.0f / 60);
        if (!second || NeighbourRuns() != 12) std::_Exit(3);

        world.frameStartHooks.Clear();
        bool third = false;
        SocialClient::Init([&] { third = true; });
        world.Frame(1.0f / 60);
        if (!third || NeighbourRuns() != 12) std::_Exit(4);  // a cleared list takes nothing from it
        std::_Exit(0);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Engine
