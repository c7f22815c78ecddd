#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "engine/platform/Files.h"
#include "engine/time/Time.h"
#include "engine/ui/Screen.h"
#include "tests/ui/UITestSupport.h"

using namespace Engine;
using UITestSupport::PointerRecorder;
using UITestSupport::UITest;
using Lines = std::vector<std::string>;

namespace {

// One rejected script: its name becomes the test's name, so it has to be unique and made of
// letters and digits.
struct BadScript {
    const char* name;
    const char* text;
    const char* error;  // expected within the message
};

// Combines the UI fixture with googletest's parameter interface, so each table row runs as a
// separate test with its own set-up.
class PointerScriptErrors : public UITest, public ::testing::WithParamInterface<BadScript> {};

TEST_P(PointerScriptErrors, NameTheFileAndTheEvent) {
    const BadScript& c = GetParam();
    std::string error;
    auto script = PointerScript::Parse(c.text, "drive.json", error);
    EXPECT_FALSE(script.has_value());
    // A substring match, so a row may give just the part of the message that matters to it.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // Text from the script can end up in the message, so a line break in a key has to be escaped
    // there. The row with "ty\npe" as a key covers this.
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PointerScriptErrors,
    ::testing::Values(
        BadScript{"NotJson", "[{\"t\": 0,\n  ", "drive.json:2:"},
        BadScript{"NotAList", R"({"t": 0})", "drive.json: expected a list of pointer events"},
        BadScript{"NotAnObject", "[3]", "drive.json: event 0: expected an object"},
        BadScript{"NoType", R"([{"t": 0, "x": 1, "y": 1}])", "event 0: needs a \"type\""},
        BadScript{"UnknownType", R"([{"t": 0, "type": "tap", "x": 1, "y": 1}])",
                  "event 0: unknown type \"tap\""},
        BadScript{"NoTime", R"([{"type": "down", "x": 1, "y": 1}])", "event 0: needs a time \"t\""},
        BadScript{"NegativeTime", R"([{"t": -1, "type": "down", "x": 1, "y": 1}])", "event 0: the time -1"},
        BadScript{"NoY", R"([{"t": 0, "type": "down", "x": 1}])", "event 0: needs a number \"y\""},
        BadScript{"TextForX", R"([{"t": 0, "type": "down", "x": "1", "y": 1}])",
                  "event 0: needs a number \"x\""},
        BadScript{"NegativeId", R"([{"t": 0, "type": "down", "x": 1, "y": 1, "id": -1}])",
                  "event 0: the pointer \"id\""},
        BadScript{"FractionalId", R"([{"t": 0, "type": "down", "x": 1, "y": 1, "id": 1.5}])",
                  "the pointer \"id\""},
        BadScript{"MisspeltKey", R"([{"t": 0, "type": "down", "x": 1, "y": 1, "dur": 1}])",
                  "unknown key \"dur\""},
        BadScript{"KeyWithALineBreakStaysOneLine", "[{\"t\": 0, \"ty\\npe\": \"down\", \"x\": 1, \"y\": 1}]",
                  "event 0: unknown key \"ty\\npe\""},
        BadScript{"RecordingKeyWithALineBreakStaysOneLine",
                  "{\"recording\": 1, \"scr\\ne\": [1, 1], \"frames\": [], \"events\": []}",
                  "unknown key 'scr\\ne'"},
        BadScript{"GlideWithoutDuration",
                  R"([{"t": 0, "type": "down", "x": 1, "y": 1}, {"t": 1, "type": "moveTo", "x": 5, "y": 1}])",
                  "event 1: a moveTo needs a \"duration\""},
        BadScript{"DurationOnADown", R"([{"t": 0, "type": "down", "x": 1, "y": 1, "duration": 1}])",
                  "event 0: only a moveTo takes a \"duration\""},
        BadScript{"NegativeDuration",
                  R"([{"t": 0, "type": "down", "x": 1, "y": 1},
                      {"t": 1, "type": "moveTo", "x": 5, "y": 1, "duration": -0.5}])",
                  "event 1: the duration -0.5 is negative"},
        BadScript{"OutOfOrder",
                  R"([{"t": 0.6, "type": "down", "x": 1, "y": 1}, {"t": 0.4, "type": "up", "x": 1, "y": 1}])",
                  "event 1: its time 0.4 s is earlier than the event before it (0.6 s)"},
        BadScript{"MoveBeforeDown", R"([{"t": 0, "type": "move", "x": 1, "y": 1}])",
                  "event 0: pointer 0 is not down"},
        BadScript{"DownTwice",
                  R"([{"t": 0, "type": "down", "x": 1, "y": 1}, {"t": 1, "type": "down", "x": 1, "y": 1}])",
                  "event 1: pointer 0 is already down"},
        BadScript{
            "UpOfAnotherPointer",
            R"([{"t": 0, "type": "down", "x": 1, "y": 1}, {"t": 1, "type": "up", "x": 1, "y": 1, "id": 2}])",
            "event 1: pointer 2 is not down"},
        BadScript{"EventInsideItsGlide",
                  R"([{"t": 0, "type": "down", "x": 1, "y": 1},
                      {"t": 1, "type": "moveTo", "x": 9, "y": 1, "duration": 0.5},
                      {"t": 1.2, "type": "up", "x": 9, "y": 1}])",
                  "event 2: at 1.2 s pointer 0 is still in the moveTo that ends at 1.5 s"},
        BadScript{"PressAtAPlace", R"([{"t": 0, "type": "press", "x": 1, "y": 1}])",
                  "event 0: a press takes no \"x\""},
        BadScript{"FrameInAScript", R"([{"t": 0, "type": "press", "frame": 0}])",
                  "event 0: only a recording's events take a \"frame\""},
        BadScript{"RecordingVersion", R"({"recording": 2, "frames": [], "events": []})",
                  "must be a recording"},
        BadScript{"RecordingWithoutFrames", R"({"recording": 1, "events": []})", "needs its \"frames\""},
        BadScript{"FrameTimeTooLong", R"({"recording": 1, "frames": [0.01, 5], "events": []})",
                  "frame 1: expected a frame time from 0 to 1 s, got 5"},
        BadScript{"RealLengthsShort",
                  R"({"recording": 1, "frames": [0.01, 0.01], "real": [0.5], "events": []})",
                  "\"real\" must list one wall-clock length for each of the 2 frames"},
        BadScript{"TinyScreen", R"({"recording": 1, "screen": [0, 960], "frames": [], "events": []})",
                  "the \"screen\" must be [width, height]"},
        BadScript{"RecordedEventWithoutFrame",
                  R"({"recording": 1, "frames": [0.01], "events": [{"t": 0, "type": "press"}]})",
                  "event 0: an event of a recording needs its \"frame\""},
        BadScript{"RecordedEventPastTheEnd",
                  R"({"recording": 1, "frames": [0.01], "events": [{"t": 0, "frame": 1, "type": "press"}]})",
                  "event 0: its frame 1 is past the recording's 1 frames"},
        BadScript{"RecordedFramesOutOfOrder",
                  R"({"recording": 1, "frames": [0.01, 0.01], "events": [
                      {"t": 0, "frame": 1, "type": "press"}, {"t": 0, "frame": 0, "type": "press"}]})",
                  "event 1: its frame 0 is earlier than the event before it"}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives each test a recorder named "pad", 300 by 300 around (270, 200), so it covers x from 120 to
