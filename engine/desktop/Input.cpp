// DesktopInput: pointers (mouse, touch), the virtual stick (keys, gamepad sticks), the main
// button, focus and rumble.
#include "engine/desktop/Input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "engine/desktop/InputRecorder.h"
#include "engine/desktop/Window.h"
#include "engine/platform/App.h"
#include "engine/platform/JavaBridge.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "engine/ui/PointerScript.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIInput.h"

namespace Engine {

namespace {

DesktopInput*& CurrentInput() {
    static DesktopInput* current = nullptr;
    return current;
}

// The eight direction keys, one bit each, so that letting go of W while Up is held keeps the
// stick up.
constexpr uint8_t KeyW = 1, KeyUp = 2, KeyS = 4, KeyDown = 8, KeyA = 16, KeyLeft = 32, KeyD = 64,
                  KeyRight = 128;

// Scancodes name physical key positions, so the WASD block stays in place on other keyboard
// layouts. The result is 0 for a key that gives no direction.
uint8_t DirectionBit(SDL_Scancode s) {
    static constexpr std::pair<SDL_Scancode, uint8_t> keys[] = {
        {SDL_SCANCODE_W, KeyW},       {SDL_SCANCODE_UP, KeyUp},       {SDL_SCANCODE_S, KeyS},
        {SDL_SCANCODE_DOWN, KeyDown}, {SDL_SCANCODE_A, KeyA},         {SDL_SCANCODE_LEFT, KeyLeft},
        {SDL_SCANCODE_D, KeyD},       {SDL_SCANCODE_RIGHT, KeyRight},
    };
    for (const auto& [code, bit] : keys)
        if (code == s) return bit;
    return 0;
}

// Every pointer event the desktop sends goes through these, so that a recording holds it.
void Down(int id, Vec2 at) {
    // Recorded before it is sent, so whatever the interface's handlers record in turn comes after
    // it.
    if (InputRecorder* r = InputRecorder::Current()) r->Pointer(PointerScript::Type::Down, id, at);
    UIInput::PointerDown(id, at);
}
void Move(int id, Vec2 at) {
    if (InputRecorder* r = InputRecorder::Current()) r->Pointer(PointerScript::Type::Move, id, at);
    UIInput::PointerMove(id, at);
}
void Up(int id, Vec2 at) {
    if (InputRecorder* r = InputRecorder::Current()) r->Pointer(PointerScript::Type::Up, id, at);
    UIInput::PointerUp(id, at);
}
void SendPause(bool paused) {
    if (InputRecorder* r = InputRecorder::Current()) r->Pause(paused);
    World::Get().SendAppPause(paused);
}

float AxisValue(SDL_GameController* pad, SDL_GameControllerAxis axis) {
    // SDL's axis runs from -32768 to 32767, so the lowest value divides to slightly less than -1
    // and needs the clamp.
    return std::clamp(static_cast<float>(SDL_GameControllerGetAxis(pad, axis)) / 32767.0f, -1.0f, 1.0f);
}

// Turns a pulse into a strength from 0 to 1. A waveform counts as its strongest step: amplitudes
// 0, 128, 64 give 128 / 255, about 0.5. An amplitude below 1 otherwise means the default strength.
float PulseStrength(const VibrationRecord& pulse) {
    int32_t amplitude = pulse.amplitude;
    if (pulse.kind == VibrationKind::Waveform && !pulse.amplitudes.empty())
        amplitude = *std::max_element(pulse.amplitudes.begin(), pulse.amplitudes.end());
    // A waveform whose steps are all 0 is silence. Without this line it would fall through to the
    // default strength below.
    if (pulse.kind == VibrationKind::Waveform && !pulse.amplitudes.empty() && amplitude <= 0) return 0.0f;
    if (amplitude < 1) return DesktopInput::DefaultRumbleStrength;
    return std::min(1.0f, static_cast<float>(amplitude) / 255.0f);
}

// A missing or negative length becomes the default, and a long one is cut before the narrowing to
// int, so the cast cannot overflow.
int PulseMs(const VibrationRecord& pulse) {
    if (pulse.ms <= 0) return DesktopInput::DefaultPulseMs;
    return static_cast<int>(std::min<int64_t>(pulse.ms, DesktopInput::LongestPulseMs));
}

}  // namespace

struct DesktopInput::State {
    // These two remember which SDL subsystem the constructor started, so that the destructor quits
    // exactly that one. At most one of them is true.
    bool gamepadSupport = false;
    bool eventsOnly = false;
    // Open gamepads by instance id, the id that removal events carry. Each entry is closed on
    // removal or in the destructor.
    std::map<SDL_JoystickID, SDL_GameController*> pads;

