// TextShaper: UTF-8 decoding, script runs, face segments, HarfBuzz shaping, line breaking
// and alignment.
//   - Code points: decoding (bad bytes become U+FFFD), scripts, character classes
//   - Runs by script
//   - Bidirectional levels (FriBidi)
//   - Segments by face and level, shaping
//   - Lines: break opportunities, greedy wrapping, visual order, vertical and horizontal placement
#include "engine/ui/TextShaper.h"

#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {

// ---- code points -------------------------------------------------------------------------

struct CodePoint {
    // The decoded character, or U+FFFD where the bytes were not valid UTF-8.
    char32_t cp = 0;
    size_t begin = 0;  // byte offsets
    size_t end = 0;
};

constexpr char32_t Replacement = 0xFFFD;

// Walks the bytes once and appends one entry per character with its byte range, so the ranges
// follow each other without gaps and cover the whole input. A bad byte becomes a one-byte entry
// and decoding resumes at the next byte: a lone 0xC3 followed by 'A' gives U+FFFD for byte 0 and
// 'A' for byte 1.
std::vector<CodePoint> Decode(std::string_view s) {
    std::vector<CodePoint> out;
    // No character takes less than one byte, so the byte count is an upper bound and the vector
    // never grows in the loop.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
        unsigned char b = byte(i);
        // The lead byte's high bits give the length: 110 starts two bytes, 1110 three, 11110 four.
        // Anything else, such as a continuation byte with no lead before it, gets 0 and ends up in
        // the last branch.
        size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t cp = Replacement;
        if (length == 1) {
            cp = b;
        } else if (length > 1 && i + length <= s.size()) {
            // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
            // four. For C3 A9 that is 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
            char32_t v = b & (0x7F >> length);
            bool ok = true;
            for (size_t k = 1; k < length && ok; k++) {
                ok = (byte(i + k) & 0xC0) == 0x80;
                v = (v << 6) | (byte(i + k) & 0x3F);
            }
            // Indexed by length, so the first two entries are only padding. C0 80 decodes to 0,
            // which is below 0x80, so both of its bytes become U+FFFD one after the other.
            static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            // Overlong forms, surrogates and values past Unicode are refused like stray bytes.
            if (ok && v >= Smallest[length] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                cp = v;
            else
                length = 1;
        } else {
            length = 1;
        }
        out.push_back({cp, i, i + length});
        i += length;
    }
    return out;
}

hb_script_t RawScript(char32_t cp) {
    return hb_unicode_script(hb_unicode_funcs_get_default(), static_cast<hb_codepoint_t>(cp));
}

// Scripts that never start a run of their own; HB_SCRIPT_INVALID also marks "not yet known".
bool Neutral(hb_script_t s) {
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN ||
           s == HB_SCRIPT_INVALID;
}

// The script a run is keyed by: kana and Bopomofo share Han's run.
hb_script_t RunScript(char32_t cp) {
    hb_script_t s = RawScript(cp);
    if (s == HB_SCRIPT_HIRAGANA || s == HB_SCRIPT_KATAKANA || s == HB_SCRIPT_BOPOMOFO) return HB_SCRIPT_HAN;
    return s;
}

TextScript ScriptOfTag(hb_script_t s) {
    switch (s) {
        case HB_SCRIPT_LATIN:
            return TextScript::Latin;
        case HB_SCRIPT_CYRILLIC:
            return TextScript::Cyrillic;
        case HB_SCRIPT_GREEK:
            return TextScript::Greek;
        case HB_SCRIPT_DEVANAGARI:
            return TextScript::Devanagari;
        case HB_SCRIPT_THAI:
            return TextScript::Thai;
        case HB_SCRIPT_HAN:
        case HB_SCRIPT_HIRAGANA:
        case HB_SCRIPT_KATAKANA:
        case HB_SCRIPT_BOPOMOFO:
            return TextScript::Han;
        case HB_SCRIPT_HANGUL:
            return TextScript::Hangul;
        case HB_SCRIPT_ARABIC:
            return TextScript::Arabic;
        default:
            return Neutral(s) ? TextScript::Common : TextScript::Other;
    }
}