// 420 and y from 50 to 350. Events appear in the log with that name as a prefix.
class PointerScriptTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        canvas = MakeCanvas();
        pad = Recorder(Box("pad", canvas, {270, 200}, {300, 300}), "pad");
    }
    static PointerScript Script(const std::string& text) {
        std::string error;
        auto s = PointerScript::Parse(text, "test.json", error);
        EXPECT_TRUE(s.has_value()) << error;
        // Falls back to an empty script after a failed parse, since EXPECT does not stop the test
        // and dereferencing an empty optional is undefined.
        return s ? *s : PointerScript{};
    }
    Object* canvas = nullptr;
    PointerRecorder* pad = nullptr;
};

TEST_F(PointerScriptTest, ParsesEveryKindOfEvent) {
    // Pointer 3 moves at 1.0 s while pointer 0 glides from 0.5 s to 1.5 s, because a glide blocks
    // only its own pointer. The up at exactly 1.5 s is accepted too: the glide has ended by then.
    PointerScript s = Script(R"([
        {"t": 0, "type": "down", "x": 10, "y": 20},
        {"t": 0.5, "type": "down", "x": 1, "y": 2, "id": 3},
        {"t": 0.5, "type": "moveTo", "x": 30, "y": 20, "duration": 1},
        {"t": 1.0, "type": "move", "x": 5, "y": 6, "id": 3},
        {"t": 1.5, "type": "up", "x": 30, "y": 20},
        {"t": 1.6, "type": "up", "x": 5, "y": 6, "id": 3}])");
    ASSERT_EQ(s.Steps().size(), 6u);
    EXPECT_EQ(s.Steps()[1].id, 3);
    EXPECT_EQ(s.Steps()[2].type, PointerScript::Type::MoveTo);
    EXPECT_EQ(s.Steps()[2].duration, 1.0);
    EXPECT_EQ(s.Steps()[4].position, Vec2(30, 20));
    // The length is 1.6 s, the time of the last event.
    EXPECT_DOUBLE_EQ(s.Length(), 1.6);
}

