// DevOverlay: ImGui on the game's window.
// Sections: the painter · DevUI · start-up and shutdown · events · the frame.
#include "engine/desktop/DevOverlay.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <dlfcn.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <link.h>

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/desktop/DevDraw.h"
#include "engine/desktop/DevUI.h"
#include "engine/platform/Libraries.h"
#include "engine/platform/Phone.h"
#include "engine/ui/Screen.h"

#if defined(__EMSCRIPTEN__)
// WebGL2 takes GLSL ES 3.00.
constexpr const char* kGlslVersion = "#version 300 es";
#else
constexpr const char* kGlslVersion = "#version 330";
#endif

namespace Engine {

namespace {

// Set once ImGui has started and cleared by Shutdown, so a non-null pointer means a working
// overlay.
DevOverlay*& CurrentOverlay() {
    static DevOverlay* current = nullptr;
    return current;
}

std::function<void(bool)>& ToolsHook() {
    static std::function<void(bool)> hook;
    return hook;
}

// True only while Render is between ImGui::NewFrame and the last drawer. The DevUI functions test
// it because ImGui widgets may not be called outside a frame.
bool& InFrame() {
    static bool inFrame = false;
    return inFrame;
}

ImU32 ToImGui(Color c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a));
}

// ---- the painter ------------------------------------------------------------------------
// Interface pixels are drawable pixels; ImGui lays out in window points.

