// The desktop window and input layer, driven by synthetic SDL events on an offscreen window:
// pointers, the virtual stick (keys and a virtual gamepad), the main button, focus, rumble and
// the windowed loop.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <link.h>
#include <chrono>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/desktop/DesktopLoop.h"
#include "engine/desktop/Input.h"
#include "engine/desktop/InputRecorder.h"
#include "engine/desktop/Window.h"
#include "engine/platform/App.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/Libraries.h"
#include "engine/platform/Report.h"
#include "engine/render/FrameTiming.h"
#include "engine/time/Time.h"
#include "engine/ui/PointerScript.h"
#include "src/mowing/Joy.h"
#include "tests/ui/UITestSupport.h"

using Engine::DesktopInput;
using Engine::UIInput;
using Engine::Vec2;
using UITestSupport::PointerRecorder;
using Lines = std::vector<std::string>;

namespace {

// Largest difference allowed on each axis, used for screen pixels as well as for stick directions
// and joystick values.
constexpr float Near = 1e-3f;

::testing::AssertionResult At(Vec2 actual, Vec2 expected) {
    // Both axes must be close. A NaN fails the comparison, so it is reported as a mismatch too.
    if (std::fabs(actual.x - expected.x) <= Near && std::fabs(actual.y - expected.y) <= Near)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ") is not (" << expected.x << ", " << expected.y << ")";
}

// The last argument of setenv is 0, so a driver already named in the environment is kept. Call
// this before video is initialised, because that is when SDL picks its driver.
void UseOffscreenVideo() {
    // Tests never open a visible window, also when run by hand on a desktop.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

// Records the app notices a component gets.
class AppNoticeRecorder : public Engine::Component {
public:
    std::vector<std::string> notices;
    void OnAppPause(bool paused) override { notices.push_back(paused ? "pause" : "resume"); }
    void OnAppQuit() override { notices.push_back("quit"); }
};

// Listens to the input's edgeFlash event. Keeping every strength in order lets a test check how
// many flashes there were as well as how strong they were.
struct FlashLog {
    std::vector<float> strengths;
    void Flash(float s) { strengths.push_back(s); }
};

// A gamepad that exists only in SDL: it can be plugged in and out, its stick set, and it
// records the rumble SDL sends it.
class VirtualPad {
public:
    // Low and high frequency motor strengths, 0 to 65535, in the order SDL passed them on.
    std::vector<std::pair<Uint16, Uint16>> rumbles;

    // Registers the pad with SDL and opens it here as well, because the axes of a virtual joystick
    // are set through an open handle. On failure it returns false with SDL's own message in error.
    bool Attach(std::string& error) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        // SDL keeps this raw pointer and hands it back to the rumble callback, so the pad has to
        // stay at one address until it is detached. The fixture holds it by unique_ptr for that.
        desc.userdata = this;
        // SDL wants a plain C function pointer, which only a lambda without captures converts to;
        // the object comes in through self.
        desc.Rumble = [](void* self, Uint16 low, Uint16 high) {
            static_cast<VirtualPad*>(self)->rumbles.emplace_back(low, high);
            return 0;
        };
        int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0 || !(joystick = SDL_JoystickOpen(index))) {
            error = SDL_GetError();
            return false;
        }
        // A device index can shift when joysticks come and go, but the instance id stays, so
        // Detach finds the device by it.
        instance = SDL_JoystickInstanceID(joystick);
        return true;
    }
    // Can be called again after a test has unplugged the pad: the null handle makes the
    // destructor's call do nothing.
    void Detach() {
        if (!joystick) return;
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
    }
    ~VirtualPad() { Detach(); }
    // -1..1 on each axis of the left stick, SDL's way up (y down).
    void SetStick(float x, float y) {
        // Scales -1..1 to -32767..32767 and drops the fraction, so 0.5 becomes 16383. Anything
        // beyond -1..1 would not fit the 16 bits of an axis.
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(x * 32767));
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(y * 32767));
    }

private:
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID instance = -1;
};

