// Image: RGBA pixels of a captured frame, rows counted from the bottom edge as the renderer
// reads them (row 0 is the bottom of the picture), and FrameCapture, the way tools ask the
// renderer in use for a picture of the current frame at a multiple of the window's size.
//
//   - PNG files are written top row first, as image files are; EncodePNG flips the rows.
//   - FrameCapture has no capturer in a headless run: Capture then fails and says so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Engine {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4, bottom row first

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}
    bool Empty() const { return width <= 0 || height <= 0; }
    // (x, y) with y counted from the bottom; null outside the picture.
    uint8_t* Pixel(int x, int y);
    const uint8_t* Pixel(int x, int y) const;

    // PNG bytes with `channels` 3 (RGB, alpha dropped) or 4. False for an empty image.
    static bool EncodePNG(const Image& image, int channels, std::vector<uint8_t>& out);
    // Decodes PNG bytes (any channel count) into RGBA, bottom row first; false with the
    // decoder's reason in `why` when they are no PNG.
    static bool DecodePNG(const std::vector<uint8_t>& bytes, Image& out, int* channelsInFile = nullptr,
                          std::string* why = nullptr);
    // Encodes and writes atomically, making the folder when missing; the error names the file.
    static bool WritePNG(const Image& image, const std::string& path, int channels, std::string& error);
};

class FrameCapture {
public:
    // factor >= 1: the frame drawn again offscreen at factor x the window's size in pixels;
    // withInterface false leaves the game's interface out.
    using Capturer = std::function<bool(int factor, bool withInterface, Image& out)>;

    static void Set(Capturer capturer) { Slot() = std::move(capturer); }
    static void Clear() { Slot() = nullptr; }
    static bool Available() { return static_cast<bool>(Slot()); }
    // False with a reason when there is no capturer or it fails.
    static bool Capture(int factor, bool withInterface, Image& out, std::string& error);
    // While set, the window shows no game interface either (a tool is about to take a picture).
    static void SetInterfaceHidden(bool hidden) { Hidden() = hidden; }
    static bool InterfaceHidden() { return Hidden(); }

private:
    static bool& Hidden() {
        static bool hidden = false;
        return hidden;
    }
    static Capturer& Slot() {
        static Capturer capturer;
        return capturer;
    }
};

}  // namespace Engine