bool IsMark(char32_t cp) {
    auto c = hb_unicode_general_category(hb_unicode_funcs_get_default(), static_cast<hb_codepoint_t>(cp));
    return c == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           c == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK || c == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// Characters that belong to the one before them: marks, joiners, variation selectors and
// invisible format characters, which must be shaped with their base's face.
bool StaysWithBase(char32_t cp) {
    // The first range includes U+200B, the zero-width space. It keeps its neighbour's face like
    // the joiners do, but BreakOpportunities has to make an exception for it.
    return IsMark(cp) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

// Spaces a line may break after (not the no-break ones).
bool IsBreakSpace(char32_t cp) {
    // The hole at U+2007 is deliberate: the figure space does not break, like U+00A0 and U+202F,
    // which are absent too. Shape uses the same test for trailing spaces, so a no-break space at a
    // line's end still counts towards its width.
    return cp == 0x20 || cp == 0x3000 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x2006) ||
           (cp >= 0x2008 && cp <= 0x200A) || cp == 0x205F;
}

// Takes in CJK punctuation and full-width forms as well, so that a line may break beside them;
// NoLineStart and NoLineEnd then rule out the wrong side. U+30FC is named separately because its
// script is Common. Hangul is not included, so two Hangul syllables get no break between them.
bool IsIdeographic(char32_t cp) {
    hb_script_t s = RawScript(cp);
    return s == HB_SCRIPT_HAN || s == HB_SCRIPT_HIRAGANA || s == HB_SCRIPT_KATAKANA ||
           (cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF00 && cp <= 0xFFEF) || cp == 0x30FC;
}

// Characters a line may not start with (closing punctuation, small kana, the long-vowel
// mark) or end with (opening punctuation).
bool NoLineStart(char32_t cp) {
    // Consulted only for breaks beside ideographs. The ASCII marks matter where Latin punctuation
    // directly follows an ideograph; after a space, a line may still start with one, because that
    // case is decided earlier.
    static constexpr std::u32string_view set =
        U"、。，．・：；？！ー）」』】〉》〕］｝〟ゝゞヽヾぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ!),"
        U".:;?]}%";
    return set.find(cp) != std::u32string_view::npos;
}

bool NoLineEnd(char32_t cp) {
    static constexpr std::u32string_view set = U"（「『【〈《〔［｛〝([{";
    return set.find(cp) != std::u32string_view::npos;
}

// Serves the hyphen rule in BreakOpportunities: a hyphen counts as part of a word only with one of
// these on both sides.
bool IsLetterOrDigit(char32_t cp) {
    auto c = hb_unicode_general_category(hb_unicode_funcs_get_default(), static_cast<hb_codepoint_t>(cp));
    switch (c) {
        case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER:
            return true;
        default:
            return false;
    }
}

// ---- runs --------------------------------------------------------------------------------

std::vector<TextRun> Runs(const std::vector<CodePoint>& cps, size_t from, size_t to) {
    // Extends the last run while the script stays the same or the character is neutral, and opens
    // a new run at a change. "Hi, мир" gives a Latin run over bytes 0 to 4, comma and space
    // included, and a Cyrillic run over bytes 4 to 10. Segments relies on the runs being in text
    // order without gaps.
    std::vector<TextRun> runs;
    hb_script_t current = HB_SCRIPT_INVALID;
    for (size_t i = from; i < to; i++) {
        hb_script_t s = RunScript(cps[i].cp);
        if (runs.empty()) {
            runs.push_back({cps[i].begin, cps[i].end, TextScript::Common, 0});
            current = Neutral(s) ? HB_SCRIPT_INVALID : s;
        } else if (Neutral(s) || s == current) {
            runs.back().end = cps[i].end;
        } else if (current == HB_SCRIPT_INVALID) {
            // Neutral characters opening the text take the first real script.
            runs.back().end = cps[i].end;
            current = s;
        } else {
            runs.back().scriptTag = current;
            runs.push_back({cps[i].begin, cps[i].end, TextScript::Common, 0});
            current = s;
        }
        // Written on each pass, because a run opened by neutral characters learns its script only
        // later.
        runs.back().scriptTag = current;
    }
    for (TextRun& r : runs) {
        // Text without any real script, such as "123", is still undecided here. Common gives
        // HarfBuzz a proper tag for it.
        if (r.scriptTag == HB_SCRIPT_INVALID) r.scriptTag = HB_SCRIPT_COMMON;
        r.script = ScriptOfTag(static_cast<hb_script_t>(r.scriptTag));
    }
    return runs;
}

// ---- bidirectional levels ----------------------------------------------------------------

// The embedding level of every code point of a paragraph (even: left to right, odd: right to
// left) and the paragraph's own level. The first letter with a direction sets the paragraph's;
// a paragraph of digits and punctuation only takes the language's.
struct BidiLevels {
    std::vector<FriBidiLevel> levels;  // indexed from the paragraph's first code point
    FriBidiLevel paragraph = 0;
};

BidiLevels Levels(const std::vector<CodePoint>& cps, size_t from, size_t to, bool rightToLeftLanguage) {
    BidiLevels out;
    const size_t n = to - from;
    out.paragraph = rightToLeftLanguage ? 1 : 0;
    out.levels.assign(n, out.paragraph);
    if (n == 0) return out;
    std::vector<FriBidiChar> text(n);
    for (size_t i = 0; i < n; i++) {
        char32_t cp = cps[from + i].cp;
        // Tabs and other controls are drawn as spaces, so they order as spaces too.
        text[i] = cp < 0x20 ? 0x20 : static_cast<FriBidiChar>(cp);
    }
    const auto length = static_cast<FriBidiStrIndex>(n);
    std::vector<FriBidiCharType> types(n);
    fribidi_get_bidi_types(text.data(), length, types.data());
    // Text without a right-to-left or Arabic character in a left-to-right language is all level
    // 0: most of what the game shows, spared the level resolution.
    if (!rightToLeftLanguage && std::none_of(types.begin(), types.end(), [](FriBidiCharType t) {
            return FRIBIDI_IS_RTL(t) || FRIBIDI_IS_ARABIC(t);
        }))
        return out;
    std::vector<FriBidiBracketType> brackets(n);
    fribidi_get_bracket_types(text.data(), length, types.data(), brackets.data());
    FriBidiParType base = rightToLeftLanguage ? FRIBIDI_PAR_WRTL : FRIBIDI_PAR_WLTR;
    std::vector<FriBidiLevel> levels(n);
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &base, levels.data()) == 0)
        return out;  // out of memory: one direction for the whole paragraph
    out.levels = std::move(levels);
    out.paragraph = FRIBIDI_IS_RTL(base) ? 1 : 0;
    return out;
}