// Gives each test its own offscreen window with a DesktopInput on it. The helpers only put events
// in SDL's queue; the input sees them at the next Pump, so events pushed before one Pump are
// handled together, in the order they were pushed.
class DesktopInputTest : public UITestSupport::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The quit request is kept for the whole process, so one left by an earlier test would be
        // taken for this test's.
        Engine::AppControl::Reset();
        UseOffscreenVideo();
        std::string error;
        // Skipping returns from SetUp with input still null and the test body is not run. TearDown
        // runs all the same, which is why its steps have to cope with a null input and pad.
        if (!window.Open({}, error)) GTEST_SKIP() << "no SDL video here: " << error;
        Engine::KeepLoadedLibraries();
        input = std::make_unique<DesktopInput>(&window);
        // Opening a window queues events of its own, such as shown or focus events. They are
        // dropped so that a test's first Pump handles only what the test pushed.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // The order is the reverse of setting up: the pad closes its joystick while SDL is still
        // in use, and the input, which was given the window's address, goes before the window
        // closes.
        pad.reset();
        SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
        input.reset();
        window.Close();
        Engine::AppControl::Reset();
        Engine::SimulatedDevice::Configure(Engine::SimulatedDevice::Profile{});
        UITest::TearDown();
    }

    // A recorder over the whole screen, under everything else.
    PointerRecorder* Everywhere() {
        // The screen starts as 540 by 960, so a box centred on {270, 480} with that size covers
        // all of it, and a pointer event anywhere is recorded.
        Engine::Object* canvas = MakeCanvas();
        Engine::Object* area = Box("area", canvas, {270, 480}, {540, 960});
        return Recorder(area, "area");
    }

    // SDL copies the event into its queue, so passing the local copy is fine. The assertion leaves
    // only this function: a failed push is reported, but the test goes on.
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // x and y are in window pixels counted down from the top, as SDL does it; the pointer
    // positions that tests expect are counted up from the bottom.
    void Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = window.Id();
            e.motion.which = which;
            // Every motion claims that the left button is held, even if no press came before it,
            // so a motion alone must not start a pointer.
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = window.Id();
            e.button.which = which;
            e.button.button = button;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        Push(e);
    }
    // x and y run from 0 to 1 across the window, with y down. The finger id is whatever the device
    // calls it and is not the pointer id the UI sees.
    void Finger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID touch = 1) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = touch;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.windowID = window.Id();
        Push(e);
    }
    // Pushing an event does not change the keyboard state that SDL keeps, so the input has to
    // follow held keys from the events themselves for these tests to work.
    void Key(Uint32 type, SDL_Scancode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = window.Id();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = mod;
        Push(e);
    }
    void Press(SDL_Scancode code) { Key(SDL_KEYDOWN, code); }
    void Release(SDL_Scancode code) { Key(SDL_KEYUP, code); }
    void WindowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window.Id();
        e.window.event = what;
        Push(e);
    }
    void Pump() { input->Pump(); }

    // A pulse of the simulated device, as its vibrator raises it.
    static void Pulse(Engine::VibrationKind kind, int64_t ms, int32_t amplitude,
                      std::vector<int32_t> amplitudes = {}) {
        Engine::VibrationRecord r;
        r.kind = kind;
        r.ms = ms;
        r.amplitude = amplitude;
        r.amplitudes = std::move(amplitudes);
        // Invoke runs the listeners before it returns, so a test can check the flash or the rumble
        // straight away, without a Pump.
        Engine::SimulatedDevice::Rumble().Invoke(r);
    }

    // A skip or a failed assertion in here leaves only this function. Each caller therefore has to
    // check IsSkipped and HasFatalFailure and return, or it would go on without a usable pad.
    void AttachPad() {
        // SDL drops stick movement while none of its windows has the keyboard, and an
        // offscreen window never gets it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        pad = std::make_unique<VirtualPad>();
        std::string error;
        if (!pad->Attach(error)) GTEST_SKIP() << "no virtual gamepad: " << error;
        Pump();
        ASSERT_EQ(input->GamepadCount(), 1) << "the pad's hot-plug event opens it";
    }

    // Declared before input so that it is destroyed after it, as the input works with this
    // window's address.
    Engine::Window window;
    std::unique_ptr<DesktopInput> input;
    std::unique_ptr<VirtualPad> pad;
};

// ---- pointers ------------------------------------------------------------------------

TEST_F(DesktopInputTest, MouseLeftButtonIsPointerZeroWithYFlippedToBottomUp) {
    PointerRecorder* r = Everywhere();
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 300);
    Pump();
    EXPECT_TRUE(UIInput::IsPointerDown(DesktopInput::MousePointer));
    Mouse(SDL_MOUSEMOTION, 100, 200);
    Pump();
    EXPECT_TRUE(UIInput::IsDragging(DesktopInput::MousePointer));
    Mouse(SDL_MOUSEBUTTONUP, 100, 150);
    Pump();
    EXPECT_FALSE(UIInput::IsPointerDown(DesktopInput::MousePointer));

    // The first motion passes the drag threshold and so gives both begin and drag. The button
    // comes up at another place than that motion, which adds a second drag before the up.
    EXPECT_EQ(Events(), (Lines{"area:down", "area:begin", "area:drag", "area:drag", "area:up", "area:end"}));
    ASSERT_EQ(r->events.size(), 6u);
    EXPECT_EQ(r->events[0].pointerId, DesktopInput::MousePointer);
    // The screen is 960 high: 960 - 300 = 660 for the press, then 760 for the motion and 810 for
    // the release.
    EXPECT_TRUE(At(r->events[0].position, {100, 660}));
    EXPECT_TRUE(At(r->events[2].position, {100, 760})) << "moving up the window is moving up the screen";
    EXPECT_TRUE(At(r->events[2].delta, {0, 100}));
    EXPECT_TRUE(At(r->events[4].position, {100, 810}));
}

TEST_F(DesktopInputTest, OtherButtonsAndMouseEventsMadeFromTouchesAreNotThePointer) {
    Everywhere();
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 300, SDL_BUTTON_RIGHT);
    // SDL marks the mouse events it makes out of touches with this id. Taking them as well would
    // turn one finger into two pointers.
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 300, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
    Mouse(SDL_MOUSEMOTION, 10, 10);
    Mouse(SDL_MOUSEBUTTONUP, 10, 10);
    Pump();
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(UIInput::IsPointerDown(DesktopInput::MousePointer));
}

TEST_F(DesktopInputTest, LandscapeWindowResizesTheScreenAndFlipsByTheNewHeight) {
    SDL_SetWindowSize(window.Handle(), 960, 540);
    Pump();
    EXPECT_EQ(Engine::Screen::Width(), 960);
    EXPECT_EQ(Engine::Screen::Height(), 540);
    EXPECT_TRUE(Engine::Screen::IsLandscape());

    Engine::Object* canvas = MakeCanvas();
    PointerRecorder* r = Recorder(Box("area", canvas, {480, 270}, {960, 540}), "area");
    Mouse(SDL_MOUSEBUTTONDOWN, 900, 40);
    Pump();
    ASSERT_EQ(r->events.size(), 1u);
    // The height is now 540, so y is 540 - 40 = 500. Flipping by the old 960 would give 920, off
    // the screen.
    EXPECT_TRUE(At(r->events[0].position, {900, 500}));
}

