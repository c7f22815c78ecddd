// GLRenderer's capture: the last frame's pixels, top row first, and PNG files of them.
#include "engine/render/GLRendererInternal.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/Image.h"

namespace Engine {

// Draws an extra frame at factor times the output size and reads it back into out. On a false
// return out is untouched. Rows stay in GL's order, bottom row first, whereas ReadPixels turns
// them over.
bool Renderer::CaptureFrame(int factor, bool withInterface, Image& out) {
    if (!Ready() || factor < 1) return false;
    GL& g = *gl;
    // An output of 0 counts as 1 pixel, so the target is never empty. A 1920 x 1080 output with
    // factor 2 asks for 3840 x 2160.
    const int w = std::max(g.outputWidth, 1) * factor, h = std::max(g.outputHeight, 1) * factor;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (w > maxSize || h > maxSize) {
        Log::Error("Render: a " + std::to_string(w) + " x " + std::to_string(h) +
                   " capture is larger than this device's " + std::to_string(maxSize) + " pixels");
        return false;
    }
    // DrawFrame changes the statistics; they are put back afterwards so that the extra frame does
    // not show up in them.
    const RenderStats kept = stats;
    g.captureFactor = factor;
    g.captureInterface = withInterface;
    DrawFrame();
    // Back to 0, a factor no capture can have, before any later frame is drawn.
    g.captureFactor = 0;
    stats = kept;
    // Sized from the composite target itself, so the read below fits the buffer exactly.
    out = Image(g.composite.width, g.composite.height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.composite.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The picture has no use for the target's alpha (blending leaves it partial).
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return true;
}

bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    width = height = 0;
    if (!Ready() || !gl->frameDrawn) return false;
    GL& g = *gl;
    if (SDL_GL_GetCurrentContext() != g.context) SDL_GL_MakeCurrent(g.window, g.context);
    if (!g.ownsWindow) {
        // A window's frame went to its own buffer, which is not ours to read once shown: the
        // same state is drawn again into a target that is.
        Image frame;
        if (!CaptureFrame(1, !FrameCapture::InterfaceHidden(), frame)) return false;
        width = frame.width;
        height = frame.height;
        rgba.resize(frame.rgba.size());
        const size_t row = static_cast<size_t>(width) * 4;
        for (int y = 0; y < height; y++)
            std::copy_n(frame.Pixel(0, height - 1 - y), row,
                        rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row));
        return true;
    }
    if (!g.composite.fbo) return false;
    width = g.composite.width;
    height = g.composite.height;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.composite.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL's rows start at the bottom; images start at the top.
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; y++)
        std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(height - 1 - y) * row), row,
                    rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row));
    return true;
}

bool Renderer::CapturePNG(const std::string& path) {
    std::vector<uint8_t> rows;  // top row first
    Image frame;
    if (!ReadPixels(rows, frame.width, frame.height)) {
        Log::Error("Render: no frame drawn yet to capture to " + path);
        return false;
    }
    // Image keeps the bottom row first, as GL does; the file gets the top row first again.
    frame.rgba.resize(rows.size());
    const size_t row = static_cast<size_t>(frame.width) * 4;
    for (int y = 0; y < frame.height; y++)
        std::copy_n(
            rows.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(frame.height - 1 - y) * row), row,
            frame.Pixel(0, y));
    std::string error;
    if (!Image::WritePNG(frame, path, 4, error)) {
        Log::Error("Render: " + error);
        return false;
    }
    return true;
}

}  // namespace Engine
