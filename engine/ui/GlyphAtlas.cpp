// GlyphAtlas: rasterising (FreeType outlines, the box face), shelf packing, the cache.
#include "engine/ui/GlyphAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/core/Log.h"
#include "engine/ui/Fonts.h"

namespace Engine {

// calloc may return null for a count of zero, so only a null for a non-zero count is treated as
// out of memory.
PagePixels::PagePixels(size_t n) : bytes(static_cast<uint8_t*>(std::calloc(n, 1))) {
    if (n > 0 && !bytes) throw std::bad_alloc();
}

// The block comes from calloc, so it must go back through free; the default deleter of unique_ptr
// would use delete[].
void PagePixels::Free::operator()(uint8_t* p) const {
    std::free(p);
}

namespace {

// Applied to the box face, whose glyph number is tested as a code point. Control codes below 0x20
// count as spaces, so a tab or line break draws no box.
bool IsSpace(uint32_t cp) {
    return cp == 0x20 || cp == 0xA0 || cp == 0x3000 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x202F || cp == 0x205F || cp < 0x20;
}

}  // namespace

// Each step multiplies what is there before mixing in the next field, so swapping glyph and size
// gives a different hash. The final shift folds high bits into the low ones.
size_t GlyphAtlas::KeyHash::operator()(const Key& k) const {
    uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(k.face));
    h = h * 0x9E3779B97F4A7C15ull ^ k.glyph;
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.size);
    return static_cast<size_t>(h ^ (h >> 29));
}

// The lower bounds keep the arithmetic usable: a 16 pixel page still allows rasters of 16 / 3 = 5
// pixels, and there is at least one page to place on.
GlyphAtlas::GlyphAtlas(int pageSize_, int maxPages_)
    : pageSize(std::max(16, pageSize_)), maxPages(std::max(1, maxPages_)) {}

GlyphAtlas& GlyphAtlas::Shared() {
    static GlyphAtlas atlas;
    return atlas;
}

// With 1024 pixel pages the limit is min(256, 341) = 256; with 300 pixel pages it is 100.
int GlyphAtlas::RasterSize(float pixelSize) const {
    // Tall stacks (Thai, Devanagari) reach well past an em; a third of a page keeps any glyph
    // placeable on an empty page.
    int largest = std::max(1, std::min(MaxPixelSize, pageSize / 3));
    // Written as a negation so that NaN also ends up here, along with zero and negative sizes.
    if (!(pixelSize > 0)) return 1;
    // The cap at 1e6 comes before rounding, so that an infinite or huge size still converts to
    // int.
    return std::clamp(static_cast<int>(std::lround(std::min(pixelSize, 1e6f))), 1, largest);
}

// Pages and shelves are parallel vectors and cached entries hold positions in them, so all three
// must be emptied together. The new generation tells holders of old UVs to ask again.
void GlyphAtlas::Clear() {
    pages.clear();
    shelves.clear();
    cache.clear();
    generation++;
}

// Only the rectangle is reset; version stays, since the pixels have not changed.
void GlyphAtlas::MarkUploaded(int page) {
    if (page < 0 || page >= static_cast<int>(pages.size())) return;
    GlyphAtlasPage& p = pages[static_cast<size_t>(page)];
    p.dirtyX0 = p.dirtyY0 = p.dirtyX1 = p.dirtyY1 = 0;
}

AtlasGlyph GlyphAtlas::Glyph(int face, uint32_t glyph, float pixelSize) {
    if (fontsGeneration != Fonts::Generation()) {
        // Zero means no fonts generation has been seen yet, so the first request only records it.
        // Later changes must clear the cache before the lookup, because face ids in its keys may
        // now mean other faces.
        if (fontsGeneration != 0) Clear();
        fontsGeneration = Fonts::Generation();
    }
    int size = RasterSize(pixelSize);
    Key key{face, glyph, size};
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    AtlasGlyph entry;
    entry.pixelSize = size;
    Bitmap bitmap;
    rasterised++;
    if (Rasterise(face, glyph, size, bitmap) && bitmap.width > 0 && bitmap.height > 0) {
        entry.left = bitmap.left;
        entry.top = bitmap.top;
        int page = 0, x = 0, y = 0;
        // The extra pixel reserves the gap to the right of and below the glyph; the entry's width
        // and height leave it out.
        bool placed = Place(bitmap.width + Padding, bitmap.height + Padding, page, x, y);
        if (!placed && static_cast<int>(pages.size()) >= maxPages) {
            // Every page is full: start again. Whoever drew with the old UVs sees the new
            // generation and asks again.
            Clear();
            placed = Place(bitmap.width + Padding, bitmap.height + Padding, page, x, y);
        }
        if (placed) {
            Write(bitmap, page, x, y);
            float inv = 1.0f / static_cast<float>(pageSize);
            entry.page = page;
            entry.x = x;
            entry.y = y;
            entry.width = bitmap.width;
            entry.height = bitmap.height;
            entry.u0 = static_cast<float>(x) * inv;
            entry.v0 = static_cast<float>(y) * inv;
            entry.u1 = static_cast<float>(x + bitmap.width) * inv;
            entry.v1 = static_cast<float>(y + bitmap.height) * inv;
        } else {
            Log::Error("GlyphAtlas: a " + std::to_string(bitmap.width) + " x " +
                       std::to_string(bitmap.height) + " glyph does not fit a " + std::to_string(pageSize) +
                       " pixel page");
        }
    }
    // Glyphs without ink and failed ones are cached too, with page -1, so they are not rasterised
    // again on every request. This comes after any Clear() above, so the entry lands in the new
    // cache.
    cache.emplace(key, entry);
    return entry;
}

