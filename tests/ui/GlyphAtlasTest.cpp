// The glyph atlas: caching by face, glyph and size, packing without overlap over several
// pages, ink where the glyph is, starting again when full, and the box face.
#include "engine/ui/GlyphAtlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/TextShaper.h"

using namespace Engine;

namespace {

// Resets the fonts on both sides of a test, because Fonts is shared static state and a face loaded
// by one test would otherwise reach the next.
class GlyphAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fonts::Reset();
        Log::Clear();
    }
    void TearDown() override {
        Fonts::Reset();
        Log::Clear();
    }

    // The glyphs of `text` in the default Latin face; skips when only boxes are available.
    static std::vector<ShapedGlyph> Glyphs(const std::string& text) {
        TextSettings s;
        s.language = "en";
        return TextShaper::Shape(text, s).glyphs;
    }
    // Latin text falls back to the box face when nothing better is found, so getting that face
    // back means no real font is available.
    static bool HaveLatinFont() { return Fonts::FaceFor(TextScript::Latin, "en") != Fonts::BoxFace; }

    // Counts the pixels with any coverage in a half-open rectangle: x1 and y1 are excluded, so a
    // glyph's x + width and y + height can be passed as they are.
    static int Ink(const GlyphAtlasPage& page, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += page.At(x, y) > 0;
        return n;
    }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the test running.
#define REQUIRE_LATIN_FONT() \
    if (!HaveLatinFont()) GTEST_SKIP() << "no Latin font is installed"

TEST_F(GlyphAtlasTest, ReusesCachedGlyphsAndKeepsSizesApart) {
    REQUIRE_LATIN_FONT();
    GlyphAtlas atlas(256);
    ShapedGlyph a = Glyphs("A")[0];
    AtlasGlyph first = atlas.Glyph(a.face, a.glyph, 32);
    ASSERT_TRUE(first.HasInk());
    // Both counters are taken after the first request, so any change seen below comes from the
    // second one.
    size_t rasterised = atlas.RasterisedCount();
    unsigned version = atlas.Pages()[0].version;

    AtlasGlyph again = atlas.Glyph(a.face, a.glyph, 32.3f);  // rounds to the same size
    EXPECT_EQ(atlas.RasterisedCount(), rasterised);
    EXPECT_EQ(atlas.CachedCount(), 1u);
    EXPECT_EQ(atlas.Pages()[0].version, version) << "a cached glyph writes nothing";
    EXPECT_EQ(again.x, first.x);
    EXPECT_EQ(again.y, first.y);
    EXPECT_EQ(again.page, first.page);

    // 48 is a different size from 32, so it needs its own cache entry and its own place in the
    // atlas.
    AtlasGlyph bigger = atlas.Glyph(a.face, a.glyph, 48);
    EXPECT_EQ(atlas.CachedCount(), 2u);
    EXPECT_GT(bigger.height, first.height);
    EXPECT_FALSE(bigger.x == first.x && bigger.y == first.y && bigger.page == first.page);
    EXPECT_EQ(bigger.pixelSize, 48);
}

