// Shotframe: the screenshot tool of the developer overlay. It takes a picture of the running
// game at `factor` x the window's resolution (the frame drawn again offscreen), optionally
// cropped by pixel margins and without the game's interface, saves it as a 24-bit PNG and
// tells the listeners of onScreenshotTaken. On a phone its input, window and Take do nothing.
//
//   - Input (each frame, while the overlay is open): the "Submit" button (Enter) when
//     `useInput`, the custom `key` (an SDL key name such as "F12"), PrintScreen when
//     `onPrintScreen`.
//   - Files: `path` (the data folder when empty) / `name`, then "_YYYY-MM-DD_HH-MM-SS" when
//     `dateStamp`, then ".png"; a stamped name that is taken gets "-2", "-3"... A plain name is
//     replaced.
//   - Margins are capture pixels. The crop keeps the block starting at column `left` and at
//     row `top` counted from the bottom edge, as captured images count rows, so `top` trims the
//     bottom of the picture and `bottom` its top; the overlay's frame and grid show exactly the
//     part that is kept.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/render/Image.h"
#include "engine/scene/Component.h"
#include "engine/scene/Registry.h"
#include "engine/scene/Sequence.h"

namespace Engine {
class GuiPainter;
}

namespace Zorvane {

class Shotframe : public Engine::Component {
public:
    enum class GUIPositions : int32_t {
        LeftTop = 0,
        RightTop = 1,
        RightBottom = 2,
        LeftBottom = 3,
        Explicit = 4
    };

    static constexpr float WindowWidth = 256;
    // Room for the Take button and, under it, where the last picture went (wrapped).
    static constexpr float WindowHeight = 125;
    static constexpr int MaxFactor = 8;

    // Main
    std::string name = "Screenshot";
    std::string path;
    int32_t factor = 1;
    // Input
    bool useInput = true;
    std::string button = "Submit";
    std::string key;
    bool onPrintScreen = false;
    bool dateStamp = true;
    // UI
    bool useGUI = false;
    float unhideTime = 6;
    GUIPositions guiPosition = GUIPositions::LeftTop;
    Engine::Vec2 position{0, 0};
    // Crop
    bool crop = false;
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    // Composition grid: an asset name of CompositionGrid::AssetNames(), or empty for none.
    bool compositionGrid = false;
    std::string grid;
    Engine::Color gridColor = Engine::Color::White();
    // Set while a screenshot is being taken.
    bool hideGUI = false;

    // (file path, final image) after each screenshot taken.
    static Engine::Event<const std::string&, const Engine::Image&> onScreenshotTaken;

    void OnEnabled() override;
    void OnDisabled() override;
    void OnFrame() override;

    void Reset();
    void TakeScreenshot();
    void Take();
    Engine::Sequence TakeSequence(std::string file);
    Engine::Image CropImage(const Engine::Image& capture) const;
    // False with a logged line naming the file when it cannot be written.
    bool SaveImage(const Engine::Image& capture, const std::string& file) const;
    void UnhideGUI() { SetHideGUI(false); }
    // Where the last Take saved its picture ("Saved to FILE"), or why it saved none; empty
    // before the first. The Take window shows it under the button.
    const std::string& LastMessage() const { return lastMessage; }
    // The window's content: the "Take" button and the last message.
    void Window(int windowID);
    // Keeps at least 10 pixels of a width x height view in each direction.
    void ValidateMargins(int width, int height);

    // The file the next Take writes to.
    std::string NextFilePath() const;
    // Where the window sits for a view of that size, in interface pixels.
    Engine::Vec2 WindowPosition(Engine::Vec2 view) const;
    // The capture of the command line: a kept object whose Shotframe writes `file` once game
    // time reaches `atSeconds` (after that frame is drawn), then asks the app to quit.
    // CaptureWritten() tells whether the file was written.
    static void CaptureOnce(std::string file, double atSeconds, int32_t factor);
    static bool CaptureWritten();

    // What the overlay draws over the view: the tool's window, the kept part of a cropped
    // picture and the chosen grid over it (nothing while hideGUI is set).
    void DrawOverlay(Engine::GuiPainter& painter);

private:
    void SetHideGUI(bool on);
    Engine::Sequence ScheduleTake(float seconds);
    Engine::Sequence CaptureOnceSequence(std::string file, double atSeconds);
    int drawer = 0;
    bool lastSaved = false;
    std::string lastMessage;
};

}  // namespace Zorvane

template <>
struct Engine::EnumNames<Zorvane::Shotframe::GUIPositions> {
    static const std::vector<std::pair<Zorvane::Shotframe::GUIPositions, std::string>>& Get() {
        using P = Zorvane::Shotframe::GUIPositions;
        static const std::vector<std::pair<P, std::string>> names{{P::LeftTop, "LeftTop"},
                                                                  {P::RightTop, "RightTop"},
                                                                  {P::RightBottom, "RightBottom"},
                                                                  {P::LeftBottom, "LeftBottom"},
                                                                  {P::Explicit, "Explicit"}};
        return names;
    }
};