bool GlyphAtlas::Rasterise(int face, uint32_t glyph, int size, Bitmap& out) {
    if (face == Fonts::BoxFace) {
        // Success with an empty bitmap: Glyph() then places nothing and the entry has no ink.
        if (IsSpace(glyph)) return true;
        out.width = std::max(3, static_cast<int>(std::lround(size * 0.5f)));
        out.height = std::max(3, static_cast<int>(std::lround(size * 0.7f)));
        out.left = static_cast<int>(std::lround(size * 0.05f));
        out.top = out.height;
        // At size 32 the box is 16 x 22 with a 2 pixel outline, its bottom edge on the baseline
        // because top equals the height.
        int stroke = std::max(1, size / 16);
        out.pixels.assign(static_cast<size_t>(out.width * out.height), 0);
        for (int y = 0; y < out.height; y++)
            for (int x = 0; x < out.width; x++)
                if (x < stroke || y < stroke || x >= out.width - stroke || y >= out.height - stroke)
                    out.pixels[static_cast<size_t>(y * out.width + x)] = 255;
        return true;
    }
    FT_Face ft = Fonts::FreeTypeFace(face);
    if (!ft) return false;
    // The size belongs to the shared FreeType face, so it is set before every load.
    if (FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(size)) != 0) return false;
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return false;
    const FT_Bitmap& b = ft->glyph->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY && b.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    out.width = static_cast<int>(b.width);
    out.height = static_cast<int>(b.rows);
    out.left = ft->glyph->bitmap_left;
    out.top = ft->glyph->bitmap_top;
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
    for (int y = 0; y < out.height; y++) {
        // Rows are pitch bytes apart, which can differ from the width.
        const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
        for (int x = 0; x < out.width; x++) {
            // Mono bitmaps pack eight pixels to a byte, leftmost in the highest bit: x = 10 reads
            // byte 1, shifted right by 5. Set bits become full coverage.
            uint8_t v = b.pixel_mode == FT_PIXEL_MODE_GRAY     ? row[x]
                        : ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255
                                                               : 0;
            out.pixels[static_cast<size_t>(y * out.width + x)] = v;
        }
    }
    return true;
}

bool GlyphAtlas::Place(int w, int h, int& page, int& x, int& y) {
    // Blocks start at Padding, so that margin has to fit besides the block itself.
    if (w + Padding > pageSize || h + Padding > pageSize) return false;
    // An existing shelf not much taller than the glyph, so that short glyphs do not waste the
    // room of tall ones.
    for (size_t p = 0; p < shelves.size(); p++) {
        for (Shelf& s : shelves[p]) {
            // For h = 20, shelves from 20 to 32 pixels high are accepted.
            if (s.height >= h && s.height <= h + h / 2 + 2 && s.x + w <= pageSize) {
                page = static_cast<int>(p);
                x = s.x;
                y = s.y;
                s.x += w;
                return true;
            }
        }
        // Shelves are only appended downwards, so the last one marks where free space begins.
        int bottom = shelves[p].empty() ? Padding : shelves[p].back().y + shelves[p].back().height;
        if (bottom + h <= pageSize) {
            shelves[p].push_back({bottom, h, Padding + w});
            page = static_cast<int>(p);
            x = Padding;
            y = bottom;
            return true;
        }
    }
    if (static_cast<int>(pages.size()) >= maxPages) return false;
    GlyphAtlasPage fresh;
    fresh.size = pageSize;
    fresh.pixels = PagePixels(static_cast<size_t>(pageSize) * static_cast<size_t>(pageSize));
    pages.push_back(std::move(fresh));
    // A block 11 wide and 13 high opens shelf {1, 13, 12}: the glyph covers columns 1 to 10,
    // column 11 stays empty and the next block starts at 12.
    shelves.push_back({Shelf{Padding, h, Padding + w}});
    page = static_cast<int>(pages.size()) - 1;
    x = Padding;
    y = Padding;
    return true;
}

void GlyphAtlas::Write(const Bitmap& bitmap, int page, int x, int y) {
    GlyphAtlasPage& p = pages[static_cast<size_t>(page)];
    for (int row = 0; row < bitmap.height; row++)
        std::copy_n(bitmap.pixels.begin() + static_cast<ptrdiff_t>(row) * bitmap.width, bitmap.width,
                    p.pixels.data() + static_cast<ptrdiff_t>(y + row) * pageSize + x);
    // An empty rectangle is replaced, not grown; otherwise its zeros would stretch the next upload
    // to the page's corner.
    bool wasClean = p.dirtyX0 >= p.dirtyX1;
    p.dirtyX0 = wasClean ? x : std::min(p.dirtyX0, x);
    p.dirtyY0 = wasClean ? y : std::min(p.dirtyY0, y);
    p.dirtyX1 = wasClean ? x + bitmap.width : std::max(p.dirtyX1, x + bitmap.width);
    p.dirtyY1 = wasClean ? y + bitmap.height : std::max(p.dirtyY1, y + bitmap.height);
    p.version++;
}

}  // namespace Engine
