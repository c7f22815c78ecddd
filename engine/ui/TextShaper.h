// TextShaper: turns a UTF-8 string into positioned glyphs — split into runs by script, each
// run shaped by HarfBuzz with the face Fonts picks for it, then broken into lines and
// aligned in a box.
//
//   - Runs: every code point has a Unicode script; Common ones (spaces, digits, punctuation)
//     and Inherited ones (combining marks) join the run before them, or the one after when
//     they open the text. Hiragana, Katakana and Han make one run (TextScript::Han).
//   - Within a run, a character the run's face has no glyph for goes to a face that has one
//     (Noto Sans Thai has no digits); combining marks and joiners stay with their base.
//   - Direction: FriBidi resolves each paragraph's embedding levels (the first letter with a
//     direction sets the paragraph's; without one, the language's: Arabic's is right to left).
//     Runs split where the level changes and HarfBuzz shapes each in its direction with the
//     run's script and the text's language, so Arabic letters join; each line is then put in
//     visual order (digits and Latin names inside Arabic read left to right where they stand).
//   - Left alignment is start alignment: a right-to-left line sits at the box's right.
//   - Lines: "\n" (or "\r\n") ends a line. With a wrap width, lines break at spaces, between
//     ideographs and kana (not before closing punctuation or small kana, not after opening
//     punctuation), after hyphens, and, for a word longer than the width (Thai has no
//     spaces), between clusters — never right after a Thai vowel that is written before
//     its consonant. Trailing spaces do not count towards a line's width.
//   - Coordinates are pixels, y up, relative to the box's bottom-left corner; a glyph's (x, y)
//     is its pen position on the baseline, offsets applied. Baselines and line starts fall
//     on whole pixels so that text stays crisp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/UIText.h"

namespace Engine {

struct TextRun {
    size_t begin = 0;  // byte offsets into the text
    size_t end = 0;
    TextScript script = TextScript::Common;
    // The run's ISO 15924 tag as HarfBuzz spells it ('Latn', 'Hani', ...), so that runs of a
    // script Fonts has no family for still shape by their own rules.
    uint32_t scriptTag = 0;
};

struct ShapedGlyph {
    int face = Fonts::BoxFace;
    uint32_t glyph = 0;  // glyph index in the face; for the box face, the code point
    float x = 0;
    float y = 0;
    float advance = 0;
    uint32_t cluster = 0;  // byte offset of the first character the glyph stands for
};

struct TextLine {
    size_t firstGlyph = 0;
    size_t glyphCount = 0;
    float width = 0;  // without trailing spaces
    float baseline = 0;
    float ascent = 0;
    float descent = 0;
    size_t textBegin = 0;  // bytes of the text this line shows
    size_t textEnd = 0;
    bool rightToLeft = false;  // its paragraph's direction; glyphs are in visual order either way
};

struct TextSettings {
    float fontSize = 32.0f;  // pixels per em
    // Empty: Fonts::Language().
    std::string language;
    // A fontconfig pattern tried first for every character it has a glyph for; empty: the
    // faces of each script.
    std::string font;
    TextAlignment alignment = TextAlignment::UpperLeft;
    // The box the text is aligned in; lines wrap to its width when wrap is on and the
    // width is positive.
    Vec2 box;
    bool wrap = true;
    // Multiplies the distance between baselines.
    float lineSpacing = 1.0f;
};

struct ShapedText {
    std::vector<ShapedGlyph> glyphs;
    std::vector<TextLine> lines;
    float fontSize = 0;
    // The lines' extent: widest line, and top of the first to bottom of the last.
    Vec2 size;
};

class TextShaper {
public:
    // The face-choosing script of one code point.
    static TextScript ScriptOf(char32_t cp);
    // Whether a language (a code as in languages.csv) is written right to left.
    static bool RightToLeft(std::string_view language);
    static std::vector<TextRun> SplitRuns(std::string_view utf8);
    static ShapedText Shape(std::string_view utf8, const TextSettings& settings);
    // Shapes at the largest size from settings.fontSize down to `floorSize` at which the text
    // fits settings.box: on its own lines first, then wrapped; at `floorSize`, wrapped, when
    // nothing fits. The result's fontSize is the size chosen. A box without area is not fitted.
    static ShapedText ShapeToFit(std::string_view utf8, const TextSettings& settings, float floorSize);
    // Whether a shaped text lies inside a box of `box` size (half a pixel of slack).
    static bool Fits(const ShapedText& shaped, Vec2 box);
    // The text each line of `shaped` shows (trailing spaces included), to check wrapping.
    static std::vector<std::string> LineTexts(std::string_view utf8, const ShapedText& shaped);
};

}  // namespace Engine