TEST_F(GlyphAtlasTest, PacksManyGlyphsOverSeveralPagesWithoutOverlap) {
    REQUIRE_LATIN_FONT();
    // The pages are deliberately small to force a second one, while 16 of them leave room to keep
    // the whole set without starting again.
    GlyphAtlas atlas(128, 16);
    std::vector<ShapedGlyph> glyphs =
        Glyphs("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@#&%");
    std::vector<AtlasGlyph> placed;
    for (float size : {18.0f, 30.0f, 41.0f})
        for (const ShapedGlyph& g : glyphs) placed.push_back(atlas.Glyph(g.face, g.glyph, size));
    ASSERT_GT(atlas.Pages().size(), 1u) << "the glyphs should need more than one small page";
    // Equal counts mean that no request shared an entry and that the atlas did not restart midway,
    // which would have made the earlier positions stale. The 66 characters at three sizes give 198
    // entries when each shapes to one glyph.
    EXPECT_EQ(atlas.CachedCount(), placed.size());

    for (size_t i = 0; i < placed.size(); i++) {
        const AtlasGlyph& g = placed[i];
        ASSERT_TRUE(g.HasInk()) << i;
        const GlyphAtlasPage& page = atlas.Pages()[static_cast<size_t>(g.page)];
        // The padding must also fit between a glyph and the page border, on all four sides.
        ASSERT_GE(g.x, GlyphAtlas::Padding);
        ASSERT_GE(g.y, GlyphAtlas::Padding);
        ASSERT_LE(g.x + g.width + GlyphAtlas::Padding, page.size);
        ASSERT_LE(g.y + g.height + GlyphAtlas::Padding, page.size);
        // Texture coordinates are pixel positions divided by the page size: u0 is the left edge
        // and v1 the bottom edge.
        EXPECT_FLOAT_EQ(g.u0 * page.size, static_cast<float>(g.x));
        EXPECT_FLOAT_EQ(g.v1 * page.size, static_cast<float>(g.y + g.height));
        // The pixel ring around a glyph is empty: nothing overlaps it or bleeds into it.
        int ring = Ink(page, g.x - 1, g.y - 1, g.x + g.width + 1, g.y + g.height + 1) -
                   Ink(page, g.x, g.y, g.x + g.width, g.y + g.height);
        // The first count covers the glyph grown by one pixel on each side and the second the
        // glyph alone, so their difference is the ink in the border.
        EXPECT_EQ(ring, 0) << "glyph " << i;
        // Comparing only with earlier glyphs visits each pair once.
        for (size_t j = 0; j < i; j++) {
            const AtlasGlyph& o = placed[j];
            // Glyphs on different pages may share coordinates.
            if (o.page != g.page) continue;
            bool apart =
                g.x + g.width + GlyphAtlas::Padding <= o.x || o.x + o.width + GlyphAtlas::Padding <= g.x ||
                g.y + g.height + GlyphAtlas::Padding <= o.y || o.y + o.height + GlyphAtlas::Padding <= g.y;
            // Two glyphs are apart when a gap of at least the padding separates them along one
            // axis; the other axis may overlap.
            EXPECT_TRUE(apart) << "glyphs " << j << " and " << i << " overlap";
        }
    }
}

TEST_F(GlyphAtlasTest, InkLiesWhereTheGlyphIs) {
    REQUIRE_LATIN_FONT();
    GlyphAtlas atlas(256);
    ShapedGlyph l = Glyphs("L")[0];
    AtlasGlyph g = atlas.Glyph(l.face, l.glyph, 64);
    ASSERT_TRUE(g.HasInk());
    const GlyphAtlasPage& page = atlas.Pages()[static_cast<size_t>(g.page)];
    // An L: the stem up the left side, the foot along the bottom, nothing at the top right.
    int half = g.width / 2;
    EXPECT_GT(Ink(page, g.x, g.y, g.x + half, g.y + 3), 0) << "the top of the stem";
    EXPECT_EQ(Ink(page, g.x + half + 2, g.y, g.x + g.width, g.y + g.height / 2), 0) << "top right is empty";
    EXPECT_GT(Ink(page, g.x + half, g.y + g.height - 3, g.x + g.width, g.y + g.height), 0) << "the foot";
    // On the baseline, about as tall as a capital.
    EXPECT_NEAR(g.top, g.height, 2);
    // The bounds are 38.4 and 51.2, so a height from 39 to 51 pixels passes whichever Latin font
    // is installed.
    EXPECT_GT(g.height, 64 * 0.6);
    EXPECT_LT(g.height, 64 * 0.8);

    // Index 1 of "a b" is the space, a glyph that exists in the font but has nothing to draw.
    ShapedGlyph space = Glyphs("a b")[1];
    AtlasGlyph blank = atlas.Glyph(space.face, space.glyph, 64);
    EXPECT_FALSE(blank.HasInk());
}

TEST_F(GlyphAtlasTest, TheDirtyRectangleCoversNewGlyphsUntilUploaded) {
    REQUIRE_LATIN_FONT();
    GlyphAtlas atlas(256);
    std::vector<ShapedGlyph> glyphs = Glyphs("Wo");
    AtlasGlyph w = atlas.Glyph(glyphs[0].face, glyphs[0].glyph, 40);
    const GlyphAtlasPage& page = atlas.Pages()[0];
    // Inequalities here, since a page that was never uploaded may have more than the glyph marked
    // as dirty.
    EXPECT_LE(page.dirtyX0, w.x);
    EXPECT_LE(page.dirtyY0, w.y);
    EXPECT_GE(page.dirtyX1, w.x + w.width);
    EXPECT_GE(page.dirtyY1, w.y + w.height);
    atlas.MarkUploaded(0);
    // An empty dirty rectangle is one whose left edge is not below its right edge.
    EXPECT_GE(atlas.Pages()[0].dirtyX0, atlas.Pages()[0].dirtyX1);
    AtlasGlyph o = atlas.Glyph(glyphs[1].face, glyphs[1].glyph, 40);
    const GlyphAtlasPage& after = atlas.Pages()[0];
    // Starting from an empty rectangle, the dirty area is exactly the new glyph; anything larger
    // would mean that the upload did not clear the old area.
    EXPECT_EQ(after.dirtyX0, o.x);
    EXPECT_EQ(after.dirtyY0, o.y);
    EXPECT_EQ(after.dirtyX1, o.x + o.width);
    EXPECT_EQ(after.dirtyY1, o.y + o.height);
}

