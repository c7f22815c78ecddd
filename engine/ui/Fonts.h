// Fonts: the typefaces interface text is drawn with, found through fontconfig and loaded
// with FreeType (rasterising) and HarfBuzz (shaping). Noto fonts each cover one script, so
// text is shaped run by run with the face that suits the run's script.
//
//   - Faces are small integer ids, stable until Reset(). Id 0 (BoxFace) is a built-in face
//     that draws every character as an empty box: what a machine without any usable font
//     gets, so that text still shows where it would be and nothing crashes.
//   - Families by script: Latin, Cyrillic, Greek and anything without a script of its own
//     use "Noto Sans"; Devanagari "Noto Sans Devanagari"; Thai "Noto Sans Thai"; Arabic "Noto
//     Sans Arabic UI" (the UI cut keeps its tall letters inside Latin line heights); Han, kana
//     and Hangul use the Noto Sans CJK collection, whose face is picked by the language
//     (ja: JP, ko: KR, zh_Hans: SC, zh_Hant: TC; any other language gets the collection's
//     first face, JP), never by the characters, because the same ideograph is drawn
//     differently in each region.
//   - A family that is not installed is logged once, and its script falls back to the face
//     fontconfig offers for that script's language, then to any face at all, then to the
//     box. Characters the chosen face lacks (Thai fonts have no digits) are looked up per
//     character through fontconfig by TextShaper.
//   - Main thread only, like the rest of the interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct FT_FaceRec_;
struct hb_font_t;

namespace Engine {

// Scripts as far as choosing a face goes. Han covers Hiragana, Katakana and Bopomofo too:
// Japanese mixes kana and kanji within a word and one CJK face draws them all.
enum class TextScript { Common, Latin, Cyrillic, Greek, Devanagari, Thai, Han, Hangul, Arabic, Other };

const char* TextScriptName(TextScript script);

// Vertical metrics in font units; descender is positive below the baseline.
struct FontMetrics {
    float unitsPerEm = 1000;
    float ascender = 800;
    float descender = 200;
    float lineGap = 0;
};

class Fonts {
public:
    static constexpr int BoxFace = 0;

    // ---- choosing faces ----
    // The face for text of `script` in `language` (a code as in languages.csv, "ja",
    // "zh_Hant"...). Never fails: the box face is the last resort.
    static int FaceFor(TextScript script, std::string_view language);
    // The face a fontconfig pattern names ("Noto Serif", "Noto Sans:bold"); -1 (logged
    // once) when nothing installed answers to its family.
    static int FaceNamed(std::string_view pattern);
    // An installed face that has a glyph for `cp`, preferring the language's fonts; -1 when
    // none has.
    static int FaceCovering(char32_t cp, std::string_view language);
    static bool HasGlyph(int face, char32_t cp);

    // ---- what a face is ----
    static bool IsValid(int face);
    static std::string Family(int face);
    static std::string Path(int face);
    static int IndexInFile(int face);
    static FontMetrics Metrics(int face);
    // Null for the box face and unknown ids. FreeType's size state is shared: set the size
    // right before each use.
    static FT_FaceRec_* FreeTypeFace(int face);
    // Scaled to font units (scale = units per em).
    static hb_font_t* HarfBuzzFont(int face);

    // ---- settings ----
    // The language interface text is shaped for, set by the game's localisation.
    static const std::string& Language();
    static void SetLanguage(std::string code);
    // The family wanted for a script, before any fallback.
    static std::string FamilyFor(TextScript script, std::string_view language);
    // Replaces the family of a script (for every language); empty restores the default.
    static void SetFamily(TextScript script, std::string family);
    // Off: fontconfig is not asked and no font file is opened, as on a machine with no
    // fonts; every text uses the box face.
    static void SetUseSystemFonts(bool on);

    // Drops every face, override and cached lookup (tests; a font change). Face ids from
    // before are invalid afterwards: Generation() changes so that caches keyed by face ids
    // can tell.
    static void Reset();
    static unsigned Generation();
};

}  // namespace Engine
