#include "engine/render/Image.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "engine/platform/Files.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace Engine {

uint8_t* Image::Pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
}

const uint8_t* Image::Pixel(int x, int y) const {
    // Casting const away is harmless here: the other overload changes nothing, and its pointer
    // becomes const again on return.
    return const_cast<Image*>(this)->Pixel(x, y);
}

bool Image::EncodePNG(const Image& image, int channels, std::vector<uint8_t>& out) {
    out.clear();
    // The fields are public, so the buffer may disagree with the width and height; the row copies
    // below depend on an exact match.
    if (image.Empty() || (channels != 3 && channels != 4) ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        return false;
    const size_t w = static_cast<size_t>(image.width), c = static_cast<size_t>(channels);
    std::vector<uint8_t> rows(w * static_cast<size_t>(image.height) * c);
    for (int y = 0; y < image.height; y++) {
        const uint8_t* src = image.Pixel(0, image.height - 1 - y);  // files start at the top
        uint8_t* dst = &rows[static_cast<size_t>(y) * w * c];
        // Keeps the first c of every four bytes: with c = 3, pixel 1 goes from source offset 4 to
        // offset 3.
        for (size_t x = 0; x < w; x++) std::copy_n(src + x * 4, c, dst + x * c);
    }
    // The writer hands over its output through this callback, whose context is the caller's
    // vector; bytes are appended.
    auto sink = [](void* context, void* bytes, int size) {
        auto* o = static_cast<std::vector<uint8_t>*>(context);
        const auto* b = static_cast<const uint8_t*>(bytes);
        o->insert(o->end(), b, b + size);
    };
    return stbi_write_png_to_func(sink, &out, image.width, image.height, channels, rows.data(),
                                  static_cast<int>(w * c)) != 0;
}

bool Image::DecodePNG(const std::vector<uint8_t>& bytes, Image& out, int* channelsInFile, std::string* why) {
    int w = 0, h = 0, n = 0;
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) {
        if (why) *why = bytes.empty() ? "no bytes" : "too large";
        return false;
    }
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (!data) {
        if (why) *why = stbi_failure_reason();
        return false;
    }
    out = Image(w, h);
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; y++)
        std::copy_n(data + static_cast<size_t>(h - 1 - y) * row, row, out.Pixel(0, y));
    stbi_image_free(data);
    if (channelsInFile) *channelsInFile = n;
    return true;
}

bool Image::WritePNG(const Image& image, const std::string& path, int channels, std::string& error) {
    std::vector<uint8_t> png;
    if (!EncodePNG(image, channels, png)) {
        error = path + ": cannot encode a " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " picture as PNG";
        return false;
    }
    // A bare file name has an empty parent, and no folder is then needed.
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::string why;
    if (!parent.empty() && !Files::DirExists(parent.string()) && !Files::CreateDir(parent.string(), &why)) {
        error = path + ": cannot create its folder: " + why;
        return false;
    }
    if (!Files::WriteAll(path, png, &why)) {
        error = path + ": " + why;
        return false;
    }
    return true;
}

bool FrameCapture::Capture(int factor, bool withInterface, Image& out, std::string& error) {
    // Must come first: calling an empty std::function throws.
    if (!Available()) {
        error = "no renderer draws frames in this run";
        return false;
    }
    if (factor < 1) {
        error = "the factor must be 1 or more, got " + std::to_string(factor);
        return false;
    }
    // A capturer that reports success but leaves an empty picture counts as a failure too.
    if (!Slot()(factor, withInterface, out) || out.Empty()) {
        error = "the renderer could not capture the frame at " + std::to_string(factor) + "x";
        return false;
    }
    return true;
}

}  // namespace Engine