TEST_F(DesktopInputTest, FingersArePointersFromOneKeepingTheirIdAndFreedIdsComeBack) {
    PointerRecorder* r = Everywhere();
    // The first finger should land at 0.25 * 540 = 135 across and (1 - 0.75) * 960 = 240 up.
    Finger(SDL_FINGERDOWN, 501, 0.25f, 0.75f);
    Finger(SDL_FINGERDOWN, 502, 0.5f, 0.5f);
    Pump();
    EXPECT_TRUE(UIInput::IsPointerDown(1));
    EXPECT_TRUE(UIInput::IsPointerDown(2));
    ASSERT_EQ(r->events.size(), 2u);
    EXPECT_EQ(r->events[0].pointerId, 1);
    EXPECT_TRUE(At(r->events[0].position, {135, 240})) << "normalised position times the screen, flipped";
    EXPECT_EQ(r->events[1].pointerId, 2);

    Finger(SDL_FINGERMOTION, 502, 0.5f, 0.25f);
    Finger(SDL_FINGERUP, 501, 0.25f, 0.75f);
    // The lift of 501 comes earlier in the same batch, so id 1 is free again by now. Handing out 3
    // instead would let the ids grow with every touch.
    Finger(SDL_FINGERDOWN, 503, 0.1f, 0.1f);
    Pump();
    EXPECT_TRUE(UIInput::IsDragging(2)) << "the second finger moved 240 px up";
    EXPECT_TRUE(UIInput::IsPointerDown(1)) << "the new finger takes the freed id 1";
    EXPECT_FALSE(UIInput::IsPointerDown(3));
    // The new finger's press is the last event: 0.1 * 540 = 54 across and 0.9 * 960 = 864 up.
    EXPECT_TRUE(At(r->events.back().position, {54, 864}));

    // A finger reported for the mouse is the mouse's business.
    Finger(SDL_FINGERDOWN, 504, 0.9f, 0.9f, SDL_MOUSE_TOUCHID);
    Pump();
    // Ids 1 and 2 are both in use, so a finger accepted by mistake would have become 3.
    EXPECT_FALSE(UIInput::IsPointerDown(3));
}

// ---- the virtual stick ---------------------------------------------------------------

TEST_F(DesktopInputTest, HoldingWDragsTheVirtualPointerUpFromTheOriginAndLettingGoLiftsIt) {
    PointerRecorder* r = Everywhere();
    const Vec2 origin = input->VirtualStickOrigin();
    EXPECT_TRUE(At(origin, {270, 160})) << "the centre of the lower third";
    // A drag starts only once a pointer has moved further than the threshold. The stick therefore
    // presses one pixel more than that behind the origin and steps onto the origin to begin the
    // drag, which leaves the full radius for the deflection itself.
    const float lead = UIInput::DragThreshold() + 1.0f;

    Press(SDL_SCANCODE_W);
    Pump();
    EXPECT_TRUE(UIInput::IsDragging(DesktopInput::VirtualStickPointer));
    // The step onto the origin gives begin and the first drag, the move out to the radius the
    // second. All of it happens in one Pump.
    EXPECT_EQ(Events(), (Lines{"area:down", "area:begin", "area:drag", "area:drag"}));
    ASSERT_EQ(r->events.size(), 4u);
    EXPECT_EQ(r->events[0].pointerId, DesktopInput::VirtualStickPointer);
    EXPECT_TRUE(At(r->events[0].position, origin - Vec2{0, lead}));
    EXPECT_TRUE(At(r->events[1].position, origin)) << "the drag begins on the origin";
    EXPECT_TRUE(At(r->events[3].position, origin + Vec2{0, DesktopInput::DefaultStickRadius}));

    // Held keys do not press again.
    Key(SDL_KEYDOWN, SDL_SCANCODE_W, KMOD_NONE, true);
    Pump();
    Pump();
    // Neither a key repeat nor a Pump without a change moves the pointer, so no further events
    // come.
    EXPECT_EQ(r->events.size(), 4u);

    Release(SDL_SCANCODE_W);
    Pump();
    EXPECT_FALSE(UIInput::IsPointerDown(DesktopInput::VirtualStickPointer));
    EXPECT_EQ(Events(), (Lines{"area:down", "area:begin", "area:drag", "area:drag", "area:up", "area:end"}));
    // The stick lifts where it was held; it does not travel back to the origin first, which would
    // show as another drag.
    EXPECT_TRUE(At(r->events[4].position, origin + Vec2{0, DesktopInput::DefaultStickRadius}));
}