TEST_F(GlyphAtlasTest, AFullAtlasStartsAgainUnderANewGeneration) {
    REQUIRE_LATIN_FONT();
    // One page of 64 pixels cannot hold 26 letters at size 20, so the atlas has to drop what it
    // cached and reuse the page.
    GlyphAtlas atlas(64, 1);
    std::vector<ShapedGlyph> glyphs = Glyphs("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    unsigned generation = atlas.Generation();
    AtlasGlyph last;
    for (const ShapedGlyph& g : glyphs) last = atlas.Glyph(g.face, g.glyph, 20);
    // The generation is how a caller learns that the positions it kept are no longer valid.
    EXPECT_NE(atlas.Generation(), generation);
    EXPECT_EQ(atlas.Pages().size(), 1u);
    EXPECT_LT(atlas.CachedCount(), glyphs.size());
    // Only the last glyph is checked: earlier ones may have been wiped by a restart, but the
    // newest must be present.
    ASSERT_TRUE(last.HasInk());
    const GlyphAtlasPage& page = atlas.Pages()[0];
    EXPECT_GT(Ink(page, last.x, last.y, last.x + last.width, last.y + last.height), 0);
}

TEST_F(GlyphAtlasTest, DroppingTheFontsEmptiesTheAtlas) {
    REQUIRE_LATIN_FONT();
    GlyphAtlas atlas(256);
    ShapedGlyph a = Glyphs("A")[0];
    atlas.Glyph(a.face, a.glyph, 32);
    unsigned generation = atlas.Generation();
    Fonts::Reset();
    // Shaped again after the reset, so that the face and glyph come from the reloaded fonts.
    ShapedGlyph again = Glyphs("A")[0];
    atlas.Glyph(again.face, again.glyph, 32);
    EXPECT_NE(atlas.Generation(), generation);
    // One entry, not two: the entry made before the reset is gone.
    EXPECT_EQ(atlas.CachedCount(), 1u);
}

TEST_F(GlyphAtlasTest, SizesAreClampedToWhatAPageHolds) {
    REQUIRE_LATIN_FONT();
    GlyphAtlas atlas(256);
    ShapedGlyph m = Glyphs("M")[0];
    // Covers zero, a negative, a huge size and one just above the page. NaN is listed because
    // comparisons with it are false, so a clamp can let it through.
    for (float size : {0.0f, -5.0f, std::nanf(""), 1e9f, 300.0f}) {
        SCOPED_TRACE(size);
        AtlasGlyph g = atlas.Glyph(m.face, m.glyph, size);
        EXPECT_GE(g.pixelSize, 1);
        EXPECT_LE(g.pixelSize, 256 / 3);
        if (g.HasInk()) {
            EXPECT_LE(g.y + g.height, 256);
        }
    }
    // The limit is a third of the page in whole pixels: 256 / 3 is 85. The default atlas has pages
    // large enough for MaxPixelSize to be the limit instead.
    EXPECT_EQ(atlas.RasterSize(1e9f), 256 / 3);
    EXPECT_EQ(GlyphAtlas().RasterSize(1e9f), GlyphAtlas::MaxPixelSize);
}

TEST_F(GlyphAtlasTest, TheBoxFaceDrawsOutlinedBoxes) {
    GlyphAtlas atlas(256);
    // The box face needs no installed font, so this test does not skip. It takes the character
    // itself as the glyph, which is how the space below stays blank.
    AtlasGlyph box = atlas.Glyph(Fonts::BoxFace, 'A', 32);
    ASSERT_TRUE(box.HasInk());
    const GlyphAtlasPage& page = atlas.Pages()[0];
    EXPECT_EQ(page.At(box.x, box.y), 255);
    EXPECT_EQ(page.At(box.x + box.width - 1, box.y + box.height - 1), 255);
    EXPECT_EQ(page.At(box.x + box.width / 2, box.y + box.height / 2), 0) << "hollow";
    EXPECT_FALSE(atlas.Glyph(Fonts::BoxFace, ' ', 32).HasInk());
    EXPECT_FALSE(atlas.Glyph(12345, 7, 32).HasInk()) << "an unknown face draws nothing";
}

}  // namespace
