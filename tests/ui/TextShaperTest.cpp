// Script runs, font choice per script and language, shaping of the shipped words in every
// language, line breaking and alignment, and the fallbacks when fonts are missing.
#include "engine/ui/TextShaper.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"

using namespace Engine;

namespace {

// Whether fontconfig lists a face of exactly this family; its index in its file through
// `index`. Asked directly, not through Fonts, so that a broken lookup fails instead of
// skipping.
bool Installed(const std::string& family, int* index = nullptr) {
    // FcFontList returns just the faces that match the pattern, whereas a best-match query would
    // offer a substitute, so an absent family gives an empty set and not a look-alike.
    FcInit();
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // The weight keeps the bold faces of the family out of the list, so the index read from the
    // first entry belongs to a regular face.
    FcPatternAddInteger(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_INDEX, FC_WEIGHT, nullptr);
    FcFontSet* set = FcFontList(nullptr, p, os);
    bool found = set && set->nfont > 0;
    // The count is checked before fonts[0] is touched. When the family is absent, the caller's
    // index keeps the value it came with; when the face carries no index, it becomes 0.
    if (found && index && FcPatternGetInteger(set->fonts[0], FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    // The set belongs to the caller of FcFontList, and the index has to be read out before the set
    // is destroyed.
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(p);
    return found;
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body; in a
// helper it would leave just the helper. The do/while makes it a single statement, which lets it
// be the body of a loop without braces.
#define REQUIRE_FONT(family)                                                               \
    do {                                                                                   \
        if (!Installed(family)) GTEST_SKIP() << "\"" << (family) << "\" is not installed"; \
    } while (0)

// Walks the line once, with a flag telling whether the current character is inside quotes. For
// example, a,"b,""c""" gives two cells: a and b,"c". The quotes around a cell are dropped, and a
// comma inside them is text.
std::vector<std::string> SplitCsvLine(const std::string& line) {
    // Starting with one empty cell means cells.back() is valid from the first character. An empty
    // line therefore gives one empty cell, and "a," gives two cells.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        // A doubled quote inside quotes stands for one literal quote. This has to be tested before
        // the plain quote case, which would otherwise toggle the flag twice and lose the
        // character.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            cells.back() += '"';
            i++;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else if (c != '\r') {
            // A carriage return is left out because the file is read in binary mode, where a CRLF
            // line keeps its CR and would add it to the last cell.
            cells.back() += c;
        }
    }
    return cells;
}

// The header and the row of `id` from the shipped languages table.
std::pair<std::vector<std::string>, std::vector<std::string>> LanguageRow(const std::string& id) {
    std::ifstream in(VERDALITH_ASSET_DIR "/languages.csv", std::ios::binary);
    std::string line;
    std::vector<std::string> header, row;
    while (std::getline(in, line)) {
        std::vector<std::string> cells = SplitCsvLine(line);
        // SplitCsvLine gives at least one cell, so the first line fills the header whatever it
        // holds. If an id occurs twice, the later row replaces the earlier one.
        if (header.empty())
            header = cells;
        else if (!cells.empty() && cells[0] == id)
            row = cells;
    }
    // A file that can't be opened gives two empty lists, and an unknown id gives an empty row; the
    // caller has to check the sizes before indexing.
    return {header, row};
}

// Font choices and the log are static state shared by the whole process. Both are reset before and
// after each test, because some tests replace a family or turn system fonts off, and others count
// log messages exactly.
class TextShaperTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fonts::Reset();
        Log::Clear();
    }
    void TearDown() override {
        Fonts::Reset();
        Log::Clear();
    }

    // The defaults describe 32 pixel English text with no wrapping and a zero box, so lines break
    // just at newlines. Several tests depend on the size of 32.
    static TextSettings Settings(std::string language = "en", Vec2 box = {}, bool wrap = false) {
        TextSettings s;
        s.fontSize = 32;
        s.language = std::move(language);
        s.box = box;
        s.wrap = wrap;
        return s;
    }
    static float WidthOf(const std::string& text) {
        // Measures the first line alone, so the text should hold no newline. Tests derive their
        // wrap widths from this and so don't depend on the metrics of a particular font version.
        return TextShaper::Shape(text, Settings()).lines[0].width;
    }
};

// ---- runs --------------------------------------------------------------------------------

struct RunCase {
    const char* name;
    std::string text;
    // The expected runs in text order, each as its piece of the text and its script. The pieces
    // put together must give the whole text.
    std::vector<std::pair<std::string, TextScript>> runs;
};

TEST_F(TextShaperTest, SplitsTextIntoRunsByScript) {
    using S = TextScript;
    const std::vector<RunCase> cases = {
        {"latin then cyrillic", "Hello Мир", {{"Hello ", S::Latin}, {"Мир", S::Cyrillic}}},
        {"punctuation joins the run before",
         "Привет, world!",
         {{"Привет, ", S::Cyrillic}, {"world!", S::Latin}}},
        {"opening neutrals join the run after", "(42) Play", {{"(42) Play", S::Latin}}},
        {"greek", "Ελλάδα GO", {{"Ελλάδα ", S::Greek}, {"GO", S::Latin}}},
        {"devanagari vowel signs and anusvara", "खेलें", {{"खेलें", S::Devanagari}}},
        {"devanagari with an inherited mark",
         "नमस्ते\u0951 OK",
         {{"नमस्ते\u0951 ", S::Devanagari}, {"OK", S::Latin}}},
        {"a combining accent stays on its letter",
         "Cafe\u0301 เล่น",
         {{"Cafe\u0301 ", S::Latin}, {"เล่น", S::Thai}}},
        {"a mark opening the text", "\u0301abc", {{"\u0301abc", S::Latin}}},
        {"thai with tone marks", "แตะเพื่อเล่น", {{"แตะเพื่อเล่น", S::Thai}}},
        {"kana and kanji are one run", "タップしてプレイ開始", {{"タップしてプレイ開始", S::Han}}},
        {"long vowel mark and fullwidth punctuation", "ステージー２！", {{"ステージー２！", S::Han}}},
        {"latin then kana", "Level 5 レベル", {{"Level 5 ", S::Latin}, {"レベル", S::Han}}},
        {"hangul", "탭하여 플레이", {{"탭하여 플레이", S::Hangul}}},
        {"hangul next to han", "한국 中文", {{"한국 ", S::Hangul}, {"中文", S::Han}}},
        {"only neutrals", "123 +!", {{"123 +!", S::Common}}},
        {"empty", "", {}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TextRun> runs = TextShaper::SplitRuns(c.text);
        std::vector<std::pair<std::string, TextScript>> got;
        size_t expectedBegin = 0;
        for (const TextRun& r : runs) {
            // Offsets count bytes, not characters. "Hello Мир" gives the runs 0 to 6 and 6 to 12,
            // as each Cyrillic letter takes two bytes. Each run must begin where the one before it
            // ended, with no gap or overlap.
            EXPECT_EQ(r.begin, expectedBegin) << "runs must tile the text";
            expectedBegin = r.end;
            // Even a text of neutrals alone, whose script is Common, must carry a tag.
            EXPECT_NE(r.scriptTag, 0u);
            got.emplace_back(c.text.substr(r.begin, r.end - r.begin), r.script);
        }
        // The last run must reach the end of the text. For the empty text there are no runs and
        // both sides are 0.
        EXPECT_EQ(expectedBegin, c.text.size());
        // This stops the test on a mismatch because the loop below indexes both lists with the
        // same counter.
        ASSERT_EQ(got.size(), c.runs.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].first, c.runs[i].first) << "run " << i;
            // Comparing names, with one side made a std::string, checks the content and prints a
            // readable script in a failure in place of an enum number.
            EXPECT_EQ(TextScriptName(got[i].second), std::string(TextScriptName(c.runs[i].second)))
                << "run " << i;
        }
    }
}