// ---- segments and shaping ----------------------------------------------------------------

struct Segment {
    size_t begin = 0;  // code point indices
    size_t end = 0;
    int face = Fonts::BoxFace;
    hb_script_t script = HB_SCRIPT_COMMON;
    FriBidiLevel level = 0;
};

// Chooses a face for one character in order of preference: the font named by the settings, the
// face of the run's script, then any face that covers the character.
struct FacePicker {
    std::string language;
    int named = -1;

    int For(char32_t cp, int scriptFace) const {
        // Only an index above zero counts as a face, so the default of -1 and an index of 0 both
        // fall through to the script's face.
        if (named > 0 && Fonts::HasGlyph(named, cp)) return named;
        if (Fonts::HasGlyph(scriptFace, cp)) return scriptFace;
        int other = Fonts::FaceCovering(cp, language);
        // Nothing has it: the script's face shows its missing-glyph box.
        return other > 0 ? other : scriptFace;
    }
};

// Pieces of one script, one face and one direction, each shaped on its own.
std::vector<Segment> Segments(const std::vector<CodePoint>& cps, size_t from, size_t to,
                              const std::vector<TextRun>& runs, const BidiLevels& bidi,
                              const FacePicker& picker) {
    std::vector<Segment> segments;
    size_t i = from;
    for (const TextRun& run : runs) {
        int scriptFace = Fonts::FaceFor(run.script, picker.language);
        auto script = static_cast<hb_script_t>(run.scriptTag);
        int previous = -1;
        for (; i < to && cps[i].begin < run.end; i++) {
            int face =
                previous >= 0 && StaysWithBase(cps[i].cp) ? previous : picker.For(cps[i].cp, scriptFace);
            FriBidiLevel level = bidi.levels[i - from];
            if (previous == face && segments.back().level == level)
                segments.back().end = i + 1;
            else
                segments.push_back({i, i + 1, face, script, level});
            previous = face;
        }
    }
    return segments;
}

// Widths for text drawn without a real face: 0.3 em for spaces, including the no-break space, and
// 0.6 em for the rest. At 20 pixels that is 6 and 12.
float BoxAdvance(char32_t cp, float size) {
    return (IsBreakSpace(cp) || cp == 0xA0 ? 0.3f : 0.6f) * size;
}