class ImGuiPainter final : public GuiPainter {
public:
    // The background draw list belongs to the current ImGui frame, so a painter is made after
    // NewFrame and lives for one Render.
    ImGuiPainter() : list(ImGui::GetBackgroundDrawList()) {
        const ImGuiIO& io = ImGui::GetIO();
        // With a window 800 points wide and a screen of 1600 pixels the scale is 0.5. A width of 0
        // falls back to 1 instead of dividing by zero.
        scale = Screen::Width() > 0 ? io.DisplaySize.x / static_cast<float>(Screen::Width()) : 1.0f;
    }
    Vec2 Size() const override {
        return {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
    }
    void DrawTexture(GuiRect r) override {
        ImVec2 p[4];
        // The corners go round the rectangle in order, so the filled quad does not cross itself.
        // The matrix works in interface pixels; Point scales to window points afterwards.
        const Vec2 corners[4] = {
            {r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
        for (int i = 0; i < 4; i++) p[i] = Point(matrix.Apply(corners[i]));
        list->AddQuadFilled(p[0], p[1], p[2], p[3], ToImGui(color));
    }
    void Line(Vec2 a, Vec2 b, float thickness, Color c) override {
        // The minimum is in points: a 1 pixel line at scale 0.5 would be half a point thick, so it
        // is raised to 1.
        list->AddLine(Point(a), Point(b), ToImGui(c), std::max(1.0f, thickness * scale));
    }
    void Circle(Vec2 center, float radius, Color c) override {
        list->AddCircleFilled(Point(center), std::max(1.5f, radius * scale), ToImGui(c), 12);
    }

private:
    ImVec2 Point(Vec2 p) const { return {p.x * scale, p.y * scale}; }
    ImDrawList* list;
    float scale = 1;
};

float PointsPerPixel() {
    if (!ImGui::GetCurrentContext()) return 1.0f;
    const ImGuiIO& io = ImGui::GetIO();
    return Screen::Width() > 0 ? io.DisplaySize.x / static_cast<float>(Screen::Width()) : 1.0f;
}

ImVec2 ToPoints(Vec2 pixels) {
    float s = PointsPerPixel();
    return {pixels.x * s, pixels.y * s};
}

// SDL passes back the pointer given to SDL_SetEventFilter. Returning 0 drops the event before it
// is queued.
int EventFilter(void* data, SDL_Event* e) {
    return static_cast<DevOverlay*>(data)->Filter(*e) ? 1 : 0;
}

}  // namespace

// ---- DevUI --------------------------------------------------------------------------------

namespace DevUI {

bool Active() {
    return InFrame();
}

bool BeginWindow(const char* title, Vec2 position, Vec2 size) {
    if (!InFrame()) return false;
    ImGui::SetNextWindowPos(ToPoints(position), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ToPoints(size), ImGuiCond_Always);
    // The result of Begin is ignored on purpose: ImGui wants an End for each Begin, even when the
    // window is clipped, so this returns true and the caller always pairs it.
    ImGui::Begin(title, nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    return true;
}

void EndWindow() {
    if (InFrame()) ImGui::End();
}

bool Button(const char* label, Vec2 at, Vec2 size) {
    if (!InFrame()) return false;
    ImGui::SetCursorPos(ToPoints(at));
    return ImGui::Button(label, ToPoints(size));
}

bool SmallButton(const char* label) {
    return InFrame() && ImGui::SmallButton(label);
}

void SameLine() {
    if (InFrame()) ImGui::SameLine();
}

void SameLineIfRoom(const char* nextButton) {
    if (!InFrame()) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float after = ImGui::GetItemRectMax().x + style.ItemSpacing.x;
    const float needed = ImGui::CalcTextSize(nextButton).x + style.FramePadding.x * 2;
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (after + needed <= right) ImGui::SameLine();
}

bool Checkbox(const char* label, bool& value) {
    return InFrame() && ImGui::Checkbox(label, &value);
}

bool InputInt(const char* label, int& value) {
    return InFrame() && ImGui::InputInt(label, &value);
}

void Text(std::string_view text) {
    if (!InFrame()) return;
    // Wrapped at the panel's edge: a narrow window must not cut a sentence off.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
}

}  // namespace DevUI

// ---- start-up and shutdown ----------------------------------------------------------------

DevOverlay::DevOverlay(SDL_Window* w, bool startOpen) : window(w) {
    if (PhoneMode::Active() || !window) return;
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (!context) {
        Log::Info("Developer overlay: no GL context on the window; the overlay stays off");
        return;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing written into the working folder
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForOpenGL(window, context) || !ImGui_ImplOpenGL3_Init(kGlslVersion)) {
        Log::Error("Developer overlay: Dear ImGui cannot start on this window");
        ImGui::DestroyContext();
        return;
    }
    KeepLoadedLibraries();
    ready = true;
    CurrentOverlay() = this;
    // The inspector's own window shares the listed window's name, so both draw into one; its
    // close box stays the list's check box.
    AddWindow("Inspector", [this] {
        inspector.open = true;
        inspector.Draw();
    });
    SDL_EventFilter previous = nullptr;
    void* previousUser = nullptr;
    if (SDL_GetEventFilter(&previous, &previousUser)) {
        previousFilter = reinterpret_cast<void*>(previous);
        previousData = previousUser;
    }
    SDL_SetEventFilter(EventFilter, this);
    if (startOpen) SetOpen(true);
}

DevOverlay::~DevOverlay() {
    Shutdown();
}

void DevOverlay::Shutdown() {
    // Makes a second call harmless, such as the destructor's after an explicit Shutdown.
    if (!ready) return;
    // The event filter goes first, so no event can reach ImGui once it is being taken down. The
    // two backends follow, and the context they depend on goes last.
    SDL_SetEventFilter(reinterpret_cast<SDL_EventFilter>(previousFilter), previousData);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    ready = false;
    open = false;
    if (CurrentOverlay() == this) CurrentOverlay() = nullptr;
}

DevOverlay* DevOverlay::Current() {
    return CurrentOverlay();
}

void DevOverlay::SetToolsHook(std::function<void(bool open)> hook) {
    ToolsHook() = std::move(hook);
}

void DevOverlay::SetOpen(bool on) {
    // Asking for the state it already has does nothing, so the hook hears only real changes.
    if (!ready || on == open) return;
    open = on;
    DevInput::Clear();
    if (ToolsHook()) ToolsHook()(open);
}

// Names are unique in the list. Adding a known name replaces only its draw function; the check box
// keeps its state and `shown` is ignored.
void DevOverlay::AddWindow(std::string name, std::function<void()> draw, bool shown) {
    for (Listed& l : windows)
        if (l.name == name) {
            l.draw = std::move(draw);
            return;
        }
    windows.push_back({std::move(name), std::move(draw), shown});
}

bool DevOverlay::ShowWindow(const std::string& name, bool shown) {
    for (Listed& l : windows)
        if (l.name == name) {
            l.shown = shown;
            return true;
        }
    return false;
}

// ---- events -------------------------------------------------------------------------------

bool DevOverlay::Filter(const SDL_Event& e) {
    static const SDL_threadID mainThread = SDL_ThreadID();
    if (SDL_ThreadID() != mainThread) return true;  // SDL may push from its own threads
    // The earlier filter sees the event first, and what it drops goes no further.
    if (previousFilter &&
        !reinterpret_cast<SDL_EventFilter>(previousFilter)(previousData, const_cast<SDL_Event*>(&e)))
        return false;
    if (!ready) return true;
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F1) {
        // Holding F1 sends repeats, which are swallowed without toggling; otherwise the overlay
        // would flicker.
        if (!e.key.repeat) Toggle();
        return false;
    }
    if (!open) return true;
    if (e.type == SDL_KEYDOWN && !e.key.repeat) DevInput::NoteKeyDown(SDL_GetKeyName(e.key.keysym.sym));
    ImGui_ImplSDL2_ProcessEvent(&e);
    const ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEWHEEL:
            // ImGui works this flag out in NewFrame, so the answer reflects the last overlay
            // frame.
            return !io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            // WantTextInput is set while a text field is being edited, so keys still reach the
            // game when an overlay window merely has the focus.
            return !io.WantTextInput;
        default:
            // Button releases always reach the game: a press it saw must end there too.
            return true;
    }
}

// ---- the frame ----------------------------------------------------------------------------

void DevOverlay::Render() {
    if (!ready || !open) {
        DevInput::Clear();
        return;
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    InFrame() = true;

    const ImVec2 view = ImGui::GetIO().DisplaySize;
    const float scale = PointsPerPixel();
    const float margin = 10 * scale;
    const float width = std::max(1.0f, view.x - 2 * margin);
    float top = TopBand * scale;
    const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;

    ImGui::SetNextWindowPos(ImVec2(margin, top), ImGuiCond_Always);
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, view.y));
    ImGui::SetNextWindowBgAlpha(0.8f);
    ImGui::Begin("Developer", nullptr, fixed | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::TextUnformatted("F1 hides the overlay");
    // The check boxes side by side while they fit, so the list stays short.
    bool first = true;
    for (Listed& l : windows) {
        if (!first) DevUI::SameLineIfRoom(("[ ] " + l.name).c_str());
        first = false;
        ImGui::Checkbox(l.name.c_str(), &l.shown);
    }
    top += ImGui::GetWindowHeight() + margin;
    ImGui::End();

    const int shown = static_cast<int>(
        std::count_if(windows.begin(), windows.end(), [](const Listed& l) { return l.shown && l.draw; }));
    const float share =
        shown > 0 ? (view.y - top - margin * static_cast<float>(shown)) / static_cast<float>(shown) : 0.0f;
    for (Listed& l : windows) {
        if (!l.shown || !l.draw) continue;
        ImGui::SetNextWindowPos(ImVec2(margin, top), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(width, std::max(60.0f * scale, share)), ImGuiCond_Always);
        if (ImGui::Begin(l.name.c_str(), &l.shown, fixed)) l.draw();
        ImGui::End();
        top += std::max(60.0f * scale, share) + margin;
    }
    ImGuiPainter painter;
    DevDrawers::DrawAll(painter);

    InFrame() = false;
    ImGui::Render();
    panels.clear();
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (!w->WasActive || w->Hidden || (w->Flags & ImGuiWindowFlags_Tooltip)) continue;
        // ImGui's own "Debug##Default" window exists whether or not anything was drawn in it.
        if (std::string(w->Name).rfind("Debug##", 0) == 0) continue;
        panels.push_back({w->Name, w->Pos.x, w->Pos.y, w->Size.x, w->Size.y, w->ContentRegionRect.GetWidth(),
                          w->ContentSize.x, (w->Flags & ImGuiWindowFlags_ChildWindow) != 0});
    }
    // The backend sets its own viewport and restores the GL state it changes.
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    DevInput::Clear();
}

}  // namespace Engine