TEST_F(TextShaperTest, RunsOfOtherScriptsKeepTheirOwnTag) {
    // Both scripts have no family of their own; they still must not share a run.
    std::vector<TextRun> runs = TextShaper::SplitRuns("ქართული Հայերեն");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].script, TextScript::Other);
    EXPECT_EQ(runs[1].script, TextScript::Other);
    // The script value is Other for both runs, so the tag is what tells Georgian from Armenian and
    // has to take part in the splitting.
    EXPECT_NE(runs[0].scriptTag, runs[1].scriptTag);
}

TEST_F(TextShaperTest, MalformedUtf8IsShapedWithoutReadingPastTheText) {
    // The cases cover bytes that UTF-8 does not use, sequences cut short by the end of the text,
    // an encoded surrogate, an overlong form and a value beyond the last code point.
    const std::string texts[] = {"\xff\xfe abc",   "abc \xc3",  "\xe3\x82",
                                 "\xed\xa0\x80 x", "\xc0\xaf!", "\xf4\x90\x80\x80"};
    for (const std::string& text : texts) {
        ShapedText shaped = TextShaper::Shape(text, Settings());
        ASSERT_FALSE(shaped.lines.empty());
        // A cluster is a byte offset into the text, and other tests index the text with it, so it
        // has to stay below the size.
        for (const ShapedGlyph& g : shaped.glyphs) EXPECT_LT(g.cluster, text.size());
        // The run lengths must add up to the size of the text: malformed bytes still belong to
        // some run and are not dropped.
        size_t total = 0;
        for (const TextRun& r : TextShaper::SplitRuns(text)) total += r.end - r.begin;
        EXPECT_EQ(total, text.size());
    }
}