// Appends the glyphs of one segment in the text's order, cluster by cluster (a right-to-left
// segment's clusters come back from HarfBuzz last first; the glyphs within a cluster keep the
// order they are drawn in, left to right). A glyph's x and y hold only its offset until its
// line is laid out; `levels` gets the segment's level once per glyph.
void ShapeSegment(const std::string& para, size_t paraBegin, const std::vector<CodePoint>& cps,
                  const Segment& seg, const std::string& language, float size, std::vector<ShapedGlyph>& out,
                  std::vector<FriBidiLevel>& levels) {
    hb_font_t* font = Fonts::HarfBuzzFont(seg.face);
    if (seg.face == Fonts::BoxFace || !font) {
        for (size_t i = seg.begin; i < seg.end; i++) {
            // One box per base character: marks and joiners add nothing to it.
            if (StaysWithBase(cps[i].cp)) continue;
            float advance = BoxAdvance(cps[i].cp, size);
            out.push_back({Fonts::BoxFace, static_cast<uint32_t>(cps[i].cp), 0, 0, advance,
                           static_cast<uint32_t>(cps[i].begin)});
            levels.push_back(seg.level);
        }
        return;
    }
    size_t byteBegin = cps[seg.begin].begin - paraBegin;
    size_t byteEnd = cps[seg.end - 1].end - paraBegin;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, para.data(), static_cast<int>(para.size()), static_cast<unsigned>(byteBegin),
                       static_cast<int>(byteEnd - byteBegin));
    const bool rtl = FRIBIDI_LEVEL_IS_RTL(seg.level);
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, seg.script);
    if (!language.empty()) hb_buffer_set_language(buffer, hb_language_from_string(language.c_str(), -1));
    unsigned flags = HB_BUFFER_FLAG_DEFAULT;
    if (byteBegin == 0) flags |= HB_BUFFER_FLAG_BOT;
    if (byteEnd == para.size()) flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(buffer, static_cast<hb_buffer_flags_t>(flags));
    hb_shape(font, buffer, nullptr, 0);

    unsigned count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    float scale = size / Fonts::Metrics(seg.face).unitsPerEm;
    auto emit = [&](unsigned g) {
        ShapedGlyph sg;
        sg.face = seg.face;
        sg.glyph = infos[g].codepoint;
        sg.x = static_cast<float>(positions[g].x_offset) * scale;
        sg.y = static_cast<float>(positions[g].y_offset) * scale;
        sg.advance = static_cast<float>(positions[g].x_advance) * scale;
        sg.cluster = static_cast<uint32_t>(paraBegin + infos[g].cluster);
        out.push_back(sg);
        levels.push_back(seg.level);
    };
    if (!rtl) {
        for (unsigned g = 0; g < count; g++) emit(g);
    } else {
        for (unsigned end = count; end > 0;) {
            unsigned begin = end - 1;
            while (begin > 0 && infos[begin - 1].cluster == infos[end - 1].cluster) begin--;
            for (unsigned g = begin; g < end; g++) emit(g);
            end = begin;
        }
    }
    hb_buffer_destroy(buffer);
}

// ---- lines -------------------------------------------------------------------------------

struct Cluster {
    size_t firstGlyph = 0;
    size_t glyphCount = 0;
    size_t textBegin = 0;
    size_t textEnd = 0;
    float pen = 0;  // the pen where the cluster starts, in the text's order
    float advance = 0;
    FriBidiLevel level = 0;
    bool space = false;
    bool holdsNext = false;  // a Thai or Lao vowel written before its consonant
};

// A half-open range of clusters. Equal ends mean an empty line, which is what a blank paragraph
// gives.
struct LineSpan {
    size_t firstCluster = 0;
    size_t endCluster = 0;
};

// Break opportunities, as a flag per byte of the paragraph: may a line start here?
std::vector<bool> BreakOpportunities(const std::vector<CodePoint>& cps, size_t from, size_t to,
                                     size_t paraBegin, size_t paraLength) {
    // Only the first byte of a code point can be flagged; the other bytes stay false. The
    // paragraph's first code point is skipped, since a line starts there anyway. The tests below
    // run in order of priority, and the first that matches decides.
    std::vector<bool> can(paraLength + 1, false);
    for (size_t i = from + 1; i < to; i++) {
        char32_t prev = cps[i - 1].cp, cur = cps[i].cp;
        bool yes = false;
        // A space never starts a line, so in "a  b" the only break is before 'b' and both spaces
        // stay on the line they end. Attached characters are refused too, or a mark would be torn
        // from its base.
        if (IsBreakSpace(cur) || (StaysWithBase(cur) && cur != 0x200B)) {
            yes = false;
        } else if (IsBreakSpace(prev) || prev == 0x200B) {
            yes = true;
        } else if ((prev == '-' || prev == 0x2010) && i >= from + 2 && IsLetterOrDigit(cps[i - 2].cp) &&
                   IsLetterOrDigit(cur)) {
            // The hyphen must stand inside a word: "well-known" may wrap before the 'k', while
            // "-5" gets no break after its sign because no letter or digit precedes it.
            yes = true;
        } else if ((IsIdeographic(prev) || IsIdeographic(cur)) && !NoLineStart(cur) && !NoLineEnd(prev)) {
            // In "漢、字" the break before "、" is refused by NoLineStart, and the one before "字" is
            // allowed.
            yes = true;
        }
        can[cps[i].begin - paraBegin] = yes;
    }
    return can;
}

