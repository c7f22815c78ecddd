// GlyphAtlas: glyphs rasterised by FreeType into 8-bit coverage pages, each glyph once per
// (face, glyph, pixel size). CPU only: the renderer uploads the pages as single-channel
// textures and draws glyph quads with the UV rectangles given here.
//
//   - Pages are square, row-major, row 0 first; v grows with the row, so a page uploaded
//     as-is puts v = 0 at row 0. Glyphs sit 1 pixel apart so that filtering never bleeds a
//     neighbour in; a glyph's UV rectangle covers exactly its pixels.
//   - A full page opens the next one. When maxPages are full the atlas starts again from
//     empty and its Generation() changes: anything holding UVs from before must ask again.
//     It does the same when Fonts drops its faces (Fonts::Generation()).
//   - Sizes are whole pixels from 1 to MaxPixelSize (larger text is drawn from the
//     largest raster, scaled); the renderer scales a glyph's quad by the asked size over
//     Glyph::pixelSize.
//   - The box face (Fonts::BoxFace) rasterises an outlined box; spaces have no ink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Engine {

// Coverage bytes that start at zero without being written. A block of a page's size comes
// from fresh zeroed pages of the system (see Memory::KeepBigBlocksApart), so only the rows
// glyphs land on are ever touched, and a page that is half full costs about half.
class PagePixels {
public:
    PagePixels() = default;
    explicit PagePixels(size_t count);
    uint8_t* data() { return bytes.get(); }
    const uint8_t* data() const { return bytes.get(); }
    uint8_t operator[](size_t i) const { return bytes[i]; }

private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], Free> bytes;
};

struct GlyphAtlasPage {
    int size = 0;
    PagePixels pixels;  // size * size coverage values
    // Changes whenever pixels change; with the dirty rectangle (pixels, x1/y1 exclusive,
    // empty when x0 >= x1) it lets the renderer upload only what is new.
    unsigned version = 0;
    int dirtyX0 = 0, dirtyY0 = 0, dirtyX1 = 0, dirtyY1 = 0;

    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(size) + x]; }
};

struct AtlasGlyph {
    int page = -1;                            // -1: no ink (a space, or a glyph that could not be drawn)
    int x = 0, y = 0, width = 0, height = 0;  // pixels in the page
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    // From the pen position on the baseline to the bitmap's left edge and top edge (y up).
    int left = 0;
    int top = 0;
    int pixelSize = 0;  // the size it was rasterised at

    bool HasInk() const { return page >= 0 && width > 0 && height > 0; }
};

class GlyphAtlas {
public:
    static constexpr int DefaultPageSize = 1024;
    static constexpr int DefaultMaxPages = 8;
    static constexpr int MaxPixelSize = 256;
    static constexpr int Padding = 1;

    explicit GlyphAtlas(int pageSize = DefaultPageSize, int maxPages = DefaultMaxPages);

    // The glyph, rasterised now if it is not cached. `pixelSize` is rounded and clamped.
    AtlasGlyph Glyph(int face, uint32_t glyph, float pixelSize);
    // The size a request for `pixelSize` is rasterised at.
    int RasterSize(float pixelSize) const;

    const std::vector<GlyphAtlasPage>& Pages() const { return pages; }
    // Clears the page's dirty rectangle once the renderer has uploaded it.
    void MarkUploaded(int page);
    int PageSize() const { return pageSize; }
    size_t CachedCount() const { return cache.size(); }
    // Glyphs rasterised since the atlas was made (not reset by starting again).
    size_t RasterisedCount() const { return rasterised; }
    unsigned Generation() const { return generation; }
    void Clear();

    // The atlas the interface draw list uses.
    static GlyphAtlas& Shared();

private:
    struct Key {
        int face;
        uint32_t glyph;
        int size;
        bool operator==(const Key& o) const { return face == o.face && glyph == o.glyph && size == o.size; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Shelf {
        int y = 0;
        int height = 0;
        int x = 0;
    };
    struct Bitmap {
        int width = 0, height = 0, left = 0, top = 0;
        std::vector<uint8_t> pixels;
    };

    bool Rasterise(int face, uint32_t glyph, int size, Bitmap& out);
    // A place for a w x h block (padding included); false when even a new page has none.
    bool Place(int w, int h, int& page, int& x, int& y);
    void Write(const Bitmap& bitmap, int page, int x, int y);

    int pageSize;
    int maxPages;
    std::vector<GlyphAtlasPage> pages;
    std::vector<std::vector<Shelf>> shelves;  // per page
    std::unordered_map<Key, AtlasGlyph, KeyHash> cache;
    size_t rasterised = 0;
    unsigned generation = 1;
    unsigned fontsGeneration = 0;
};

}  // namespace Engine