// ---- faces and shaping -------------------------------------------------------------------

struct LanguageCase {
    // Has to equal the column heading in languages.csv and is also passed on as the language to
    // shape with.
    std::string code;
    std::string family;
};

TEST_F(TextShaperTest, ShapesThePlayWordOfEveryShippedLanguage) {
    auto [header, row] = LanguageRow("play");
    ASSERT_GE(header.size(), 16u);
    ASSERT_EQ(row.size(), header.size()) << "the play row is missing from languages.csv";
    const std::vector<LanguageCase> expected = {{"en", "Noto Sans"},
                                                {"ru", "Noto Sans"},
                                                {"de", "Noto Sans"},
                                                {"es", "Noto Sans"},
                                                {"fr", "Noto Sans"},
                                                {"hi", "Noto Sans Devanagari"},
                                                {"it", "Noto Sans"},
                                                {"ja", "Noto Sans CJK JP"},
                                                {"ko", "Noto Sans CJK KR"},
                                                {"pl", "Noto Sans"},
                                                {"pt", "Noto Sans"},
                                                {"th", "Noto Sans Thai"},
                                                {"tr", "Noto Sans"},
                                                {"zh_Hans", "Noto Sans CJK SC"},
                                                {"zh_Hant", "Noto Sans CJK TC"},
                                                {"ar", "Noto Sans Arabic UI"}};
    ASSERT_EQ(header.size() - 1, expected.size());
    int shapedCount = 0;
    for (size_t col = 1; col < header.size(); col++) {
        const LanguageCase& c = expected[col - 1];
        ASSERT_EQ(header[col], c.code);
        SCOPED_TRACE(c.code + ": " + row[col]);
        int fileIndex = 0;
        if (!Installed(c.family, &fileIndex)) {
            std::cout << "[ SKIPPED  ] " << c.code << ": \"" << c.family << "\" is not installed\n";
            continue;
        }
        ShapedText shaped = TextShaper::Shape(row[col], Settings(c.code));
        ASSERT_FALSE(shaped.glyphs.empty());
        for (const ShapedGlyph& g : shaped.glyphs) {
            EXPECT_NE(g.glyph, 0u) << "a missing glyph at byte " << g.cluster;
            ASSERT_NE(g.face, Fonts::BoxFace);
            EXPECT_EQ(Fonts::Family(g.face), c.family);
            EXPECT_EQ(Fonts::IndexInFile(g.face), fileIndex) << "the collection's face for " << c.code;
        }
        EXPECT_GT(shaped.lines[0].width, 0.0f);
        shapedCount++;
    }
    if (shapedCount == 0) GTEST_SKIP() << "none of the Noto fonts is installed";
    EXPECT_FALSE(Log::Contains("not installed")) << "no fallback is needed for installed fonts";
}

TEST_F(TextShaperTest, TheLanguageNotTheCharacterPicksTheCjkFace) {
    // All four faces are needed, because the count below expects four distinct ones. The skip
    // leaves the whole test, not just this loop.
    for (const char* family :
         {"Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Sans CJK SC", "Noto Sans CJK TC"})
        REQUIRE_FONT(family);
    // The same ideograph, drawn in each region's own way: a different glyph in each face.
    std::set<int> faces;
    std::map<std::string, uint32_t> glyphs;
    for (const char* code : {"ja", "ko", "zh_Hans", "zh_Hant"}) {
        ShapedText shaped = TextShaper::Shape("直", Settings(code));
        // One ideograph must give one glyph; the lines below read glyphs[0].
        ASSERT_EQ(shaped.glyphs.size(), 1u);
        faces.insert(shaped.glyphs[0].face);
        glyphs[code] = shaped.glyphs[0].glyph;
    }
    // A set drops duplicates, so four entries mean that no two languages were given the same face.
    EXPECT_EQ(faces.size(), 4u);
    EXPECT_NE(glyphs["ja"], glyphs["zh_Hans"]) << "Japanese and Chinese forms of the ideograph differ";
    // Hangul and kana in a text of another language share that language's face.
    ShapedText mixed = TextShaper::Shape("한국 カナ 直", Settings("zh_Hant"));
    // The loop takes in the spaces too, so the whole mixed text has to come from one face.
    for (const ShapedGlyph& g : mixed.glyphs) EXPECT_EQ(Fonts::Family(g.face), "Noto Sans CJK TC");
}