// Fills a line until a cluster does not fit, then cuts at the last opportunity. With clusters 10
// wide and a wrap width of 35, "ab cd" reaches 40 at 'c', where a break is allowed, so the lines
// are clusters 0 to 3 and 3 to 5. A wrap width of 0 or less gives one line.
std::vector<LineSpan> BreakLines(const std::vector<Cluster>& clusters, const std::vector<bool>& can,
                                 size_t paraBegin, float wrapWidth) {
    std::vector<LineSpan> lines;
    size_t start = 0, i = 0, lastBreak = 0;
    float width = 0;
    const float slack = 0.01f;  // rounding in the advances must not wrap a word that fits exactly
    while (i < clusters.size()) {
        const Cluster& c = clusters[i];
        // Only a cluster's first byte is looked up, so an opportunity that falls inside a ligature
        // is passed over.
        if (i > start && can[c.textBegin - paraBegin]) lastBreak = i;
        // Spaces may hang over the edge, since trailing ones do not count in the width. Requiring
        // i > start gives every line at least one cluster, however narrow the box, and so
        // guarantees that the loop ends.
        if (wrapWidth > 0 && !c.space && i > start && width + c.advance > wrapWidth + slack) {
            // When lastBreak has not moved past the start, the line is one unbroken word and is
            // cut just before the cluster that does not fit.
            size_t end = lastBreak > start ? lastBreak : i;
            // A vowel written before its consonant never ends a line without it.
            while (lastBreak <= start && end > start + 1 && clusters[end - 1].holdsNext) end--;
            lines.push_back({start, end});
            // The scan goes back to the cut, so clusters between it and the overflow are measured
            // again as part of the new line.
            start = i = lastBreak = end;
            width = 0;
            continue;
        }
        width += c.advance;
        i++;
    }
    // Added without a test for emptiness: a paragraph with no clusters still yields one empty
    // line, which keeps blank lines in the text and gives Shape at least one line to place.
    lines.push_back({start, clusters.size()});
    return lines;
}

// Keeps the gap beside its line until the baselines are laid out, because TextLine has no field
// for it.
struct PlacedLine {
    TextLine line;
    float lineGap = 0;
};

float Snap(float v) {
    return std::round(v);
}

// One paragraph: the code points [from, to) of the text, the bytes [begin, end) they cover,
// and those bytes with control characters (tabs) turned into spaces, which have no glyphs
// worth drawing; every byte offset stays where it was.
struct Paragraph {
    size_t from = 0, to = 0;
    size_t begin = 0, end = 0;
    std::string text;
};

Paragraph ParagraphAt(std::string_view utf8, const std::vector<CodePoint>& cps, size_t start, size_t end) {
    Paragraph p;
    p.from = start;
    p.to = end;
    if (p.to > start && cps[p.to - 1].cp == '\r') p.to--;
    p.begin = start < cps.size() ? cps[start].begin : utf8.size();
    p.end = p.to > start ? cps[p.to - 1].end : p.begin;
    p.text = std::string(utf8.substr(p.begin, p.end - p.begin));
    for (char& ch : p.text)
        if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
    return p;
}