// What the keys, the mouse, Enter and the focus did, recorded frame by frame, is what a replay
// of the recording does: the same pointer events on the same elements, the same presses.
TEST_F(DesktopInputTest, ARecordingReplaysTheKeysMousePressesAndFocusAsTheyWere) {
    PointerRecorder* r = Everywhere();
    int presses = 0;
    input->mainButton = [&] { presses++; };
    std::vector<Engine::Vec2> livePositions;
    std::string text;
    {
        // The recorder lives only in this block, so it is gone before the replay below starts.
        Engine::InputRecorder recorder("unused.json");
        // One frame of the run: the input is pumped first and FrameDone then closes the frame with
        // its length, here 0.02 s, so what was just pumped belongs to that frame.
        auto frame = [&] {
            Pump();
            recorder.FrameDone(1.0f / 50.0f, 1.0f / 50.0f);
        };
        Press(SDL_SCANCODE_W);
        frame();
        Press(SDL_SCANCODE_D);
        frame();
        // Letting both keys go lifts the stick in the same frame in which the mouse goes down, so
        // the replay has to keep the order within a frame as well.
        Release(SDL_SCANCODE_W);
        Release(SDL_SCANCODE_D);
        Mouse(SDL_MOUSEBUTTONDOWN, 100, 300);
        frame();
        Mouse(SDL_MOUSEMOTION, 140, 260);
        Press(SDL_SCANCODE_RETURN);
        frame();
        WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // lifts the mouse
        frame();
        WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        frame();
        text = recorder.Text();
    }
    const Lines live = Events();
    for (const auto& e : r->events) livePositions.push_back(e.position);
    // Guards the comparisons further down, which would pass for two empty lists.
    ASSERT_GT(live.size(), 8u);
    EXPECT_EQ(presses, 1);

    std::string error;
    auto script = Engine::PointerScript::Parse(text, "unused.json", error);
    ASSERT_TRUE(script && script->Recording()) << error;
    // One entry for each call of frame above, also for the last one, which holds nothing but the
    // focus coming back.
    EXPECT_EQ(script->Recording()->frameTimes.size(), 6u);
    std::multiset<std::string> kinds;
    std::set<int> ids;
    for (const auto& step : script->Steps()) {
        kinds.insert(Engine::PointerScript::TypeName(step.type));
        ids.insert(step.id);
    }
    // Two pointers took part: the mouse, which is 0, and the virtual stick.
    EXPECT_EQ(ids, (std::set<int>{0, DesktopInput::VirtualStickPointer}));
    EXPECT_EQ(kinds.count("press"), 1u);
    EXPECT_EQ(kinds.count("pause"), 1u);
    EXPECT_EQ(kinds.count("resume"), 1u);

    // The window's input is gone; the recording alone plays the same events.
    input.reset();
    // The hook set on the input went away with it. This one counts into the same variable, so the
    // one press of the replay takes presses from 1 to 2.
    Engine::PointerScript::MainButton() = [&] { presses++; };
    Engine::PointerScript::Play(std::move(*script));
    for (int64_t f = 0; f < 6; f++) Engine::PointerScript::FeedFrame(f);
    Engine::PointerScript::Stop();
    // The hook outlives the test and refers to the local presses, so it must not stay set.
    Engine::PointerScript::MainButton() = nullptr;
    EXPECT_EQ(presses, 2);
    // The recorder has kept the live events, so the list now holds the live run followed by the
    // replay, and the second half has to equal the first.
    ASSERT_EQ(Events().size(), 2 * live.size());
    EXPECT_EQ(Lines(Events().begin() + static_cast<std::ptrdiff_t>(live.size()), Events().end()), live);
    for (size_t i = 0; i < livePositions.size(); i++)
        EXPECT_TRUE(At(r->events[livePositions.size() + i].position, livePositions[i])) << i;
}

TEST_F(DesktopInputTest, TheGameSetsTheOriginAndTheRadiusAndTurningTheKeysMovesThePointer) {
    PointerRecorder* r = Everywhere();
    input->SetVirtualStickOrigin({400, 300});
    input->SetStickRadius(100);
    input->SetStickRadius(0);  // refused
    EXPECT_TRUE(Engine::Log::Contains("stick radius"));
    EXPECT_EQ(input->StickRadius(), 100.0f);

    Press(SDL_SCANCODE_RIGHT);
    Pump();
    // The origin's 400 plus the radius of 100, which also shows that the refused 0 did not take
    // effect.
    EXPECT_TRUE(At(r->events.back().position, {500, 300}));
    Press(SDL_SCANCODE_S);
    Pump();
    // {1, -1} normalised is about {0.707, -0.707}, so the pointer goes to about {470.7, 229.3}.
    EXPECT_TRUE(At(r->events.back().position, Vec2{400, 300} + Vec2{1, -1}.Normalized() * 100.0f))
        << "a diagonal is as long as a straight move";
    Release(SDL_SCANCODE_RIGHT);
    Pump();
    // With S alone left the pointer swings to straight below the origin, 300 - 100 = 200, without
    // being lifted in between.
    EXPECT_TRUE(At(r->events.back().position, {400, 200}));
    EXPECT_TRUE(UIInput::IsPointerDown(DesktopInput::VirtualStickPointer));
    Release(SDL_SCANCODE_S);
    Pump();
    EXPECT_FALSE(UIInput::IsPointerDown(DesktopInput::VirtualStickPointer));
}

struct KeyCase {
    const char* name;
    std::vector<SDL_Scancode> held;
    Vec2 direction;
};
// GoogleTest finds this function through the argument's type and prints the name in its messages
// instead of the bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class StickKeys : public DesktopInputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(StickKeys, HeldKeysMakeTheDirection) {
    for (SDL_Scancode k : GetParam().held) Press(k);
    Pump();
    // The pointer is down exactly when the direction is not zero. Opposite keys that cancel out
    // therefore press nothing, though both are held.
    EXPECT_TRUE(At(input->StickDirection(), GetParam().direction));
    EXPECT_EQ(UIInput::IsPointerDown(DesktopInput::VirtualStickPointer),
              GetParam().direction.SqrMagnitude() > 0);
}

// The last argument names each test after its row, so the row names have to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, StickKeys,
    ::testing::Values(KeyCase{"W", {SDL_SCANCODE_W}, {0, 1}}, KeyCase{"Down", {SDL_SCANCODE_DOWN}, {0, -1}},
                      KeyCase{"A", {SDL_SCANCODE_A}, {-1, 0}}, KeyCase{"Right", {SDL_SCANCODE_RIGHT}, {1, 0}},
                      KeyCase{"WAndUpCountOnce", {SDL_SCANCODE_W, SDL_SCANCODE_UP}, {0, 1}},
                      KeyCase{"OppositesCancel", {SDL_SCANCODE_A, SDL_SCANCODE_D}, {0, 0}},
                      KeyCase{"UpLeft", {SDL_SCANCODE_UP, SDL_SCANCODE_LEFT}, {-0.70710678f, 0.70710678f}},
                      KeyCase{"OtherKeys", {SDL_SCANCODE_Q, SDL_SCANCODE_SPACE}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopInputTest, LettingGoOfOneOfTwoKeysForTheSameWayKeepsTheStickHeld) {
    // Both keys mean up. Keeping one flag per direction instead of one per key would drop the
    // stick at the first release.
    Press(SDL_SCANCODE_W);
    Press(SDL_SCANCODE_UP);
    Pump();
    Release(SDL_SCANCODE_W);
    Pump();
    EXPECT_TRUE(UIInput::IsPointerDown(DesktopInput::VirtualStickPointer));
    Release(SDL_SCANCODE_UP);
    Pump();
    EXPECT_FALSE(UIInput::IsPointerDown(DesktopInput::VirtualStickPointer));
}

// The game's own joystick, self-centring (as the levels use it) and fixed, read after a frame.
class StickDrivesJoy : public DesktopInputTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StickDrivesJoy, KeysGiveTheJoystickAFullDeflectionAndTheReleaseCentresIt) {
    // The knob is centred here and the stick's origin is set to the same point below, so the drag
    // begins in the middle of the knob.
    const Vec2 origin{270, 250};
    Engine::Object* canvas = MakeCanvas();
    Engine::Object* area = Box("area", canvas, {270, 480}, {540, 960});
    Engine::Object* knob = Box("knob", area, origin, {70, 70});
    // The knob lies on top of the area. As a raycast target it would catch the press in place of
    // the area, which carries the joystick.
    knob->GetComponent<Engine::UIImage>()->raycastTarget = false;
    auto* joy = area->AddComponent<Zorvane::GameKit::Joy>();
    joy->constrained = GetParam();
    joy->movable.Reset(&knob->GetTransform());
    input->SetVirtualStickOrigin(origin);
    Frames(1);