TEST_F(TextShaperTest, CharactersAScriptFontLacksComeFromAnotherFace) {
    REQUIRE_FONT("Noto Sans Thai");
    REQUIRE_FONT("Noto Sans");
    // The Thai face has no digits: they must not come out as missing glyphs.
    std::string text = "เล่น 100 ด่าน";
    ShapedText shaped = TextShaper::Shape(text, Settings("th"));
    std::set<std::string> families;
    for (const ShapedGlyph& g : shaped.glyphs) {
        EXPECT_NE(g.glyph, 0u) << "a missing glyph at byte " << g.cluster;
        families.insert(Fonts::Family(g.face));
        // The cluster is a byte offset, and an ASCII byte can't occur inside a multi-byte UTF-8
        // sequence, so this finds the digit 1 and nothing within a Thai letter.
        if (text.substr(g.cluster, 1) == "1") {
            EXPECT_NE(Fonts::Family(g.face), "Noto Sans Thai");
        }
    }
    // Without this, replacing the face of the whole text would pass. The Thai letters must keep
    // their own face while the digits come from a second one.
    EXPECT_TRUE(families.count("Noto Sans Thai"));
    EXPECT_GE(families.size(), 2u);
    // Thai marks stack on their consonant: zero-advance glyphs within the word.
    ShapedText word = TextShaper::Shape("เล่น", Settings("th"));
    EXPECT_TRUE(std::any_of(word.glyphs.begin(), word.glyphs.end(),
                            [](const ShapedGlyph& g) { return g.advance == 0; }));
}

TEST_F(TextShaperTest, DevanagariConjunctsShapeIntoFewerGlyphsThanLetters) {
    REQUIRE_FONT("Noto Sans Devanagari");
    // क्ष is three code points and one conjunct; a shaper that maps characters one to one
    // would give three glyphs.
    ShapedText shaped = TextShaper::Shape("क्ष", Settings("hi"));
    // An empty result would satisfy the upper bound below, so it is ruled out first.
    ASSERT_FALSE(shaped.glyphs.empty());
    EXPECT_LT(shaped.glyphs.size(), 3u);
    for (const ShapedGlyph& g : shaped.glyphs) EXPECT_NE(g.glyph, 0u);
}

// ---- right to left ----------------------------------------------------------------------

// The characters of a shaped line in the order they are drawn, left to right, one cluster at a
// time (a cluster's text as it is stored).
std::string VisualText(const std::string& text, const ShapedText& shaped, size_t line = 0) {
    std::vector<std::pair<size_t, size_t>> clusters;  // begin, end in bytes
    const TextLine& l = shaped.lines[line];
    std::set<size_t> starts;
    for (const ShapedGlyph& g : shaped.glyphs) starts.insert(g.cluster);
    starts.insert(text.size());
    std::string out;
    uint32_t previous = UINT32_MAX;
    for (size_t g = l.firstGlyph; g < l.firstGlyph + l.glyphCount; g++) {
        uint32_t c = shaped.glyphs[g].cluster;
        if (c == previous) continue;
        previous = c;
        size_t end = *starts.upper_bound(c);
        out += text.substr(c, end - c);
    }
    return out;
}

// Reverses the code points of a UTF-8 text.
std::string Reversed(const std::string& text) {
    std::vector<std::string> cps;
    for (size_t i = 0; i < text.size(); i++) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            cps.emplace_back(1, text[i]);
        else
            cps.back() += text[i];
    }
    std::string out;
    for (auto it = cps.rbegin(); it != cps.rend(); ++it) out += *it;
    return out;
}

TEST_F(TextShaperTest, ArabicLettersJoinIntoTheirConnectedForms) {
    REQUIRE_FONT("Noto Sans Arabic UI");
    // م ز ر ع ة: every letter on its own is its isolated form; in the word, the first takes its
    // initial form, the ones that join on both sides their medial forms, and the advances change
    // with them. A shaper that drew characters one by one would give the same glyphs.
    const std::vector<std::string> letters = {"م", "ز", "ر", "ع", "ة"};
    std::string word;
    std::map<size_t, uint32_t> isolated;  // byte offset in the word → isolated glyph
    float isolatedWidth = 0;
    for (const std::string& letter : letters) {
        ShapedText alone = TextShaper::Shape(letter, Settings("ar"));
        ASSERT_EQ(alone.glyphs.size(), 1u) << letter;
        isolated[word.size()] = alone.glyphs[0].glyph;
        isolatedWidth += alone.glyphs[0].advance;
        word += letter;
    }
    ShapedText shaped = TextShaper::Shape(word, Settings("ar"));
    ASSERT_EQ(shaped.glyphs.size(), letters.size());
    int joined = 0;
    for (const ShapedGlyph& g : shaped.glyphs) {
        EXPECT_EQ(Fonts::Family(g.face), "Noto Sans Arabic UI");
        EXPECT_NE(g.glyph, 0u);
        if (g.glyph != isolated.at(g.cluster)) joined++;
    }
    // م (initial), ع (medial) and ة (final) change; ز and ر join only to the letter before them.
    EXPECT_GE(joined, 3);
    EXPECT_NE(shaped.lines[0].width, isolatedWidth);
    // The word reads right to left: its first letter is drawn rightmost.
    EXPECT_EQ(VisualText(word, shaped), Reversed(word));
    EXPECT_TRUE(shaped.lines[0].rightToLeft);
    // Lam followed by alef is one ligature.
    EXPECT_EQ(TextShaper::Shape("لا", Settings("ar")).glyphs.size(), 1u);
}