// The glyphs of one paragraph grouped by the text they came from, pens running on from 0.
std::vector<Cluster> Clusters(std::string_view utf8, const Paragraph& para,
                              const std::vector<ShapedGlyph>& glyphs,
                              const std::vector<FriBidiLevel>& levels) {
    std::vector<Cluster> clusters;
    for (size_t g = 0; g < glyphs.size(); g++) {
        if (clusters.empty() || glyphs[g].cluster != clusters.back().textBegin) {
            Cluster c;
            c.firstGlyph = g;
            c.textBegin = glyphs[g].cluster;
            c.level = levels[g];
            c.pen = clusters.empty() ? 0.0f : clusters.back().pen + clusters.back().advance;
            clusters.push_back(c);
        }
        clusters.back().glyphCount++;
        clusters.back().advance += glyphs[g].advance;
    }
    // A cluster's text runs to where the next one starts.
    for (size_t c = 0; c < clusters.size(); c++) {
        clusters[c].textEnd = c + 1 < clusters.size() ? clusters[c + 1].textBegin : para.end;
        std::string_view text =
            utf8.substr(clusters[c].textBegin, clusters[c].textEnd - clusters[c].textBegin);
        std::vector<CodePoint> inner = Decode(text);
        clusters[c].space = !inner.empty() && std::all_of(inner.begin(), inner.end(), [](const CodePoint& p) {
            return IsBreakSpace(p.cp) || p.cp < 0x20;
        });
        clusters[c].holdsNext = !inner.empty() && ((inner[0].cp >= 0x0E40 && inner[0].cp <= 0x0E44) ||
                                                   (inner[0].cp >= 0x0EC0 && inner[0].cp <= 0x0EC4));
    }
    return clusters;
}

// The clusters of a line in the order they are drawn, left to right: spaces ending the line take
// the paragraph's level, then from the highest level down to the lowest odd one, every stretch
// at that level or above is reversed.
std::vector<size_t> VisualOrder(const LineSpan& span, const std::vector<Cluster>& clusters,
                                FriBidiLevel paragraph) {
    std::vector<size_t> order;
    std::vector<FriBidiLevel> level;
    for (size_t c = span.firstCluster; c < span.endCluster; c++) {
        order.push_back(c);
        level.push_back(clusters[c].level);
    }
    for (size_t k = level.size(); k > 0 && clusters[order[k - 1]].space; k--) level[k - 1] = paragraph;
    if (level.empty()) return order;
    FriBidiLevel highest = *std::max_element(level.begin(), level.end());
    FriBidiLevel lowest = *std::min_element(level.begin(), level.end());
    FriBidiLevel lowestOdd = static_cast<FriBidiLevel>(lowest % 2 ? lowest : lowest + 1);
    for (FriBidiLevel l = highest; l >= lowestOdd; l--) {
        for (size_t k = 0; k < level.size();) {
            if (level[k] < l) {
                k++;
                continue;
            }
            size_t end = k;
            while (end < level.size() && level[end] >= l) end++;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(k),
                         order.begin() + static_cast<std::ptrdiff_t>(end));
            std::reverse(level.begin() + static_cast<std::ptrdiff_t>(k),
                         level.begin() + static_cast<std::ptrdiff_t>(end));
            k = end;
        }
    }
    return order;
}

// One line of a paragraph: its glyphs appended to `out` in visual order with the line's ink
// starting at x = 0, its width without trailing spaces, and its height from the faces it uses
// (`plainFace` when none).
PlacedLine LayOutLine(const LineSpan& span, const std::vector<Cluster>& clusters,
                      const std::vector<ShapedGlyph>& glyphs, size_t paraBegin, FriBidiLevel paragraph,
                      int plainFace, float size, std::vector<ShapedGlyph>& out) {
    PlacedLine pl;
    TextLine& line = pl.line;
    line.rightToLeft = FRIBIDI_LEVEL_IS_RTL(paragraph);
    line.firstGlyph = out.size();
    line.textBegin = span.firstCluster < clusters.size() ? clusters[span.firstCluster].textBegin : paraBegin;
    line.textEnd =
        span.endCluster > span.firstCluster ? clusters[span.endCluster - 1].textEnd : line.textBegin;
    float startPen = span.firstCluster < clusters.size() ? clusters[span.firstCluster].pen : 0.0f;
    size_t lastInk = span.firstCluster;
    for (size_t c = span.firstCluster; c < span.endCluster; c++)
        if (!clusters[c].space) lastInk = c + 1;
    line.width = lastInk > span.firstCluster
                     ? clusters[lastInk - 1].pen + clusters[lastInk - 1].advance - startPen
                     : 0.0f;
    // Spaces ending a right-to-left line are drawn at its left, before its ink.
    float pen = 0;
    if (line.rightToLeft)
        for (size_t c = lastInk; c < span.endCluster; c++) pen -= clusters[c].advance;
    std::vector<int> faces;
    for (size_t c : VisualOrder(span, clusters, paragraph)) {
        for (size_t g = 0; g < clusters[c].glyphCount; g++) {
            ShapedGlyph sg = glyphs[clusters[c].firstGlyph + g];
            sg.x += pen;
            pen += sg.advance;
            out.push_back(sg);
            if (std::find(faces.begin(), faces.end(), sg.face) == faces.end()) faces.push_back(sg.face);
        }
    }
    line.glyphCount = out.size() - line.firstGlyph;
    if (faces.empty()) faces.push_back(plainFace);
    for (int f : faces) {
        FontMetrics m = Fonts::Metrics(f);
        float k = size / m.unitsPerEm;
        line.ascent = std::max(line.ascent, m.ascender * k);
        line.descent = std::max(line.descent, m.descender * k);
        pl.lineGap = std::max(pl.lineGap, m.lineGap * k);
    }
    return pl;
}

