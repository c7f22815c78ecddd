// DesktopInput: turns the desktop's mouse, touch screen, keyboard and gamepads into what the
// game was made for, fingers on a phone. Once a frame, before the world's frame, Pump reads
// SDL's event queue and feeds UIInput:
//
//   - Mouse (left button) is pointer 0; touch fingers are pointers 1..n, a finger keeping its
//     id while it is down. Positions become screen pixels, origin bottom-left, y up.
//   - WASD, the arrow keys and a gamepad's left stick work the on-screen joystick by dragging
//     a virtual pointer (VirtualStickPointer) from the stick's origin: direction x radius.
//     The press lands just behind the origin, along the first direction, so that the drag
//     begins exactly on the origin: a stick that centres itself where a drag begins then
//     sees a full deflection instead of none. The pointer is lifted when keys and stick are
//     back at rest (the stick's dead zone is 0.2).
//   - Enter and the gamepad's south button call `mainButton` (the game points it at the
//     button a player would press next); Escape asks the app to quit.
//   - Losing the window's focus pauses the app (World::SendAppPause(true)) and lifts every
//     pointer: key and button releases do not arrive in another window, and a pointer left
//     down would keep the player steering after the return. Getting it back resumes.
//   - Vibration pulses of the simulated device rumble every attached gamepad at the pulse's
//     strength and length; with none (or none that can rumble) they raise `edgeFlash`, whose
//     level fades out over EdgeFlashSeconds of real time.
// The window, when given, sees every event first (fullscreen keys, close, resizes).
#pragma once

#include <functional>
#include <memory>

#include "engine/core/Event.h"
#include "engine/core/Math.h"

union SDL_Event;

namespace Engine {

class Window;
struct VibrationRecord;

class DesktopInput {
public:
    static constexpr int MousePointer = 0;
    static constexpr int FirstTouchPointer = 1;
    static constexpr int VirtualStickPointer = 100;
    static constexpr float DefaultStickRadius = 64.0f;
    static constexpr float StickDeadZone = 0.2f;
    // The strength of a pulse that leaves it to the device (amplitude -1).
    static constexpr float DefaultRumbleStrength = 0.5f;
    // The length of a pulse that leaves it to the device (predefined effects, the host's own).
    static constexpr int DefaultPulseMs = 60;
    // Nothing on desktop cancels a pulse, so an endless one (a repeating waveform, a huge
    // duration) is cut here rather than left buzzing.
    static constexpr int LongestPulseMs = 5000;
    static constexpr float EdgeFlashSeconds = 0.15f;

    // Starts SDL's event and gamepad support; gamepads attached now arrive as hot-plug
    // events on the first Pump. Without gamepad support (logged) the rest still works.
    explicit DesktopInput(Window* window = nullptr);
    ~DesktopInput();
    DesktopInput(const DesktopInput&) = delete;
    DesktopInput& operator=(const DesktopInput&) = delete;

    // The input of the windowed run (the latest made; null once it is gone, and in headless
    // runs): game code sets its hooks through it.
    static DesktopInput* Current();

    // Handles every queued event, then places the virtual stick pointer.
    void Pump();
    // One event, as Pump would handle it after the window passed it on.
    void HandleEvent(const SDL_Event& e);

    // Called on Enter or the gamepad's south button.
    std::function<void()> mainButton;
    // Raised with the pulse's strength (0..1) for a pulse no gamepad played.
    Event<float> edgeFlash;
    // The flash now: its strength fading linearly to 0 over EdgeFlashSeconds of real time.
    float EdgeFlashLevel() const;

    // Where the virtual stick presses (screen pixels); by default the centre of the screen's
    // lower third, following the screen's size. A change takes effect at the next press.
    Vec2 VirtualStickOrigin() const;
    void SetVirtualStickOrigin(Vec2 screenPoint);
    void ResetVirtualStickOrigin();
    float StickRadius() const;
    // Values that are not positive are refused with a log line.
    void SetStickRadius(float pixels);
    // The direction the keys and sticks ask for now: length 0 at rest, at most 1.
    Vec2 StickDirection() const;

    // From now on a pointer script playing by the clock (--input in a window) arrives as SDL
    // events, read by Pump like a person's: the mouse for pointer 0, fingers for the others,
    // Return for "press", focus changes for "pause" and "resume". Undone when this is gone.
    void PlayScriptsAsEvents();

    int GamepadCount() const;
    bool GamepadAttached() const { return GamepadCount() > 0; }
    bool Focused() const;

private:
    struct State;

    // HandleEvent's parts, one per kind of event.
    void OnWindowEvent(const SDL_Event& e);
    void OnMouseEvent(const SDL_Event& e);
    void OnFingerEvent(const SDL_Event& e);
    void OnKeyEvent(const SDL_Event& e);
    void OnGamepadEvent(const SDL_Event& e);
    void OnRumble(const VibrationRecord& pulse);
    void PressMainButton();
    void UpdateVirtualStick();
    void LiftAll();

    Window* window;
    std::unique_ptr<State> s;
};

}  // namespace Engine