TEST_F(TextShaperTest, MixedLinesAreDrawnInVisualOrder) {
    REQUIRE_FONT("Noto Sans Arabic UI");
    REQUIRE_FONT("Noto Sans");
    struct Case {
        const char* name;
        std::string language;
        std::string text;
        std::string visual;  // left to right
        bool rightToLeft;
    };
    const Case cases[] = {
        // Digits and a Latin name keep their own order where they stand in the Arabic.
        {"Arabic with digits and Latin", "ar", "العب 25 مرة في Farm",
         "Farm " + Reversed("مرة في") + " 25 " + Reversed("العب"), true},
        // The first letter with a direction sets the paragraph's, whatever the language.
        {"Arabic inside English", "en", "Play العب now", "Play " + Reversed("العب") + " now", false},
        {"English name in the Arabic menu", "ar", "English", "English", false},
        // Without any letter the language decides: the sign goes after the number, to its left.
        {"digits only", "ar", "12 %", "% 12", true},
        // Brackets pair up and take the Arabic's direction: stored left to right as ")3(", drawn
        // mirrored by the shaper so that they still open towards the number.
        {"a bracket in Arabic", "ar", "العشب (3)", ")3( " + Reversed("العشب"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapedText shaped = TextShaper::Shape(c.text, Settings(c.language));
        ASSERT_EQ(shaped.lines.size(), 1u);
        EXPECT_EQ(shaped.lines[0].rightToLeft, c.rightToLeft);
        EXPECT_EQ(VisualText(c.text, shaped), c.visual);
        for (const ShapedGlyph& g : shaped.glyphs)
            EXPECT_NE(g.glyph, 0u) << "a missing glyph at " << g.cluster;
    }
}

TEST_F(TextShaperTest, RightToLeftParagraphsWrapFromTheRightAndStartAtTheRight) {
    REQUIRE_FONT("Noto Sans Arabic UI");
    const std::string text = "اقصص العشب ثم سلّم الحمولة إلى المزرعة";
    const float full = TextShaper::Shape(text, Settings("ar")).lines[0].width;
    const Vec2 box{full * 0.55f, 400};
    TextSettings s = Settings("ar", box, true);
    s.alignment = TextAlignment::UpperLeft;
    ShapedText shaped = TextShaper::Shape(text, s);
    ASSERT_GE(shaped.lines.size(), 2u);
    std::vector<std::string> lines = TextShaper::LineTexts(text, shaped);
    // The first line holds the text's beginning, and every line starts at the box's right edge.
    EXPECT_EQ(lines[0].rfind("اقصص", 0), 0u) << lines[0];
    for (size_t i = 0; i < shaped.lines.size(); i++) {
        const TextLine& line = shaped.lines[i];
        SCOPED_TRACE("line " + std::to_string(i) + ": " + lines[i]);
        EXPECT_TRUE(line.rightToLeft);
        EXPECT_LE(line.width, box.x + 0.5f);
        float left = 1e9f, right = -1e9f;
        for (size_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; g++) {
            const ShapedGlyph& glyph = shaped.glyphs[g];
            if (glyph.advance <= 0) continue;
            left = std::min(left, glyph.x);
            right = std::max(right, glyph.x + glyph.advance);
        }
        // Its trailing space, drawn at its left, may reach past the ink; the ink ends at the edge.
        EXPECT_NEAR(right, box.x, 1.0f);
        EXPECT_NEAR(right - left, line.width, line.width * 0.25f);
    }
    // Centred text stays centred; an English line keeps to the left.
    s.alignment = TextAlignment::UpperCenter;
    ShapedText centred = TextShaper::Shape(text, s);
    float inkRight = 0;
    for (size_t g = 0; g < centred.lines[0].glyphCount; g++) {
        const ShapedGlyph& glyph = centred.glyphs[centred.lines[0].firstGlyph + g];
        inkRight = std::max(inkRight, glyph.x + glyph.advance);
    }
    EXPECT_NEAR(inkRight, (box.x + centred.lines[0].width) * 0.5f, 1.0f);
    s.alignment = TextAlignment::UpperLeft;
    ShapedText english = TextShaper::Shape("Mow the grass", s);
    EXPECT_FALSE(english.lines[0].rightToLeft);
    EXPECT_NEAR(english.glyphs[0].x, 0.0f, 0.5f);
}

TEST_F(TextShaperTest, ANamedFontIsUsedWhereItHasGlyphs) {
    REQUIRE_FONT("Noto Serif");
    REQUIRE_FONT("Noto Sans Thai");
    TextSettings s = Settings("en");
    s.font = "Noto Serif";
    std::string text = "Play เล่น";
    ShapedText shaped = TextShaper::Shape(text, s);
    for (const ShapedGlyph& g : shaped.glyphs) {
        std::string family = Fonts::Family(g.face);
        // Indexing the text by cluster gives the first byte of the character the glyph came from.
        // P occurs once in the text.
        if (text[g.cluster] == 'P') {
            EXPECT_EQ(family, "Noto Serif");
        }
        // Bytes from 0xE0 up lead UTF-8 sequences of three or more bytes, which here means the
        // Thai letters; "Play" and the space are ASCII. The cast matters where char is signed, as
        // such bytes would be negative and fail the comparison.
        if (static_cast<unsigned char>(text[g.cluster]) >= 0xE0) {
            EXPECT_EQ(family, "Noto Sans Thai");
        }
    }
}

TEST_F(TextShaperTest, AMissingFontIsLoggedOnceAndFallsBack) {
    REQUIRE_FONT("Noto Sans");
    // Replaces the family for one script after the fixture's reset; the reset in TearDown keeps
    // the change from reaching other tests.
    Fonts::SetFamily(TextScript::Cyrillic, "Verdalith Missing Sans");
    for (int i = 0; i < 3; i++) {
        ShapedText shaped = TextShaper::Shape("Играть", Settings("ru"));
        ASSERT_FALSE(shaped.glyphs.empty());
        for (const ShapedGlyph& g : shaped.glyphs) {
            EXPECT_NE(g.glyph, 0u);
            EXPECT_NE(g.face, Fonts::BoxFace);
        }
    }
    // Three shapings must leave one message, so the absence is remembered between calls.
    EXPECT_EQ(Log::CountContaining("\"Verdalith Missing Sans\" is not installed"), 1);

    // The same rule for a font named in the settings, which is a separate path from the family of
    // a script.
    TextSettings named = Settings("en");
    named.font = "Verdalith Missing Serif";
    for (int i = 0; i < 2; i++) EXPECT_FALSE(TextShaper::Shape("Play", named).glyphs.empty());
    EXPECT_EQ(Log::CountContaining("Verdalith Missing Serif"), 1);
}

TEST_F(TextShaperTest, WithoutAnyFontTextIsDrawnAsBoxes) {
    // Hides the installed fonts, so this test gives the same result on every machine and needs no
    // font requirement.
    Fonts::SetUseSystemFonts(false);
    for (int i = 0; i < 2; i++) {
        ShapedText shaped = TextShaper::Shape("Go 中", Settings("ja"));
        // Four characters in six bytes: with boxes, each character gives one glyph.
        ASSERT_EQ(shaped.glyphs.size(), 4u);
        // With the box face there is no font to number glyphs, so the glyph field holds the code
        // point itself: G here and U+4E2D for the last character.
        EXPECT_EQ(shaped.glyphs[0].glyph, static_cast<uint32_t>('G'));
        EXPECT_EQ(shaped.glyphs[3].glyph, 0x4E2Du);
        for (const ShapedGlyph& g : shaped.glyphs) {
            EXPECT_EQ(g.face, Fonts::BoxFace);
            EXPECT_GT(g.advance, 0.0f);
        }
        // Glyph 2 is the space and glyph 1 the letter o.
        EXPECT_LT(shaped.glyphs[2].advance, shaped.glyphs[1].advance) << "a space is narrower than a box";
    }
    EXPECT_EQ(Log::CountContaining("drawn with boxes"), 1);
}

// ---- lines -------------------------------------------------------------------------------

TEST_F(TextShaperTest, WrapsAtSpacesAndLeavesTrailingSpacesOutOfTheWidth) {
    REQUIRE_FONT("Noto Sans");
    float twoWords = WidthOf("one two");
    EXPECT_FLOAT_EQ(WidthOf("one two   "), twoWords);
    std::string text = "one two three";
    // The extra pixel guards against rounding. "one two" fits, "three" does not, and the space
    // after "two" stays on the first line without counting towards its width.
    ShapedText shaped = TextShaper::Shape(text, Settings("en", {twoWords + 1, 200}, true));
    EXPECT_EQ(TextShaper::LineTexts(text, shaped), (std::vector<std::string>{"one two ", "three"}));
    EXPECT_FLOAT_EQ(shaped.lines[0].width, twoWords);
    // Wrapping off, or no width: one line.
    EXPECT_EQ(TextShaper::Shape(text, Settings("en", {twoWords + 1, 200}, false)).lines.size(), 1u);
    // A box width of 0 means no limit, not a limit that nothing fits.
    EXPECT_EQ(TextShaper::Shape(text, Settings("en", {0, 200}, true)).lines.size(), 1u);
    // A no-break space holds two words together.
    std::string glued = "one two\u00A0three";
    // The width has room for "one two" and part of the next word. A break at the no-break space
    // would thus leave "one two" on the first line, but the line has to end after "one ".
    ShapedText g = TextShaper::Shape(glued, Settings("en", {WidthOf("one two\u00A0thr"), 200}, true));
    EXPECT_EQ(TextShaper::LineTexts(glued, g), (std::vector<std::string>{"one ", "two\u00A0three"}));
}

TEST_F(TextShaperTest, NewlinesEndLines) {
    std::string text = "a\nbb\r\n\nc";
    ShapedText shaped = TextShaper::Shape(text, Settings());
    // CRLF counts as one break, and the two newlines in a row give an empty line. The break
    // characters are not part of the line texts, unlike trailing spaces.
    EXPECT_EQ(TextShaper::LineTexts(text, shaped), (std::vector<std::string>{"a", "bb", "", "c"}));
    for (size_t i = 1; i < shaped.lines.size(); i++)
        EXPECT_LT(shaped.lines[i].baseline, shaped.lines[i - 1].baseline) << "lines go down the box";
}

// Every line fits the width, the lines put together give the text back, and no line starts
// or ends with a character that must not start or end one.
void ExpectWrapped(const std::string& text, const ShapedText& shaped, float width,
                   const std::vector<std::string>& noStart, const std::vector<std::string>& noEnd = {}) {
    std::vector<std::string> lines = TextShaper::LineTexts(text, shaped);
    std::string joined;
    for (const std::string& l : lines) joined += l;
    // The lines must give back the text exactly, spaces included. Since line texts leave newlines
    // out, this helper is for texts without them.
    EXPECT_EQ(joined, text);
    // Makes sure that the text wrapped at all; a single line would leave nothing to check at the
    // breaks.
    EXPECT_GT(lines.size(), 1u);
    for (size_t i = 0; i < shaped.lines.size(); i++) {
        // The small allowance covers the rounding in adding up float advances.
        EXPECT_LE(shaped.lines[i].width, width + 0.01f) << "line " << i << ": " << lines[i];
        // rfind from position 0 can match just at the start, so a result of 0 means that the line
        // begins with the character.
        for (const std::string& bad : noStart)
            EXPECT_NE(lines[i].rfind(bad, 0), 0u) << "line " << i << " starts with " << bad;
        // The size is compared first because the subtraction is unsigned and would wrap around on
        // a line shorter than the character.
        for (const std::string& bad : noEnd)
            EXPECT_FALSE(lines[i].size() >= bad.size() &&
                         lines[i].compare(lines[i].size() - bad.size(), bad.size(), bad) == 0)
                << "line " << i << " ends with " << bad;
    }
}

TEST_F(TextShaperTest, WordsLongerThanTheWidthBreakBetweenClusters) {
    REQUIRE_FONT("Noto Sans");
    std::string word = "Mowingmowingmowing";
    // The word has no spaces, so the lines can fit this width just by breaking inside the word.
    float width = WidthOf("Mowing");
    ExpectWrapped(word, TextShaper::Shape(word, Settings("en", {width, 100}, true)), width, {});
}

TEST_F(TextShaperTest, ThaiWrapsWithoutSplittingMarksFromTheirConsonant) {
    REQUIRE_FONT("Noto Sans Thai");
    std::string text = "แตะเพื่อเล่นแตะเพื่อเล่น";
    // Each width ends just past a vowel written before its consonant (เ), so that a plain
    // greedy break would leave the vowel alone at the line's end.
    for (const char* prefix : {"แตะเ", "แตะเพื่อเ", "แตะเพื่อ"}) {
        SCOPED_TRACE(prefix);
        // Measured unwrapped on a single line. The half pixel keeps rounding from pushing out the
        // last cluster, so the width really ends where the prefix does.
        float width = TextShaper::Shape(prefix, Settings("th")).lines[0].width + 0.5f;
        ShapedText shaped = TextShaper::Shape(text, Settings("th", {width, 100}, true));
        // Above and below vowels and tone marks never open a line; vowels written before
        // their consonant never close one.
        ExpectWrapped(text, shaped, width,
                      {"\u0E31", "\u0E34", "\u0E37", "\u0E38", "\u0E48", "\u0E49", "\u0E47"},
                      {"\u0E40", "\u0E41", "\u0E42", "\u0E43", "\u0E44"});
    }
}

TEST_F(TextShaperTest, JapaneseWrapsBetweenCharactersButNotBeforeSmallKanaOrClosers) {
    REQUIRE_FONT("Noto Sans CJK JP");
    std::string text = "タップしてプレイ、ステージをクリア！";
    // Equals the font size from Settings. Full-width characters are one em wide, so a width of em
    // * chars + 1 holds that many of them.
    float em = 32;
    // At four characters, plain filling gives タップし and てプレイ, and the third line would open with
    // the comma. The line before it has to break earlier.
    for (float chars : {3.0f, 4.0f, 5.0f}) {
        SCOPED_TRACE(chars);
        ShapedText shaped = TextShaper::Shape(text, Settings("ja", {em * chars + 1, 400}, true));
        ExpectWrapped(text, shaped, em * chars + 1, {"ッ", "ー", "、", "！"});
    }
}

struct AlignCase {
    TextAlignment alignment;
    float horizontal;  // 0 left, 0.5 centre, 1 right
    float vertical;    // 1 upper, 0.5 middle, 0 lower
};

TEST_F(TextShaperTest, AlignsTheBlockInTheBox) {
    REQUIRE_FONT("Noto Sans");
    using A = TextAlignment;
    const AlignCase cases[] = {
        {A::UpperLeft, 0, 1},     {A::UpperCenter, 0.5f, 1},     {A::UpperRight, 1, 1},
        {A::MiddleLeft, 0, 0.5f}, {A::MiddleCenter, 0.5f, 0.5f}, {A::MiddleRight, 1, 0.5f},
        {A::LowerLeft, 0, 0},     {A::LowerCenter, 0.5f, 0},     {A::LowerRight, 1, 0}};
    // Wide enough for "Next level" at this size, so the two lines come from the newline and not
    // from wrapping.
    Vec2 box{400, 300};
    std::string text = "Play\nNext level";
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        TextSettings s = Settings("en", box, true);
        s.alignment = c.alignment;
        ShapedText shaped = TextShaper::Shape(text, s);
        ASSERT_EQ(shaped.lines.size(), 2u);
        for (const TextLine& line : shaped.lines) {
            float left = shaped.glyphs[line.firstGlyph].x;
            EXPECT_NEAR(left, (box.x - line.width) * c.horizontal, 1.0f);
            EXPECT_EQ(line.baseline, std::round(line.baseline)) << "baselines on whole pixels";
        }
        // The vertical axis points up, so the ascent is added to the first baseline and the
        // descent is taken from the last.
        float top = shaped.lines.front().baseline + shaped.lines.front().ascent;
        float bottom = shaped.lines.back().baseline - shaped.lines.back().descent;
        EXPECT_NEAR(top - bottom, shaped.size.y, 1.0f);
        // Gives the expected centre of the block. For a block 80 tall in the 300 box it is 260 for
        // upper, 150 for middle and 40 for lower, which puts the block's edge on the box's edge in
        // the first and last cases.
        EXPECT_NEAR((top + bottom) * 0.5f, box.y * c.vertical + shaped.size.y * (0.5f - c.vertical), 1.0f);
    }
}

TEST_F(TextShaperTest, LineSpacingScalesTheDistanceBetweenBaselines) {
    REQUIRE_FONT("Noto Sans");
    TextSettings s = Settings("en", {400, 300});
    ShapedText single = TextShaper::Shape("a\nb", s);
    s.lineSpacing = 2;
    ShapedText twice = TextShaper::Shape("a\nb", s);
    float d1 = single.lines[0].baseline - single.lines[1].baseline;
    float d2 = twice.lines[0].baseline - twice.lines[1].baseline;
    // The distance is positive because the later line lies lower, and the font's own line height
    // exceeds the font size of 32.
    EXPECT_GT(d1, 32.0f);
    // The allowance is wider than elsewhere because baselines lie on whole pixels, so both
    // distances carry rounding.
    EXPECT_NEAR(d2, 2 * d1, 1.5f);
}

TEST_F(TextShaperTest, GlyphsFollowThePenAndScaleWithTheSize) {
    REQUIRE_FONT("Noto Sans");
    TextSettings s = Settings();
    ShapedText small = TextShaper::Shape("Mow", s);
    s.fontSize = 64;
    ShapedText big = TextShaper::Shape("Mow", s);
    ASSERT_EQ(small.glyphs.size(), 3u);
    ASSERT_EQ(big.glyphs.size(), 3u);
    // Each glyph must start where the advance of the one before it ends. The bound is written as i
    // + 1 so that the last glyph, which has no follower, is left out.
    for (size_t i = 0; i + 1 < small.glyphs.size(); i++)
        EXPECT_NEAR(small.glyphs[i + 1].x - small.glyphs[i].x, small.glyphs[i].advance, 0.01f);
    // Doubling the size has to double the width almost exactly, so advances may not be rounded to
    // whole pixels on the way.
    EXPECT_NEAR(big.lines[0].width, 2 * small.lines[0].width, 0.05f);
}

}  // namespace