// Where the block's top goes in the box, y up, for a block `height` high.
float BlockTop(TextAlignment alignment, Vec2 box, float height) {
    switch (alignment) {
        case TextAlignment::UpperLeft:
        case TextAlignment::UpperCenter:
        case TextAlignment::UpperRight:
            return box.y;
        case TextAlignment::MiddleLeft:
        case TextAlignment::MiddleCenter:
        case TextAlignment::MiddleRight:
            return (box.y + height) * 0.5f;
        case TextAlignment::LowerLeft:
        case TextAlignment::LowerCenter:
        case TextAlignment::LowerRight:
            return height;
    }
    return 0;
}

// Where a line `width` wide starts in the box. Left alignment means the side a line starts
// from, so a right-to-left line goes to the right.
float LineStart(TextAlignment alignment, Vec2 box, float width, bool rightToLeft) {
    if (rightToLeft) {
        if (alignment == TextAlignment::UpperLeft) alignment = TextAlignment::UpperRight;
        if (alignment == TextAlignment::MiddleLeft) alignment = TextAlignment::MiddleRight;
        if (alignment == TextAlignment::LowerLeft) alignment = TextAlignment::LowerRight;
    }
    switch (alignment) {
        case TextAlignment::UpperLeft:
        case TextAlignment::MiddleLeft:
        case TextAlignment::LowerLeft:
            return 0;
        case TextAlignment::UpperCenter:
        case TextAlignment::MiddleCenter:
        case TextAlignment::LowerCenter:
            return (box.x - width) * 0.5f;
        case TextAlignment::UpperRight:
        case TextAlignment::MiddleRight:
        case TextAlignment::LowerRight:
            return box.x - width;
    }
    return 0;
}

// Vertical placement (the block's top, then baseline to baseline) and each line's alignment:
// moves the lines' glyphs into place and fills in the lines and the block's size.
void PlaceLines(const std::vector<PlacedLine>& placed, const TextSettings& settings, ShapedText& result) {
    float spacing = settings.lineSpacing > 0 ? settings.lineSpacing : 1.0f;
    float height = placed.front().line.ascent + placed.back().line.descent;
    for (size_t i = 0; i + 1 < placed.size(); i++)
        height += (placed[i].line.descent + placed[i].lineGap + placed[i + 1].line.ascent) * spacing;
    float baseline = BlockTop(settings.alignment, settings.box, height) - placed.front().line.ascent;
    float widest = 0;
    for (size_t i = 0; i < placed.size(); i++) {
        TextLine line = placed[i].line;
        if (i > 0) baseline -= (placed[i - 1].line.descent + placed[i - 1].lineGap + line.ascent) * spacing;
        line.baseline = Snap(baseline);
        float x = Snap(LineStart(settings.alignment, settings.box, line.width, line.rightToLeft));
        for (size_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; g++) {
            result.glyphs[g].x += x;
            result.glyphs[g].y += line.baseline;
        }
        widest = std::max(widest, line.width);
        result.lines.push_back(line);
    }
    result.size = {widest, height};
}

}  // namespace

// ---- public ------------------------------------------------------------------------------

TextScript TextShaper::ScriptOf(char32_t cp) {
    return ScriptOfTag(RawScript(cp));
}

bool TextShaper::RightToLeft(std::string_view language) {
    std::string_view base = language.substr(0, language.find_first_of("_-"));
    return base == "ar" || base == "fa" || base == "he" || base == "ur";
}

std::vector<TextRun> TextShaper::SplitRuns(std::string_view utf8) {
    std::vector<CodePoint> cps = Decode(utf8);
    return Runs(cps, 0, cps.size());
}