// A recording is fed frame by frame by whoever steps the frames, before each world frame as a
// window reads its input; "press" reaches the main button and "screen" resizes the interface.
TEST_F(PointerScriptTest, FeedsARecordingFrameByFrame) {
    int presses = 0;
    // The callback captures a local by reference, so it is cleared at the end of the test; left in
    // place, a later press would write to a dead variable.
    PointerScript::MainButton() = [&] { presses++; };
    PointerScript::Play(Script(R"({"recording": 1, "seed": 9, "screen": [600, 400],
        "frames": [0.02, 0.03, 0.02, 0.05],
        "events": [{"t": 0, "frame": 0, "type": "press"},
                   {"t": 0.05, "frame": 2, "type": "down", "x": 270, "y": 200},
                   {"t": 0.05, "frame": 2, "type": "down", "x": 280, "y": 200},
                   {"t": 0.07, "frame": 3, "type": "screen", "x": 540, "y": 960},
                   {"t": 0.07, "frame": 3, "type": "up", "x": 280, "y": 200}]})"));
    // Play applies the recording's starting size at once, before a frame is fed.
    EXPECT_EQ(Screen::Width(), 600);
    EXPECT_EQ(Screen::Height(), 400);
    // Runs one frame more than the recording holds, so clock-driven playback would have shown
    // itself by now.
    Frames(5);  // a recording is not played by the clock
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(Events().empty());
    PointerScript::FeedFrame(0);
    // Frame 1 has no events. Feeding it must neither repeat the press of frame 0 nor bring the
    // down of frame 2 forward.
    PointerScript::FeedFrame(1);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(Events().empty());
    // A second down of a pointer is what a window may report; UIInput lifts the first.
    PointerScript::FeedFrame(2);
    // The second down arrives while pointer 0 is still held, so the first press ends with an up
    // and a click over the pad before the new one begins.
    EXPECT_EQ(Events(), (Lines{"pad:down", "pad:up", "pad:click", "pad:down"}));
    // The resize comes before the up in the same frame, and the up still finds the pad.
    PointerScript::FeedFrame(3);
    EXPECT_EQ(Screen::Width(), 540);
    EXPECT_EQ(Events().back(), "pad:click");
    EXPECT_TRUE(PointerScript::Finished());
    PointerScript::MainButton() = nullptr;
}

// Frames last 1/60 s here, so the running totals place each event: 29 frames are 0.483 s, 30 are
// 0.5 s, 36 are 0.6 s and 120 are 2 s.
TEST_F(PointerScriptTest, SendsEachEventOnTheFrameItFallsDue) {
    PointerScript::Play(Script(R"([
        {"t": 0.5, "type": "down", "x": 270, "y": 200},
        {"t": 0.6, "type": "move", "x": 320, "y": 200},
        {"t": 0.6, "type": "move", "x": 330, "y": 210},
        {"t": 2.0, "type": "up", "x": 330, "y": 210}])"));
    Frames(29);  // 0.483 s
    EXPECT_TRUE(Events().empty());
    Frames(1);  // 0.5 s
    EXPECT_EQ(Events(), (Lines{"pad:down"}));
    Frames(5);
    // Thirty-five frames are 0.583 s, so the moves are not due yet.
    EXPECT_EQ(Events().size(), 1u);
    Frames(1);  // 0.6 s: both moves, in order
    // The first move, 50 pixels from the press, passes the drag threshold and gives both a begin
    // and a drag; the second gives only a drag.
    EXPECT_EQ(Events(), (Lines{"pad:down", "pad:begin", "pad:drag", "pad:drag"}));
    EXPECT_EQ(pad->events.back().position, Vec2(330, 210));

    // Unscaled time: a paused game still takes the finger off.
    Time::SetTimeScale(0);
    Frames(83);  // 1.983 s
    EXPECT_FALSE(PointerScript::Finished());
    Frames(1);
    EXPECT_EQ(Events().back(), "pad:end");
    EXPECT_TRUE(PointerScript::Finished());
    EXPECT_FALSE(UIInput::IsPointerDown(0));
}

