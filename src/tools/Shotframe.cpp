// Shotframe: the developer's screenshot tool — a capture at a resolution multiplier, cropped,
// with the interface hidden for it, saved as PNG — and its overlay window.
// Sections: registration and file names · the component · taking a picture · one capture at a
// given time · cropping and saving · the window.
#include "src/tools/Shotframe.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/desktop/DevDraw.h"
#include "engine/desktop/DevUI.h"
#include "engine/platform/App.h"
#include "engine/platform/Files.h"
#include "engine/platform/Phone.h"
#include "engine/scene/Object.h"
#include "engine/time/Time.h"
#include "engine/ui/Screen.h"
#include "src/tools/CompositionGrid.h"

namespace Zorvane {

// Raised only after the file was saved, with the picture as written, crop included. Both arguments
// belong to the running sequence, so a listener that needs them later must copy them.
Engine::Event<const std::string&, const Engine::Image&> Shotframe::onScreenshotTaken;

namespace {

// The running state (hideGUI, drawer, lastSaved) is not registered, only settings and operations.
Engine::Registration<Shotframe> shotframeType("Shotframe", [](auto& t) {
    t.Field("name", &Shotframe::name);
    t.Field("path", &Shotframe::path);
    t.Field("factor", &Shotframe::factor);
    t.Field("useInput", &Shotframe::useInput);
    t.Field("button", &Shotframe::button);
    t.Field("key", &Shotframe::key);
    t.Field("onPrintScreen", &Shotframe::onPrintScreen);
    t.Field("dateStamp", &Shotframe::dateStamp);
    t.Field("useGUI", &Shotframe::useGUI);
    t.Field("unhideTime", &Shotframe::unhideTime);
    t.Field("guiPosition", &Shotframe::guiPosition);
    t.Field("position", &Shotframe::position);
    t.Field("crop", &Shotframe::crop);
    t.Field("left", &Shotframe::left);
    t.Field("right", &Shotframe::right);
    t.Field("top", &Shotframe::top);
    t.Field("bottom", &Shotframe::bottom);
    t.Field("compositionGrid", &Shotframe::compositionGrid);
    t.Field("grid", &Shotframe::grid);
    t.Field("gridColor", &Shotframe::gridColor);
    t.Op("TakeScreenshot", &Shotframe::TakeScreenshot);
    t.Op("Take", &Shotframe::Take);
    t.Op("UnhideGUI", &Shotframe::UnhideGUI);
    t.Op("Reset", &Shotframe::Reset);
});

// Local time with hyphens instead of colons, which some file systems refuse in names. Zero-padded
// parts from year to second make names sort by time.
std::string DateStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

// A name is one file name: folder separators in it would write somewhere else.
std::string SafeFileName(std::string name) {
    // "a/b" becomes "a_b", so the name can't lead into another folder. The check for "." and ".."
    // comes on top because those name folders without any separator.
    for (char& c : name)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") name = "Screenshot";
    return name;
}

}  // namespace

// ---- the component ----------------------------------------------------------------------

void Shotframe::Reset() {
    name = "Screenshot";
    path = Engine::DataFolder::Path();
    factor = 1;
    button = "Submit";
    grid.clear();
    key.clear();
    dateStamp = true;
    useGUI = false;
    unhideTime = 4;
    crop = false;
    compositionGrid = false;
    gridColor = Engine::Color::White();
}

void Shotframe::OnEnabled() {
    // The drawer holds a Ref and not a bare pointer, so a call that comes after the component is
    // gone finds null.
    Engine::Ref<Shotframe> self(this);
    drawer = Engine::DevDrawers::Add([self](Engine::GuiPainter& painter) {
        if (Shotframe* s = self.Get(); s && s->Active()) s->DrawOverlay(painter);
    });
}

void Shotframe::OnDisabled() {
    Engine::DevDrawers::Remove(drawer);
    drawer = 0;
    // Disabling may cut off a capture between hiding and unhiding; without this the interface
    // would stay hidden.
    SetHideGUI(false);
}

// Sets both switches together: hideGUI stops this tool's own drawing, FrameCapture hides the rest
// of the interface.
void Shotframe::SetHideGUI(bool on) {
    hideGUI = on;
    Engine::FrameCapture::SetInterfaceHidden(on);
}

void Shotframe::OnFrame() {
    if (Engine::PhoneMode::Active()) return;
    // Before the input check, so a screenshot asked for in this frame starts with margins that
    // fit.
    ValidateMargins(Engine::Screen::Width(), Engine::Screen::Height());
    // useInput switches only the button; key and PrintScreen work without it.
    bool wanted = (useInput && Engine::DevInput::ButtonDown(button)) || Engine::DevInput::KeyDown(key) ||
                  (onPrintScreen && Engine::DevInput::KeyDown("PrintScreen"));
    if (wanted) TakeScreenshot();
}

void Shotframe::ValidateMargins(int width, int height) {
    // Each margin stays under half the size, so two opposite ones leave at least 10 pixels: a
    // width of 1920 allows 955 per side. Below 10 pixels the limit is 0 rather than negative, as
    // clamp needs a range that isn't reversed.
    const int32_t maxX = std::max(0, (width - 10) / 2), maxY = std::max(0, (height - 10) / 2);
    left = std::clamp(left, 0, maxX);
    right = std::clamp(right, 0, maxX);
    top = std::clamp(top, 0, maxY);
    bottom = std::clamp(bottom, 0, maxY);
}

// ---- taking a picture -------------------------------------------------------------------

void Shotframe::TakeScreenshot() {
    if (useGUI || crop || compositionGrid) {
        // The interface and the tool's own drawing go first; two frames give them time to.
        SetHideGUI(true);
        // The wait is estimated from the last frame: at 60 frames per second about 0.033 s.
        StartSequence(ScheduleTake(2 * Engine::Time::UnscaledDeltaTime()));
    } else {
        Take();
    }
}

Engine::Sequence Shotframe::ScheduleTake(float seconds) {
    // Real time: a camera visit stops game time, and the picture must not wait for it.
    co_await Engine::WaitRealSeconds(seconds);
    Take();
}

std::string Shotframe::NextFilePath() const {
    std::string folder = path.empty() ? Engine::DataFolder::Path() : path;
    std::string base = SafeFileName(name);
    // Without the stamp the path is the same for each shot and is not checked for an existing
    // file.
    if (!dateStamp) return (std::filesystem::path(folder) / (base + ".png")).string();
    base += "_" + DateStamp();
    std::string file = (std::filesystem::path(folder) / (base + ".png")).string();
    // Shots within one second share a stamp, so the later ones get -2, -3 and so on. The search
    // ends at -999, whether or not that file exists.
    for (int n = 2; Engine::Files::Exists(file) && n < 1000; n++)
        file = (std::filesystem::path(folder) / (base + "-" + std::to_string(n) + ".png")).string();
    return file;
}

void Shotframe::Take() {
    if (Engine::PhoneMode::Active()) return;
    StartSequence(TakeSequence(NextFilePath()));
}

Engine::Sequence Shotframe::TakeSequence(std::string file) {
    co_await Engine::WaitFrameEnd();
    const int32_t f = std::clamp(factor, 1, MaxFactor);
    if (f != factor)
        Engine::Log::Error("Shotframe: factor " + std::to_string(factor) + " taken as " + std::to_string(f));
    Engine::Image image;
    std::string error;
    lastSaved = false;
    if (!Engine::FrameCapture::Capture(f, !hideGUI, image, error)) {
        Engine::Log::Error("Shotframe: no screenshot for " + file + ": " + error);
        lastMessage = "No screenshot: " + error;
    } else {
        if (crop) image = CropImage(image);
        lastSaved = SaveImage(image, file);
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(file, ec);
        lastMessage = lastSaved ? "Saved to " + (ec ? file : full.string())
                                : "Not saved: " + file + " cannot be written (see the log)";
        if (lastSaved) {
            Engine::Log::Info("Shotframe: " + file + " (" + std::to_string(image.width) + " x " +
                              std::to_string(image.height) + ")");
            onScreenshotTaken.Invoke(file, image);
        }
    }
    if (hideGUI) {
        co_await Engine::WaitRealSeconds(unhideTime * Engine::Time::UnscaledDeltaTime());
        UnhideGUI();
    }
}

namespace {
bool& CaptureWrittenFlag() {
    static bool written = false;
    return written;
}
}  // namespace

// Works without the overlay's tools. The given path goes straight to TakeSequence, so name, path
// and date stamp play no part. The flag is cleared first, so that CaptureWritten answers for this
// capture and stays false until it has been saved.
void Shotframe::CaptureOnce(std::string file, double atSeconds, int32_t factor) {
    CaptureWrittenFlag() = false;
    Engine::Object* o = Engine::CreateObject("CommandLineCapture");
    o->KeepAcrossLoads();
    auto* shot = o->AddComponent<Shotframe>();
    shot->useInput = false;
    shot->dateStamp = false;
    shot->factor = factor;
    shot->StartSequence(shot->CaptureOnceSequence(std::move(file), atSeconds));
}

bool Shotframe::CaptureWritten() {
    return CaptureWrittenFlag();
}

// The small tolerance absorbs rounding in the frame time: 1.9999999999 counts as having reached 2,
// where a bare comparison would wait one frame more.
Engine::Sequence Shotframe::CaptureOnceSequence(std::string file, double atSeconds) {
    while (Engine::Time::FrameTime() + 1e-9 < atSeconds) co_await Engine::NextFrame();
    co_await TakeSequence(file);
    // Stored before quitting, so the result can be read once the application winds down. Quit
    // follows a failed capture as well, or the run would not end.
    CaptureWrittenFlag() = lastSaved;
    Engine::AppControl::Quit();
}

// ---- cropping and saving ----------------------------------------------------------------

Engine::Image Shotframe::CropImage(const Engine::Image& capture) const {
    const int w = capture.width - left - right, h = capture.height - top - bottom;
    // The margins are tested one by one besides the size: left -5 with right 5 keeps the full
    // width, yet the copy would start outside the row. OnFrame's clamp doesn't cover this, since
    // the fields can change between it and the capture.
    if (left < 0 || right < 0 || top < 0 || bottom < 0 || w < 1 || h < 1) {
        Engine::Log::Error("Shotframe: margins " + std::to_string(left) + ", " + std::to_string(right) +
                           ", " + std::to_string(top) + ", " + std::to_string(bottom) +
                           " leave nothing of a " + std::to_string(capture.width) + " x " +
                           std::to_string(capture.height) + " picture; it is kept whole");
        return capture;
    }
    // Copies row by row, 4 bytes per pixel. A 1920 x 1080 capture with margins left 100, right 20,
    // top 10, bottom 30 gives 1800 x 1040, and row 0 comes from row 10.
    Engine::Image out(w, h);
    for (int y = 0; y < h; y++)
        std::copy_n(capture.Pixel(left, top + y), static_cast<size_t>(w) * 4, out.Pixel(0, y));
    return out;
}

bool Shotframe::SaveImage(const Engine::Image& capture, const std::string& file) const {
    std::string error;
    if (!Engine::Image::WritePNG(capture, file, 3, error)) {
        Engine::Log::Error("Shotframe: " + error);
        return false;
    }
    return true;
}

// ---- the window -------------------------------------------------------------------------

Engine::Vec2 Shotframe::WindowPosition(Engine::Vec2 view) const {
    constexpr float margin = 10;
    switch (guiPosition) {
        case GUIPositions::RightTop:
            return {view.x - WindowWidth - margin, margin};
        case GUIPositions::RightBottom:
            return {view.x - WindowWidth - margin, view.y - WindowHeight - margin};
        case GUIPositions::LeftBottom:
            return {margin, view.y - WindowHeight - margin};
        case GUIPositions::Explicit:
            return position;
        // Shares its case with default, so a value outside the enum puts the window at the top
        // left.
        case GUIPositions::LeftTop:
        default:
            return {margin, margin};
    }
}

void Shotframe::Window(int) {
    if (Engine::DevUI::Button("Take", {30, 32}, {196, 40})) TakeScreenshot();
    if (!lastMessage.empty()) Engine::DevUI::Text(lastMessage);
}

void Shotframe::DrawOverlay(Engine::GuiPainter& painter) {
    if (Engine::PhoneMode::Active() || hideGUI) return;
    const Engine::Vec2 view = painter.Size();
    if (useGUI &&
        Engine::DevUI::BeginWindow("Shotframe", WindowPosition(view), {WindowWidth, WindowHeight})) {
        Window(0);
        Engine::DevUI::EndWindow();
    }
    // The kept block in window pixels, y down: capture margins shrink by the factor, and the
    // crop's rows count from the bottom.
    const float f = static_cast<float>(std::clamp(factor, 1, MaxFactor));
    int32_t l = 0, r = static_cast<int32_t>(view.x), t = 0, b = static_cast<int32_t>(view.y);
    // With a 1280 x 720 view, factor 2 and margins left 100, right 41, top 20, bottom 60, the
    // block runs from 50 to 1259 across and from 30 to 710 down; lround takes 20.5 to 21.
    if (crop) {
        l = static_cast<int32_t>(std::lround(static_cast<float>(left) / f));
        r -= static_cast<int32_t>(std::lround(static_cast<float>(right) / f));
        t = static_cast<int32_t>(std::lround(static_cast<float>(bottom) / f));
        b -= static_cast<int32_t>(std::lround(static_cast<float>(top) / f));
        const Engine::Color shade{0, 0, 0, 0.35f};
        // Thick lines serve as filled rectangles, since a bar drawn left to right extends
        // downwards from its points. The side bars span only t to b, because overlapping
        // translucent shades would darken the corners.
        CompositionGrid::DrawLine(painter, {0, 0}, {view.x, 0}, static_cast<float>(t), shade);
        CompositionGrid::DrawLine(painter, {0, static_cast<float>(b)}, {view.x, static_cast<float>(b)},
                                  view.y - static_cast<float>(b), shade);
        CompositionGrid::DrawLine(painter, {0, static_cast<float>(t)},
                                  {static_cast<float>(l), static_cast<float>(t)}, static_cast<float>(b - t),
                                  shade);
        CompositionGrid::DrawLine(painter, {static_cast<float>(r), static_cast<float>(t)},
                                  {view.x, static_cast<float>(t)}, static_cast<float>(b - t), shade);
    }
    // The grid is fitted to the kept block, not the whole view. A name that Find doesn't know
    // draws no grid.
    if (compositionGrid)
        if (const CompositionGrid* g = CompositionGrid::Find(grid))
            g->DrawGUI(painter, l, r, t, b, gridColor);
}

}  // namespace Zorvane