ShapedText TextShaper::Shape(std::string_view utf8, const TextSettings& settings) {
    ShapedText result;
    float size = std::max(0.0f, settings.fontSize);
    result.fontSize = size;
    if (utf8.empty() || size <= 0) return result;

    FacePicker picker;
    picker.language = settings.language.empty() ? Fonts::Language() : settings.language;
    if (!settings.font.empty()) picker.named = Fonts::FaceNamed(settings.font);
    int plainFace = picker.named > 0 ? picker.named : Fonts::FaceFor(TextScript::Latin, picker.language);
    float wrapWidth = settings.wrap ? settings.box.x : 0.0f;
    const bool rightToLeftLanguage = RightToLeft(picker.language);

    std::vector<CodePoint> cps = Decode(utf8);
    std::vector<PlacedLine> placed;
    for (size_t start = 0; start <= cps.size();) {  // code point index
        size_t end = start;
        while (end < cps.size() && cps[end].cp != '\n') end++;
        Paragraph para = ParagraphAt(utf8, cps, start, end);

        std::vector<TextRun> runs = Runs(cps, para.from, para.to);
        BidiLevels bidi = Levels(cps, para.from, para.to, rightToLeftLanguage);
        std::vector<ShapedGlyph> glyphs;
        std::vector<FriBidiLevel> levels;
        for (const Segment& seg : Segments(cps, para.from, para.to, runs, bidi, picker))
            ShapeSegment(para.text, para.begin, cps, seg, picker.language, size, glyphs, levels);
        std::vector<Cluster> clusters = Clusters(utf8, para, glyphs, levels);

        std::vector<bool> can = BreakOpportunities(cps, para.from, para.to, para.begin, para.text.size());
        for (const LineSpan& span : BreakLines(clusters, can, para.begin, wrapWidth))
            placed.push_back(LayOutLine(span, clusters, glyphs, para.begin, bidi.paragraph, plainFace, size,
                                        result.glyphs));
        start = end + 1;
    }
    PlaceLines(placed, settings, result);
    return result;
}

// Gives one entry per line so that indices match shaped.lines; a range outside `utf8` yields an
// empty string in its place.
std::vector<std::string> TextShaper::LineTexts(std::string_view utf8, const ShapedText& shaped) {
    std::vector<std::string> out;
    for (const TextLine& line : shaped.lines)
        if (line.textBegin <= line.textEnd && line.textEnd <= utf8.size())
            out.emplace_back(utf8.substr(line.textBegin, line.textEnd - line.textBegin));
        else
            out.emplace_back();
    return out;
}

bool TextShaper::Fits(const ShapedText& shaped, Vec2 box) {
    return shaped.size.x <= box.x + 0.5f && shaped.size.y <= box.y + 0.5f;
}

ShapedText TextShaper::ShapeToFit(std::string_view utf8, const TextSettings& settings, float floorSize) {
    // Written as negated comparisons so that a NaN size or box also skips the fitting.
    if (!(settings.box.x > 0 && settings.box.y > 0) || !(settings.fontSize > 0)) return Shape(utf8, settings);
    floorSize = std::clamp(floorSize, 1.0f, settings.fontSize);
    TextSettings s = settings;
    // Whole pixel sizes, a tenth smaller each step: few shapings, and glyphs the atlas can share.
    std::vector<float> sizes{settings.fontSize};
    // Each step rounds down to a smaller whole number, so the loop ends. From 24 with a floor of
    // 15 the sizes are 24, 21, 18, 16, and then 15, which is added below.
    for (float f = std::floor(settings.fontSize * 0.9f); f > floorSize; f = std::floor(f * 0.9f))
        sizes.push_back(f);
    if (sizes.back() != floorSize) sizes.push_back(floorSize);
    // One line per line the text has reads best; wrapping only when shrinking alone is not enough.
    s.wrap = false;
    for (float f : sizes) {
        s.fontSize = f;
        ShapedText t = Shape(utf8, s);
        if (Fits(t, s.box)) return t;
    }
    // With wrapping forbidden, the text is returned at the smallest size even though it overflows.
    if (!settings.wrap) {
        s.fontSize = floorSize;
        return Shape(utf8, s);
    }
    // Starts again from the largest size, because wrapped text may fit at a size where its
    // unwrapped lines were too wide.
    s.wrap = true;
    for (float f : sizes) {
        s.fontSize = f;
        ShapedText t = Shape(utf8, s);
        if (Fits(t, s.box)) return t;
    }
    s.fontSize = floorSize;
    return Shape(utf8, s);
}

}  // namespace Engine