TEST_F(PointerScriptTest, MoveToGlidesOneStepAFrameAndLandsOnTheTarget) {
    PointerScript::Play(Script(R"([
        {"t": 0, "type": "down", "x": 200, "y": 200},
        {"t": 0.1, "type": "moveTo", "x": 340, "y": 200, "duration": 0.5},
        {"t": 0.6, "type": "up", "x": 340, "y": 200}])"));
    // A full second, well past the up at 0.6 s.
    Frames(60);
    ASSERT_GE(pad->events.size(), 4u);
    std::vector<float> xs;
    // After the down, even the closing up and end must be marked as dragging.
    for (const PointerEvent& e : pad->events)
        if (&e != &pad->events.front() && !e.dragging) ADD_FAILURE() << "an event outside the drag";
    // Takes the positions from the begin, at index 1, to the last drag, leaving out the up and the
    // end that close the list.
    for (size_t i = 1; i + 2 < pad->events.size(); i++) xs.push_back(pad->events[i].position.x);
    // begin + one drag per frame of the glide past the threshold, rising steadily, ending on the target.
    EXPECT_GT(xs.size(), 20u);
    // The begin and the first drag come from one move and share a position, so the small tolerance
    // lets equal values pass.
    for (size_t i = 1; i < xs.size(); i++) EXPECT_GT(xs[i], xs[i - 1] - 0.001f) << i;
    // The list closes with a drag, an up and an end, so the third from last is the final step of
    // the glide.
    const PointerEvent& last = pad->events[pad->events.size() - 3];
    EXPECT_EQ(last.position, Vec2(340, 200));
    EXPECT_EQ(Events()[Events().size() - 3], "pad:drag");
    EXPECT_EQ(Events().back(), "pad:end");
    // No step jumps more than a frame's share of the glide (140 px over 30 frames, about 4.7 px).
    for (size_t i = 2; i + 1 < pad->events.size(); i++) EXPECT_LT(pad->events[i].delta.x, 5.0f) << i;
}

TEST_F(PointerScriptTest, GlidesOfOnePointerThatFallDueInOneFrameLandInTurn) {
    PointerScript::Play(Script(R"([
        {"t": 0, "type": "down", "x": 200, "y": 200},
        {"t": 0.01, "type": "moveTo", "x": 260, "y": 200, "duration": 0.05},
        {"t": 0.06, "type": "moveTo", "x": 260, "y": 300, "duration": 0.05}])"));
    // A single frame of 0.25 s covers both glides, which end at 0.06 s and 0.11 s.
    Frames(1, 0.25f);
    // One long frame: the first glide lands before the second starts from its end.
    ASSERT_EQ(pad->events.size(), 4u);
    EXPECT_EQ(pad->events[1].position, Vec2(260, 200));
    EXPECT_EQ(pad->events[3].position, Vec2(260, 300));
    // Had the second glide started from the original press at x 200, the delta would have a
    // horizontal part too.
    EXPECT_EQ(pad->events[3].delta, Vec2(0, 100));
}

int& NeighbourRuns() {
    static int n = 0;
    return n;
}
void Neighbour() {
    NeighbourRuns()++;
}
void LoudNeighbour() {
    NeighbourRuns() += 10;
}