    // Set by a press we passed on. Moves and releases are forwarded only while it is true.
    bool mouseDown = false;
    Vec2 mouseAt;
    // The pointer id a finger was given stays with it until it lifts. The last position is kept so
    // that LiftAll can release it there.
    struct Finger {
        int pointer;
        Vec2 at;
    };
    std::map<SDL_FingerID, Finger> fingers;

    // Direction keys now held, as the bits above.
    uint8_t keys = 0;
    // While false, the stick's origin is worked out from the current screen size at each use.
    bool originSet = false;
    Vec2 origin;
    float radius = DefaultStickRadius;
    // Whether we hold the stick's pointer down. The interface can drop that pointer on its own, so
    // UpdateVirtualStick compares the two first.
    bool stickDown = false;
    Vec2 stickCentre;
    Vec2 stickAt;

    bool focused = true;
    // True from the pause sent on losing focus until the matching resume.
    bool pausedByFocus = false;

    bool scriptSink = false;
    // Strength at the start of the current edge flash; EdgeFlashLevel works out the fade from it
    // and the start time.
    float flashPeak = 0.0f;
    double flashStart = 0.0;
};

DesktopInput::DesktopInput(Window* window) : window(window), s(std::make_unique<State>()) {
    // Starting the game controller subsystem also starts SDL's events. If it fails, events are
    // started alone, so mouse, touch and keys work without gamepads.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        s->gamepadSupport = true;
    } else {
        Log::Error(std::string("Input: no gamepad support: ") + SDL_GetError());
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0)
            s->eventsOnly = true;
        else
            Log::Error(std::string("Input: no SDL events: ") + SDL_GetError());
    }
    SimulatedDevice::Rumble().Add(this, &DesktopInput::OnRumble);
    CurrentInput() = this;
}

DesktopInput::~DesktopInput() {
    // The sink's function holds `this`, so it must not outlive the object. It is cleared only if
    // this object installed it.
    if (s->scriptSink) PointerScript::Sink() = nullptr;
    SimulatedDevice::Rumble().Remove(this, &DesktopInput::OnRumble);
    if (CurrentInput() == this) CurrentInput() = nullptr;
    // Gamepads are closed before their subsystem quits, since quitting would leave these pointers
    // dangling.
    for (auto& [id, pad] : s->pads) SDL_GameControllerClose(pad);
    s->pads.clear();
    if (s->gamepadSupport) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (s->eventsOnly) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

DesktopInput* DesktopInput::Current() {
    return CurrentInput();
}

void DesktopInput::Pump() {
    // The last test covers events started by other code, as SDL's video subsystem does.
    if (s->gamepadSupport || s->eventsOnly || SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // The window has first claim on an event; what it handles does not reach HandleEvent.
            if (window && window->HandleEvent(e)) continue;
            HandleEvent(e);
        }
    }
    // Runs once after the queue is empty, so the stick follows the final state of keys and
    // gamepads and not every change on the way.
    UpdateVirtualStick();
}