    Press(SDL_SCANCODE_W);
    Pump();
    Frames(1);
    EXPECT_TRUE(joy->Pressing());
    EXPECT_TRUE(joy->Dragging());
    EXPECT_TRUE(At(joy->Value(), {0, 1}));

    Press(SDL_SCANCODE_D);
    Pump();
    Frames(1);
    // Each part of the unit diagonal is about 0.707, and its square is 0.5.
    EXPECT_TRUE(At(joy->Value(), {0.5f, 0.5f})) << "the signed square of a unit diagonal";

    Release(SDL_SCANCODE_W);
    Release(SDL_SCANCODE_D);
    Pump();
    Frames(1);
    EXPECT_FALSE(joy->Pressing());
    EXPECT_FALSE(joy->Dragging());
    EXPECT_TRUE(At(joy->Value(), {0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Table, StickDrivesJoy, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Fixed" : "SelfCentring"); });

TEST_F(DesktopInputTest, AStickResetByOthersIsPressedAfreshAtTheNextPump) {
    PointerRecorder* r = Everywhere();
    Press(SDL_SCANCODE_W);
    Pump();
    UIInput::Reset();  // a scene change forgets every pointer
    // W is still held, but its pointer is no longer down. The input has to notice that and go
    // through the whole press again, not just send a move for a pointer nobody knows.
    Pump();
    EXPECT_TRUE(UIInput::IsDragging(DesktopInput::VirtualStickPointer));
    EXPECT_EQ(r->events.size(), 8u) << "down, begin, drag, drag, twice";
}

// ---- buttons, quitting, the window ---------------------------------------------------

TEST_F(DesktopInputTest, EnterAndTheSouthButtonPressTheMainButtonButAltEnterIsFullscreen) {
    int presses = 0;
    input->mainButton = [&] { presses++; };
    Press(SDL_SCANCODE_RETURN);
    Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_NONE, true);  // held: once
    Release(SDL_SCANCODE_RETURN);
    Press(SDL_SCANCODE_KP_ENTER);
    SDL_Event south{};
    south.type = SDL_CONTROLLERBUTTONDOWN;
    south.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    Push(south);
    SDL_Event east = south;
    // The same event with another button, to show that not just any button presses the main one.
    east.cbutton.button = SDL_CONTROLLER_BUTTON_B;
    Push(east);
    Pump();
    // Return, the keypad's Enter and the south button make three. The repeat and the east button
    // add nothing.
    EXPECT_EQ(presses, 3);

    ASSERT_FALSE(window.Fullscreen());
    Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
    Pump();
    // With Alt held the same key changes the window only, so the count stays at 3.
    EXPECT_EQ(presses, 3);
    EXPECT_TRUE(window.Fullscreen());
    // F11 switches the same state as Alt and Enter, so here it leaves fullscreen again.
    Press(SDL_SCANCODE_F11);
    Pump();
    EXPECT_FALSE(window.Fullscreen());

    input->mainButton = nullptr;
    Press(SDL_SCANCODE_RETURN);
    Pump();  // no hook: nothing to call, nothing to crash
    // Return without a hook is ignored and does not end up as a quit.
    EXPECT_FALSE(Engine::AppControl::QuitRequested());
}

enum class QuitBy { Escape, CloseButton, SdlQuit };
struct QuitCase {
    const char* name;
    QuitBy by;
};
void PrintTo(const QuitCase& c, std::ostream* os) {
    *os << c.name;
}
// Runs one test for each way a player can ask to leave; all of them have to end in the same
// request.
class QuitRequests : public DesktopInputTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitRequests, AskTheAppToQuit) {
    SDL_Event e{};
    switch (GetParam().by) {
        case QuitBy::Escape:
            Press(SDL_SCANCODE_ESCAPE);
            break;
        case QuitBy::CloseButton:
            WindowEvent(SDL_WINDOWEVENT_CLOSE);
            break;
        case QuitBy::SdlQuit:
            e.type = SDL_QUIT;
            Push(e);
            break;
    }
    // Still false here: the request is made when the event is handled, not when it is queued.
    EXPECT_FALSE(Engine::AppControl::QuitRequested());
    Pump();
    EXPECT_TRUE(Engine::AppControl::QuitRequested());
}

INSTANTIATE_TEST_SUITE_P(Table, QuitRequests,
                         ::testing::Values(QuitCase{"Escape", QuitBy::Escape},
                                           QuitCase{"CloseButton", QuitBy::CloseButton},
                                           QuitCase{"SdlQuit", QuitBy::SdlQuit}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopInputTest, ACloseEventOfAnotherWindowIsNotOurs) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    // An id that is not this window's, far enough from it not to meet another one by chance.
    e.window.windowID = window.Id() + 1000;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    Push(e);
    Pump();
    EXPECT_FALSE(Engine::AppControl::QuitRequested());
}

// ---- focus ---------------------------------------------------------------------------

TEST_F(DesktopInputTest, FocusPausesAndResumesTheAppOnceEach) {
    auto* notices = world.CreateObject("notices")->AddComponent<AppNoticeRecorder>();
    Frames(1);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);  // a new window's first focus resumes nothing
    Pump();
    EXPECT_TRUE(notices->notices.empty());

    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // The app is already paused by the first event, so the second must not send another pause. The
    // same goes for the doubled gain below.
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    EXPECT_EQ(notices->notices, (Lines{"pause"}));
    EXPECT_FALSE(input->Focused());
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_EQ(notices->notices, (Lines{"pause", "resume"}));
    EXPECT_TRUE(input->Focused());
}

TEST_F(DesktopInputTest, LosingFocusLiftsEveryPointerAndForgetsHeldKeys) {
    Everywhere();
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 300);
    Finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f);
    Press(SDL_SCANCODE_W);
    Pump();
    // All three kinds of pointer are held at this point, so the checks after the focus is lost
    // cannot pass just because nothing was down.
    ASSERT_TRUE(UIInput::IsPointerDown(DesktopInput::MousePointer));
    ASSERT_TRUE(UIInput::IsPointerDown(1));
    ASSERT_TRUE(UIInput::IsPointerDown(DesktopInput::VirtualStickPointer));

    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    EXPECT_FALSE(UIInput::IsPointerDown(DesktopInput::MousePointer));
    EXPECT_FALSE(UIInput::IsPointerDown(1));
    EXPECT_FALSE(UIInput::IsPointerDown(DesktopInput::VirtualStickPointer));

    // W's release went to another window; back here the stick must not be stuck on.
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_FALSE(UIInput::IsPointerDown(DesktopInput::VirtualStickPointer));
    // The pointer could be up while the key is still remembered, so the direction is checked on
    // its own.
    EXPECT_TRUE(At(input->StickDirection(), {0, 0}));
}

