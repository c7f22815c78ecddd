// DevUI: the few Dear ImGui widgets developer tools use, for code above the engine that does
// not talk to the library itself. Positions and sizes are interface pixels. Outside an
// overlay frame (no window, a phone, the overlay closed) every call does nothing and returns
// false, so tools need no checks of their own.
#pragma once

#include <string_view>

#include "engine/core/Math.h"

namespace Engine::DevUI {

// A window at a fixed place and size; EndWindow must follow whenever this returns true.
bool BeginWindow(const char* title, Vec2 position, Vec2 size);
void EndWindow();
// A button at `at` inside the current window; true on the frame it is pressed.
bool Button(const char* label, Vec2 at, Vec2 size);
// A button in the flow of the current window.
bool SmallButton(const char* label);
// Keeps the next widget on the same line.
void SameLine();
// The same, when a button of that label still fits beside the last widget; else a new line.
void SameLineIfRoom(const char* nextButton);
bool Checkbox(const char* label, bool& value);
bool InputInt(const char* label, int& value);
// Wrapped at the window's edge.
void Text(std::string_view text);
// True inside an overlay frame.
bool Active();

}  // namespace Engine::DevUI