namespace {

// Whether an event of window `id` concerns us: with no window of our own, every window does.
bool OurWindow(const Window* window, Uint32 id) {
    // An id of 0 belongs to no window, as in a script's events when none is open.
    return !window || !window->IsOpen() || id == 0 || id == window->Id();
}

// A mouse position in window points to screen pixels, bottom-up. The interface is laid out in
// drawable pixels, which a high-DPI display makes more numerous than points.
Vec2 MouseToScreen(const Window* window, Uint32 windowId, int x, int y) {
    float sx = 1.0f, sy = 1.0f;
    int pw = 0, ph = 0, px = 0, py = 0;
    if (window && window->IsOpen()) {
        // The window's own sizes: after a fullscreen nobody granted, SDL's are not the real ones.
        window->PointSize(pw, ph);
        window->DrawableSize(px, py);
    } else if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
        SDL_GetWindowSize(w, &pw, &ph);
        SDL_GetWindowSizeInPixels(w, &px, &py);
    }
    if (pw > 0 && ph > 0 && px > 0 && py > 0) {
        sx = static_cast<float>(px) / static_cast<float>(pw);
        sy = static_cast<float>(py) / static_cast<float>(ph);
    }
    return {static_cast<float>(x) * sx, static_cast<float>(Screen::Height()) - static_cast<float>(y) * sy};
}

// SDL gives fingers as fractions of the window, top-down: (0.25, 0.25) on a 1000 x 800 screen
// becomes (250, 600).
Vec2 FingerToScreen(float x, float y) {
    return {x * static_cast<float>(Screen::Width()), (1.0f - y) * static_cast<float>(Screen::Height())};
}

}  // namespace

void DesktopInput::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            AppControl::Quit();
            break;
        case SDL_WINDOWEVENT:
            OnWindowEvent(e);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            OnMouseEvent(e);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            OnFingerEvent(e);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            OnKeyEvent(e);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
            OnGamepadEvent(e);
            break;
        default:
            break;
    }
}

void DesktopInput::OnWindowEvent(const SDL_Event& e) {
    State& st = *s;
    if (!OurWindow(window, e.window.windowID)) return;
    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && st.focused) {
        st.focused = false;
        LiftAll();
        if (!st.pausedByFocus) {
            st.pausedByFocus = true;
            SendPause(true);
        }
    } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        st.focused = true;
        // Only a pause we sent is lifted: the first focus of a new window resumes nothing.
        if (st.pausedByFocus) {
            st.pausedByFocus = false;
            SendPause(false);
        }
    }
}

void DesktopInput::OnMouseEvent(const SDL_Event& e) {
    State& st = *s;
    if (e.type == SDL_MOUSEMOTION) {
        if (e.motion.which == SDL_TOUCH_MOUSEID || !st.mouseDown) return;
        if (!OurWindow(window, e.motion.windowID)) return;
        st.mouseAt = MouseToScreen(window, e.motion.windowID, e.motion.x, e.motion.y);
        Move(MousePointer, st.mouseAt);
        return;
    }
    // Touches also arrive as mouse events; they are handled as fingers.
    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
    if (!OurWindow(window, e.button.windowID)) return;
    Vec2 p = MouseToScreen(window, e.button.windowID, e.button.x, e.button.y);
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        st.mouseDown = true;
        st.mouseAt = p;
        Down(MousePointer, p);
    } else if (st.mouseDown) {
        st.mouseDown = false;
        Up(MousePointer, p);
    }
}