// ---- rumble --------------------------------------------------------------------------

struct PulseCase {
    const char* name;
    Engine::VibrationKind kind;
    int64_t ms;
    // 0 to 255, or -1 when the pulse names no amplitude.
    int32_t amplitude;
    // The steps of a waveform, of which the strongest decides. Empty for the other kinds and for a
    // waveform that gives only times.
    std::vector<int32_t> amplitudes;
    // Expected flash from 0 to 1: the amplitude over 255, so 51 gives 0.2, and 0.5 where no
    // amplitude is given.
    float strength;
};
void PrintTo(const PulseCase& c, std::ostream* os) {
    *os << c.name;
}
class RumbleWithoutGamepad : public DesktopInputTest, public ::testing::WithParamInterface<PulseCase> {};

TEST_P(RumbleWithoutGamepad, FlashesTheScreenEdgeAtThePulsesStrength) {
    const PulseCase& c = GetParam();
    FlashLog flashes;
    input->edgeFlash.Add(&flashes, &FlashLog::Flash);
    Pulse(c.kind, c.ms, c.amplitude, c.amplitudes);
    ASSERT_EQ(flashes.strengths.size(), 1u);
    EXPECT_NEAR(flashes.strengths[0], c.strength, 1e-4f);
    // No frame has run since the pulse, so the level has not begun to fade and still equals the
    // strength.
    EXPECT_NEAR(input->EdgeFlashLevel(), c.strength, 1e-4f);
}