TEST_F(PointerScriptTest, FeedsBesideOtherFrameStartHooksAndComesBackWhenTheyAreCleared) {
    NeighbourRuns() = 0;
    world.frameStartHooks.Add(&Neighbour);
    PointerScript::Play(Script(R"([{"t": 0, "type": "down", "x": 270, "y": 200}])"));
    Frames(2);
    EXPECT_EQ(NeighbourRuns(), 2);
    EXPECT_EQ(Events(), (Lines{"pad:down"}));

    // Someone clears the list outright: the next Play adds the feeder again.
    world.frameStartHooks.Clear();
    world.frameStartHooks.Add(&LoudNeighbour);
    PointerScript::Play(Script(R"([{"t": 0, "type": "down", "x": 270, "y": 200, "id": 1}])"));
    Frames(1);
    EXPECT_EQ(NeighbourRuns(), 12);
    EXPECT_TRUE(UIInput::IsPointerDown(1));
    world.frameStartHooks.Remove(&LoudNeighbour);
}

TEST_F(PointerScriptTest, StoppingLiftsThePointersTheScriptHolds) {
    PointerScript::Play(Script(R"([{"t": 0, "type": "down", "x": 270, "y": 200},
                                   {"t": 0.05, "type": "move", "x": 300, "y": 200}])"));
    // Five frames are 0.083 s, enough to pass the move at 0.05 s and leave the pointer held in a
    // drag.
    Frames(5);
    ASSERT_TRUE(UIInput::IsPointerDown(0));
    PointerScript::Stop();
    EXPECT_FALSE(UIInput::IsPointerDown(0));
    // Stopping sends a real up so that handlers are not left in a drag. There is no click, because
    // the press had already turned into a drag.
    EXPECT_EQ(Events(), (Lines{"pad:down", "pad:begin", "pad:drag", "pad:up", "pad:end"}));
    EXPECT_FALSE(PointerScript::Playing());
}

// Stops the script from inside its own event, as a screen change could.
class Stopper : public PointerRecorder {
public:
    void OnPointerDown(PointerEvent& e) override {
        // Recorded before stopping, because Stop lifts the pointer at once and its up would
        // otherwise be logged ahead of this down.
        PointerRecorder::OnPointerDown(e);
        PointerScript::Stop();
    }
};

TEST_F(PointerScriptTest, AHandlerMayStopTheScriptWhileItFeeds) {
    Recorder<Stopper>(Box("stopper", canvas, {100, 700}, {100, 100}), "stopper");
    PointerScript::Play(Script(R"([{"t": 0, "type": "down", "x": 100, "y": 700},
                                   {"t": 0, "type": "move", "x": 200, "y": 700},
                                   {"t": 0.1, "type": "up", "x": 200, "y": 700}])"));
    // Twenty frames run past the up at 0.1 s, giving any leftover event time to appear.
    Frames(20);
    // The up and click come from Stop lifting the pointer, with no drag yet to suppress the click.
    // The move due in the same frame is dropped, so the feeding loop must notice the stop before
    // it takes its next event.
    EXPECT_EQ(Events(), (Lines{"stopper:down", "stopper:up", "stopper:click"}));
}

TEST_F(PointerScriptTest, StartLoadsAFileAndRefusesABadOne) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("verdalith-ui-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string good = (dir / "good.json").string();
    std::string bad = (dir / "bad.json").string();
    ASSERT_TRUE(Files::WriteText(good, R"([{"t": 0, "type": "down", "x": 270, "y": 200}])"));
    // Valid JSON with an invalid order of events, so the refusal comes from the script's rules and
    // not from the JSON parser.
    ASSERT_TRUE(Files::WriteText(bad, R"([{"t": 0, "type": "up", "x": 270, "y": 200}])"));

    std::string error;
    EXPECT_FALSE(PointerScript::Start((dir / "missing.json").string(), error));
    EXPECT_NE(error.find("missing.json: no such file"), std::string::npos) << error;
    EXPECT_FALSE(PointerScript::Start(bad, error));
    EXPECT_NE(error.find(bad + ": event 0: pointer 0 is not down"), std::string::npos) << error;
    // Neither refused file may leave a script playing.
    EXPECT_FALSE(PointerScript::Playing());

    // Also shows that an earlier failure does not block a later start.
    ASSERT_TRUE(PointerScript::Start(good, error)) << error;
    Frames(1);
    EXPECT_EQ(Events(), (Lines{"pad:down"}));
    fs::remove_all(dir);
}

}  // namespace