void DesktopInput::OnFingerEvent(const SDL_Event& e) {
    State& st = *s;
    // The mouse may also be reported as a finger; it already is pointer 0.
    if (e.tfinger.touchId == SDL_MOUSE_TOUCHID || !OurWindow(window, e.tfinger.windowID)) return;
    Vec2 p = FingerToScreen(e.tfinger.x, e.tfinger.y);
    auto it = st.fingers.find(e.tfinger.fingerId);
    if (e.type == SDL_FINGERDOWN) {
        if (it != st.fingers.end()) {
            Down(it->second.pointer, p);
            it->second.at = p;
            return;
        }
        // The lowest free id, so ids stay small and a lifted finger's id is reused.
        int id = FirstTouchPointer;
        for (bool taken = true; taken && id < VirtualStickPointer;) {
            taken = false;
            for (const auto& [f, finger] : st.fingers)
                if (finger.pointer == id) taken = true;
            if (taken) id++;
        }
        if (id >= VirtualStickPointer) return;
        st.fingers[e.tfinger.fingerId] = {id, p};
        Down(id, p);
    } else if (it != st.fingers.end()) {
        it->second.at = p;
        if (e.type == SDL_FINGERMOTION) {
            Move(it->second.pointer, p);
        } else {
            int id = it->second.pointer;
            st.fingers.erase(it);
            Up(id, p);
        }
    }
}

void DesktopInput::OnKeyEvent(const SDL_Event& e) {
    State& st = *s;
    SDL_Scancode code = e.key.keysym.scancode;
    if (uint8_t bit = DirectionBit(code)) {
        if (e.type == SDL_KEYDOWN)
            st.keys |= bit;
        else
            st.keys &= static_cast<uint8_t>(~bit);
        return;
    }
    if (e.type != SDL_KEYDOWN || e.key.repeat) return;
    if (code == SDL_SCANCODE_ESCAPE) {
        AppControl::Quit();
    } else if ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) &&
               (e.key.keysym.mod & KMOD_ALT) == 0) {
        PressMainButton();
    }
}

void DesktopInput::OnGamepadEvent(const SDL_Event& e) {
    State& st = *s;
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) PressMainButton();
    } else if (e.type == SDL_CONTROLLERDEVICEADDED) {
        if (!st.gamepadSupport) return;
        SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
        if (!pad) {
            Log::Error(std::string("Input: cannot open gamepad: ") + SDL_GetError());
            return;
        }
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        if (st.pads.count(id)) {
            SDL_GameControllerClose(pad);  // opened twice: SDL counts the openings
            return;
        }
        st.pads[id] = pad;
        const char* name = SDL_GameControllerName(pad);
        Log::Info(std::string("Input: gamepad attached: ") + (name ? name : "unnamed"));
    } else {
        auto it = st.pads.find(e.cdevice.which);
        if (it == st.pads.end()) return;
        SDL_GameControllerClose(it->second);
        st.pads.erase(it);
        Log::Info("Input: gamepad detached");
    }
}

void DesktopInput::PlayScriptsAsEvents() {
    s->scriptSink = true;
    PointerScript::Sink() = [this](PointerScript::Type type, int id, Vec2 at) {
        using T = PointerScript::Type;
        SDL_Event e{};
        const Uint32 windowId = window && window->IsOpen() ? window->Id() : 0;
        const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
        if (type == T::Screen) return false;
        if (type == T::Press) {
            e.type = SDL_KEYDOWN;
            e.key.windowID = windowId;
            e.key.keysym.scancode = SDL_SCANCODE_RETURN;
        } else if (type == T::Pause || type == T::Resume) {
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = windowId;
            e.window.event = type == T::Pause ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_FOCUS_GAINED;
        } else if (id == MousePointer) {
            // Back from screen pixels (bottom-up) to the window's points, as the mouse reports them.
            float sx = 1.0f, sy = 1.0f;
            if (window && window->IsOpen()) {
                int pw = 0, ph = 0, px = 0, py = 0;
                window->PointSize(pw, ph);
                window->DrawableSize(px, py);
                if (pw > 0 && ph > 0 && px > 0 && py > 0) {
                    sx = static_cast<float>(px) / static_cast<float>(pw);
                    sy = static_cast<float>(py) / static_cast<float>(ph);
                }
            }
            const int x = static_cast<int>(std::lround(at.x / sx)),
                      y = static_cast<int>(std::lround((h - at.y) / sy));
            if (type == T::Down || type == T::Up) {
                e.type = type == T::Down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.windowID = windowId;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.x = x;
                e.button.y = y;
            } else {
                e.type = SDL_MOUSEMOTION;
                e.motion.windowID = windowId;
                e.motion.x = x;
                e.motion.y = y;
            }
        } else {
            e.type = type == T::Down ? SDL_FINGERDOWN : type == T::Up ? SDL_FINGERUP : SDL_FINGERMOTION;
            e.tfinger.windowID = windowId;
            e.tfinger.touchId = 1;
            e.tfinger.fingerId = id;
            e.tfinger.x = w > 0 ? at.x / w : 0;
            e.tfinger.y = h > 0 ? 1.0f - at.y / h : 0;
        }
        if (SDL_PushEvent(&e) < 0)
            Log::Error(std::string("Input: cannot queue a script's event: ") + SDL_GetError());
        return true;
    };
}