// The waveform row expects 128 / 255, about 0.502. That is close to the default of 0.5, but the
// tolerance of 1e-4 still tells the two apart.
INSTANTIATE_TEST_SUITE_P(
    Table, RumbleWithoutGamepad,
    ::testing::Values(PulseCase{"FullOneShot", Engine::VibrationKind::OneShot, 40, 255, {}, 1.0f},
                      PulseCase{"WeakOneShot", Engine::VibrationKind::OneShot, 40, 51, {}, 0.2f},
                      PulseCase{"DefaultAmplitude", Engine::VibrationKind::OneShot, 40, -1, {}, 0.5f},
                      PulseCase{"DurationOnly", Engine::VibrationKind::Legacy, 100, -1, {}, 0.5f},
                      PulseCase{"Predefined", Engine::VibrationKind::Predefined, 0, -1, {}, 0.5f},
                      PulseCase{"WaveformAtItsStrongest",
                                Engine::VibrationKind::Waveform,
                                300,
                                -1,
                                {0, 128, 64},
                                128.0f / 255.0f},
                      PulseCase{
                          "WaveformWithoutAmplitudes", Engine::VibrationKind::Waveform, 300, -1, {}, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopInputTest, TheDevicesOwnVibrationFlashesAndTheFlashFadesOverRealTime) {
    FlashLog flashes;
    input->edgeFlash.Add(&flashes, &FlashLog::Flash);
    Engine::JavaBridge::HostVibrate();
    ASSERT_EQ(flashes.strengths, (std::vector<float>{DesktopInput::DefaultRumbleStrength}));

    Frames(1, 0.05f);
    // A flash fades evenly to nothing in 0.15 s whatever its strength, so 0.05 s takes away a
    // third of the 0.5 it began with.
    EXPECT_NEAR(input->EdgeFlashLevel(), 0.5f * 2.0f / 3.0f, 1e-3f);
    // Real time, not game time: a paused game still fades the flash.
    Engine::Time::SetTimeScale(0);
    Frames(1, 0.05f);
    EXPECT_NEAR(input->EdgeFlashLevel(), 0.5f / 3.0f, 1e-3f);
    Frames(1, 0.06f);
    // 0.16 s have passed in all, a little more than the fade lasts. The level stops at exactly
    // zero and does not go below it.
    EXPECT_EQ(input->EdgeFlashLevel(), 0.0f);

    // A weak pulse on a strong flash does not dim it.
    Pulse(Engine::VibrationKind::OneShot, 20, 255);
    Frames(1, 0.075f);
    Pulse(Engine::VibrationKind::OneShot, 20, 26);
    // The full flash is at half after 0.075 s. The new pulse is worth only 26 / 255, about 0.1, so
    // the higher level stays.
    EXPECT_NEAR(input->EdgeFlashLevel(), 0.5f, 1e-3f);

    // A silent waveform is no pulse at all.
    Pulse(Engine::VibrationKind::Waveform, 100, -1, {0, 0});
    // The device's own vibration, the full pulse and the weak one make three. The weak one counts
    // although it left the level alone.
    EXPECT_EQ(flashes.strengths.size(), 3u);
}

TEST_F(DesktopInputTest, AnInputThatIsGoneNoLongerListensToTheDevice) {
    EXPECT_EQ(DesktopInput::Current(), input.get());
    // Others may listen to the same event, so the count is compared with the one before and not
    // with zero.
    const size_t listening = Engine::SimulatedDevice::Rumble().Count();
    input.reset();
    EXPECT_EQ(DesktopInput::Current(), nullptr);
    EXPECT_EQ(Engine::SimulatedDevice::Rumble().Count(), listening - 1);
    Pulse(Engine::VibrationKind::OneShot, 20, 255);  // would reach freed memory if still listening
}

// ---- gamepads ------------------------------------------------------------------------

TEST_F(DesktopInputTest, AnAttachedGamepadRumblesAtThePulsesStrengthInsteadOfFlashing) {
    AttachPad();
    if (IsSkipped() || HasFatalFailure()) return;
    FlashLog flashes;
    input->edgeFlash.Add(&flashes, &FlashLog::Flash);

    Pulse(Engine::VibrationKind::OneShot, 40, 255);
    Pulse(Engine::VibrationKind::OneShot, 40, 51);
    Pulse(Engine::VibrationKind::Predefined, 0, -1);
    // SDL may send a stop of its own when a pulse's time is up, so more than three calls are
    // allowed and only the first three are looked at.
    ASSERT_GE(pad->rumbles.size(), 3u);
    EXPECT_EQ(pad->rumbles[0], std::make_pair(Uint16{65535}, Uint16{65535}));
    // 51 / 255 is 0.2, and 0.2 * 65535 = 13107 for both motors.
    EXPECT_EQ(pad->rumbles[1], std::make_pair(Uint16{13107}, Uint16{13107}));
    // A pulse without an amplitude has strength 0.5; half of 65535 is 32767.5, which is rounded
    // up.
    EXPECT_EQ(pad->rumbles[2], std::make_pair(Uint16{32768}, Uint16{32768}));
    EXPECT_TRUE(flashes.strengths.empty());
    EXPECT_EQ(input->EdgeFlashLevel(), 0.0f);

    // Unplugged, the pulses flash again.
    pad->Detach();
    // The unplugging reaches the input as an event, so until this Pump it would still count the
    // pad as attached.
    Pump();
    EXPECT_FALSE(input->GamepadAttached());
    Pulse(Engine::VibrationKind::OneShot, 40, 255);
    EXPECT_EQ(flashes.strengths, (std::vector<float>{1.0f}));
}

TEST_F(DesktopInputTest, TheLeftStickDragsTheVirtualPointerOutsideItsDeadZone) {
    AttachPad();
    if (IsSkipped() || HasFatalFailure()) return;
    PointerRecorder* r = Everywhere();
    const Vec2 origin = input->VirtualStickOrigin();

    pad->SetStick(0.15f, 0.0f);
    Pump();
    EXPECT_FALSE(UIInput::IsPointerDown(DesktopInput::VirtualStickPointer)) << "inside the dead zone";

    pad->SetStick(0.5f, 0.0f);
    Pump();
    ASSERT_TRUE(UIInput::IsDragging(DesktopInput::VirtualStickPointer));
    // The axis carries 16383 of 32767, a touch less than half, so the position is checked to 0.01
    // px and not for an exact match.
    EXPECT_NEAR(r->events.back().position.x, origin.x + 32.0f, 0.01f);
    EXPECT_NEAR(r->events.back().position.y, origin.y, 0.01f);

    pad->SetStick(0.0f, 1.0f);  // pushed towards the player: down the screen
    Pump();
    // SDL counts a stick's y downwards and the screen counts upwards, so the input has to turn the
    // sign round.
    EXPECT_NEAR(r->events.back().position.y, origin.y - DesktopInput::DefaultStickRadius, 0.01f);

    pad->SetStick(1.0f, 1.0f);  // the corner of a square gate is no further than the rim
    Pump();
    // Full deflection on both axes has a length of about 1.41, which is cut back to 1 while the
    // direction is kept.
    EXPECT_NEAR(input->StickDirection().Magnitude(), 1.0f, 1e-4f);

    pad->SetStick(0.1f, -0.1f);
    Pump();
    // {0.1, -0.1} is about 0.14 long and falls inside the dead zone, so a stick near its rest
    // position lifts the pointer as letting go of the keys does.
    EXPECT_FALSE(UIInput::IsPointerDown(DesktopInput::VirtualStickPointer));
    EXPECT_EQ(Events().back(), "area:end");
}

// ---- the windowed loop ---------------------------------------------------------------

class DesktopLoopTest : public UITestSupport::UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Engine::AppControl::Reset();
        UseOffscreenVideo();
        // The probe only finds out whether a window can be opened here, so that the tests can be
        // skipped if not. RunWindowed opens its own.
        Engine::Window probe;
        std::string error;
        if (!probe.Open({}, error)) GTEST_SKIP() << "no SDL video here: " << error;
        Engine::KeepLoadedLibraries();
    }
    void TearDown() override {
        Engine::AppControl::Reset();
        UITest::TearDown();
    }
};