void DesktopInput::PressMainButton() {
    // Without a handler nothing is recorded either, so a recording holds only presses that had an
    // effect to ask for.
    if (!mainButton) return;
    if (InputRecorder* r = InputRecorder::Current()) r->Press();
    mainButton();
}

Vec2 DesktopInput::StickDirection() const {
    // Opposite keys cancel out: W and S together give 0. W and Up together still count once.
    Vec2 keys;
    uint8_t k = s->keys;
    if (k & (KeyW | KeyUp)) keys.y += 1;
    if (k & (KeyS | KeyDown)) keys.y -= 1;
    if (k & (KeyD | KeyRight)) keys.x += 1;
    if (k & (KeyA | KeyLeft)) keys.x -= 1;
    // Diagonals are as long as straight moves, as a thumb on the stick would make them.
    if (keys.SqrMagnitude() > 1.0f) keys = keys.Normalized();

    Vec2 stick;
    // With several gamepads the stick pushed furthest decides; they are not added up.
    for (const auto& [id, pad] : s->pads) {
        // Screen y points up, a stick's y axis down.
        Vec2 v{AxisValue(pad, SDL_CONTROLLER_AXIS_LEFTX), -AxisValue(pad, SDL_CONTROLLER_AXIS_LEFTY)};
        if (v.Magnitude() > stick.Magnitude()) stick = v;
    }
    // The dead zone is tested on the stick's length, not on each axis, and values beyond it are
    // not rescaled.
    if (stick.Magnitude() < StickDeadZone) stick = {};

    // Keys and stick add up, so W with the stick fully up gives (0, 2), cut back to (0, 1).
    return Vec2::ClampMagnitude(keys + stick, 1.0f);
}

// Plays the direction as a thumb on an on-screen stick: a press when it leaves zero, a move on
// each update while it lasts, and a release when it returns to zero.
void DesktopInput::UpdateVirtualStick() {
    State& st = *s;
    // Someone else (a scene change, a test) may have reset the pointers.
    if (st.stickDown && !UIInput::IsPointerDown(VirtualStickPointer)) st.stickDown = false;

    // Without focus the direction counts as zero, so the branch below releases the stick even if a
    // gamepad is still pushed.
    Vec2 dir = st.focused ? StickDirection() : Vec2{};
    if (dir.SqrMagnitude() < 1e-8f) {
        if (st.stickDown) {
            st.stickDown = false;
            Up(VirtualStickPointer, st.stickAt);
        }
        return;
    }
    if (!st.stickDown) {
        st.stickCentre = VirtualStickOrigin();
        // The press lands just over the drag threshold behind the centre, and the move to the
        // centre then crosses it. With a threshold of 10 and the direction right, it starts 11
        // pixels to the left. Even a slight push is thus already a drag when the real offset is
        // sent.
        Vec2 leadIn = dir.Normalized() * (UIInput::DragThreshold() + 1.0f);
        st.stickDown = true;
        st.stickAt = st.stickCentre - leadIn;
        Down(VirtualStickPointer, st.stickAt);
        st.stickAt = st.stickCentre;
        Move(VirtualStickPointer, st.stickAt);
        if (!UIInput::IsPointerDown(VirtualStickPointer)) {  // a handler lifted it
            st.stickDown = false;
            return;
        }
    }
    // A direction of length 0.5 with a radius of 100 puts the pointer 50 pixels from the centre.
    st.stickAt = st.stickCentre + dir * st.radius;
    Move(VirtualStickPointer, st.stickAt);
}