TEST_F(DesktopLoopTest, RunsTheFramesItIsGivenBetweenTheWindowsCallbacks) {
    auto* notices = world.CreateObject("notices")->AddComponent<AppNoticeRecorder>();
    Lines calls;
    SDL_Window* handed = nullptr;
    Engine::WindowedOptions o;
    o.maxFrames = 3;
    // 0 asks for no pacing, so the three frames run as fast as they can.
    o.targetFrameRate = 0;
    o.onWindowReady = [&](SDL_Window* w) {
        handed = w;
        calls.push_back(DesktopInput::Current() ? "ready with input" : "ready without input");
        int pw = 0, ph = 0;
        // The size in pixels is used because it can differ from the window's size in points on a
        // high density display.
        SDL_GetWindowSizeInPixels(w, &pw, &ph);
        EXPECT_EQ(Engine::Screen::Width(), pw);
        EXPECT_EQ(Engine::Screen::Height(), ph);
        EXPECT_NE(SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL, 0u) << "the renderer makes a GL context on it";
    };
    o.onPresent = [&] { calls.push_back("present " + std::to_string(Engine::Time::FrameCount())); };
    o.onWindowClosing = [&] { calls.push_back("closing"); };
    // The frame counter goes on from whatever earlier tests left, so the expected numbers are
    // counted from here.
    const int64_t before = Engine::Time::FrameCount();

    EXPECT_EQ(Engine::RunWindowed(o), 0);
    EXPECT_NE(handed, nullptr);
    // The input exists before the ready callback runs, so the callback may use it. One present
    // follows for each frame, and closing comes after the last.
    EXPECT_EQ(calls, (Lines{"ready with input", "present " + std::to_string(before + 1),
                            "present " + std::to_string(before + 2), "present " + std::to_string(before + 3),
                            "closing"}));
    // The run ends by telling the components about the quit, with no pause before it.
    EXPECT_EQ(notices->notices, (Lines{"quit"}));
    EXPECT_EQ(DesktopInput::Current(), nullptr);
}

TEST_F(DesktopLoopTest, AQuitRequestEndsTheRunAfterItsFrameAndAStallIsClamped) {
    int presents = 0;
    float delta = 0, real = 0;
    Engine::WindowedOptions o;
    o.maxSeconds = 60;
    o.maxFrameDelta = 0.1f;
    o.onPresent = [&] {
        delta = Engine::Time::UnscaledDeltaTime();
        real = Engine::Time::RealDeltaTime();
        if (++presents == 2) Engine::AppControl::Quit();
        // A stall well over the largest delta the world may get.
        SDL_Delay(250);
    };
    EXPECT_EQ(Engine::RunWindowed(o), 0);
    EXPECT_EQ(presents, 2);
    EXPECT_LE(delta, 0.1f) << "the second frame after a 250 ms stall";
    EXPECT_GE(real, 0.25f) << "the frame's real duration is kept for frame counters";
    // The tally behind the report's rates has the one measured frame, 250 ms or longer.
    const Engine::FrameRateTally& run = Engine::LastWindowedRun();
    EXPECT_EQ(run.Frames(), 1);
    EXPECT_GT(run.MeanRate(), 0);
    EXPECT_LE(run.MeanRate(), 4.0);
    EXPECT_DOUBLE_EQ(run.Percentile5Rate(), run.MeanRate());
    nlohmann::json report = Engine::Report::Collect();
    EXPECT_DOUBLE_EQ(report.value("fps", 0.0), run.MeanRate());
    EXPECT_DOUBLE_EQ(report.value("fps5", 0.0), run.Percentile5Rate());
    EXPECT_EQ(report.value("renderScale", 0.0f), Engine::FrameTiming::ResolutionScale().x);
}

TEST_F(DesktopLoopTest, TheGamesTargetFrameRatePacesTheLoop) {
    // The loop's own default asks for no pacing; the game's governor asks for 20 frames a second.
    Engine::FrameTiming::SetTargetFrameRate(20);
    Engine::WindowedOptions o;
    // At 20 frames a second a period is 50 ms. Four frames have three periods between them, which
    // gives the 0.15 s checked below.
    o.maxFrames = 4;
    o.targetFrameRate = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Engine::RunWindowed(o), 0);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The target is shared by the process and would slow down later tests if it stayed.
    Engine::FrameTiming::Reset();
    // Pacing sleeps until each deadline, so four frames can never end before three periods.
    EXPECT_GE(elapsed, 0.15);
}

TEST_F(DesktopLoopTest, AWindowThatCannotOpenEndsTheRunWithTwoAndOneLine) {
    // The driver is chosen when video starts. With video already running the hint below would
    // change nothing and the window would open.
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "SDL video is held open elsewhere in this process";
    // The override priority is needed because SDL otherwise lets the environment variable, set to
    // the offscreen driver in SetUp, win over a hint.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "no-such-driver", SDL_HINT_OVERRIDE);
    bool ready = false;
    Engine::WindowedOptions o;
    o.maxFrames = 1;
    o.onWindowReady = [&](SDL_Window*) { ready = true; };
    testing::internal::CaptureStderr();
    int code = Engine::RunWindowed(o);
    std::string err = testing::internal::GetCapturedStderr();
    // Reset before the checks, so that the bad driver name does not stay behind for other tests.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);

    EXPECT_EQ(code, 2);
    EXPECT_FALSE(ready);
    // Searching backwards from position 0 can only match at the very start, so this tests for the
    // prefix.
    EXPECT_EQ(err.rfind("verdalith: ", 0), 0u) << err;
    // The first line break is also the last character, so there is exactly one line and it is
    // complete.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

}  // namespace