void DesktopInput::LiftAll() {
    State& st = *s;
    // Forgotten because the key releases may go to another window; a bit left set would keep the
    // stick pushed.
    st.keys = 0;
    if (st.stickDown) {
        st.stickDown = false;
        Up(VirtualStickPointer, st.stickAt);
    }
    if (st.mouseDown) {
        st.mouseDown = false;
        Up(MousePointer, st.mouseAt);
    }
    // The map is emptied before any release is sent, so a handler that comes back into this object
    // cannot disturb the loop or lift a finger twice.
    auto fingers = std::move(st.fingers);
    st.fingers.clear();
    for (const auto& [f, finger] : fingers) Up(finger.pointer, finger.at);
}

Vec2 DesktopInput::VirtualStickOrigin() const {
    if (s->originSet) return s->origin;
    // Centred, one sixth of the way up: (540, 320) on a 1080 x 1920 screen.
    return {static_cast<float>(Screen::Width()) * 0.5f, static_cast<float>(Screen::Height()) / 6.0f};
}

void DesktopInput::SetVirtualStickOrigin(Vec2 screenPoint) {
    s->origin = screenPoint;
    s->originSet = true;
}

void DesktopInput::ResetVirtualStickOrigin() {
    s->originSet = false;
}

float DesktopInput::StickRadius() const {
    return s->radius;
}

void DesktopInput::SetStickRadius(float pixels) {
    // Written as a negated comparison so that NaN is refused too. The old radius stays in force.
    if (!(pixels > 0.0f)) {
        Log::Error("Input: refused stick radius " + std::to_string(pixels) + "; it must be greater than 0");
        return;
    }
    s->radius = pixels;
}

int DesktopInput::GamepadCount() const {
    return static_cast<int>(s->pads.size());
}

bool DesktopInput::Focused() const {
    return s->focused;
}

// Plays the pulse on every attached gamepad. Only when none of them accepts it does the edge flash
// stand in for it.
void DesktopInput::OnRumble(const VibrationRecord& pulse) {
    float strength = PulseStrength(pulse);
    if (strength <= 0.0f) return;  // a waveform that is silent throughout
    int ms = PulseMs(pulse);
    // SDL takes motor levels from 0 to 65535, so a strength of 1 is the full range. Both motors
    // get the same level.
    auto level = static_cast<Uint16>(std::lround(strength * 65535.0f));
    bool felt = false;
    for (const auto& [id, pad] : s->pads)
        if (SDL_GameControllerRumble(pad, level, level, static_cast<Uint32>(ms)) == 0) felt = true;
    if (felt) return;

    // The flash continues from where the previous one has faded to, never dimmer.
    s->flashPeak = std::max(EdgeFlashLevel(), strength);
    // The fade starts over at its full length. A pulse of 0.3 arriving when the flash has faded to
    // 0.5 keeps the peak at 0.5.
    s->flashStart = Time::RealTimeSinceStart();
    edgeFlash.Invoke(strength);
}

float DesktopInput::EdgeFlashLevel() const {
    if (s->flashPeak <= 0.0f) return 0.0f;
    // A clock that went back (the world was reset) counts as no time passed.
    double elapsed = std::max(0.0, static_cast<double>(Time::RealTimeSinceStart()) - s->flashStart);
    // The fade is linear: halfway through EdgeFlashSeconds a peak of 0.8 gives 0.4, and from the
    // end on the level is 0.
    double left = 1.0 - elapsed / EdgeFlashSeconds;
    return left > 0.0 ? s->flashPeak * static_cast<float>(left) : 0.0f;
}

}  // namespace Engine
