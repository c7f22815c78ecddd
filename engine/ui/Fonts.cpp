// Fonts: fontconfig lookups, FreeType and HarfBuzz faces, and the fallbacks.
//   - State: the loaded faces (id 0 is the box) and the lookup caches
//   - fontconfig: matching a family, a language, a character
//   - Choosing faces: by script and language, by name, by character
#include "engine/ui/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "engine/core/Log.h"

namespace Engine {

const char* TextScriptName(TextScript script) {
    switch (script) {
        case TextScript::Common:
            return "Common";
        case TextScript::Latin:
            return "Latin";
        case TextScript::Cyrillic:
            return "Cyrillic";
        case TextScript::Greek:
            return "Greek";
        case TextScript::Devanagari:
            return "Devanagari";
        case TextScript::Thai:
            return "Thai";
        case TextScript::Han:
            return "Han";
        case TextScript::Hangul:
            return "Hangul";
        case TextScript::Arabic:
            return "Arabic";
        case TextScript::Other:
            return "Other";
    }
    return "Other";
}

namespace {

// ---- state -------------------------------------------------------------------------------

struct FaceRecord {
    std::string path;
    int index = 0;
    std::string family;
    // Both handles belong to the State and are freed in DropFaces; the record has no destructor,
    // so copying or moving it frees nothing.
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    FontMetrics metrics;
};

// A face id is an index into `faces`, and the lookup maps store such ids. Failures are stored as
// well, as -1 or, in byFamily, as the box, so a missing font is searched for once and not on every
// call.
struct State {
    FT_Library library = nullptr;
    bool libraryFailed = false;
    bool fontconfigReady = false;
    bool fontconfigFailed = false;
    bool useSystemFonts = true;
    // The box has no file and null handles, and DropFaces keeps it, so a face loaded from a file
    // has an id above 0.
    std::vector<FaceRecord> faces{FaceRecord{"", 0, "(box)", nullptr, nullptr, FontMetrics{}}};
    std::map<std::pair<std::string, int>, int> byFile;  // -1: the file would not load
    std::map<std::string, int> byFamily;                // wanted family (and fallback language)
    std::map<std::string, int> byPattern;
    std::map<std::pair<char32_t, std::string>, int> byCharacter;
    std::map<TextScript, std::string> familyOverrides;
    std::set<std::string> logged;
    std::string language = "en";
    // Goes up with every DropLookups, so a holder of ids chosen earlier can tell that the choice
    // may have changed.
    unsigned generation = 1;

    ~State() {
        DropFaces();
        // fontconfig keeps its parsed configuration until told to let go; leak checkers count
        // it otherwise.
        if (fontconfigReady) FcFini();
    }

    // Frees the faces before the library that made them, since FT_Done_FreeType would release any
    // still open and leave their handles dangling. Every id but the box's becomes invalid while
    // the lookup maps still hold them, so a caller that goes on using the State must call
    // DropLookups too.
    void DropFaces() {
        for (FaceRecord& f : faces) {
            if (f.hb) hb_font_destroy(f.hb);
            if (f.ft) FT_Done_Face(f.ft);
        }
        faces.resize(1);
        byFile.clear();
        if (library) FT_Done_FreeType(library);
        library = nullptr;
        libraryFailed = false;
    }
    // Forgets which face was chosen, not the faces themselves: byFile stays, so ids already handed
    // out remain valid and a file chosen again is not opened twice.
    void DropLookups() {
        byFamily.clear();
        byPattern.clear();
        byCharacter.clear();
        generation++;
    }
};

State& S() {
    static State s;
    return s;
}

void LogOnce(const std::string& message) {
    if (S().logged.insert(message).second) Log::Error(message);
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters: tolower is undefined for the negative values that bytes
    // above 127 can have as char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

// The Noto CJK region a language reads ideographs in; empty when it is not a CJK language.
std::string CjkRegion(std::string_view language) {
    std::string l = Lower(language);
    auto starts = [&](std::string_view p) { return l.rfind(p, 0) == 0; };
    if (starts("ja")) return "JP";
    if (starts("ko")) return "KR";
    // The traditional forms must be tested before the plain "zh" prefix, which would match them
    // too. "zh-TW" arrives here as "zh_tw" and gives TC, while "zh" or "zh-CN" falls through to
    // SC.
    if (starts("zh_hant") || starts("zh_tw") || starts("zh_hk") || starts("zh_mo")) return "TC";
    if (starts("zh")) return "SC";
    return "";
}

// The language fontconfig is asked for when a script's own family is missing.
std::string FallbackLanguage(TextScript script, std::string_view language) {
    switch (script) {
        case TextScript::Latin:
            return "en";
        case TextScript::Cyrillic:
            return "ru";
        case TextScript::Greek:
            return "el";
        case TextScript::Devanagari:
            return "hi";
        case TextScript::Thai:
            return "th";
        case TextScript::Hangul:
            return "ko";
        case TextScript::Arabic:
            return "ar";
        case TextScript::Han: {
            std::string r = CjkRegion(language);
            return r == "KR" ? "ko" : r == "SC" ? "zh-cn" : r == "TC" ? "zh-tw" : "ja";
        }
        case TextScript::Common:
        case TextScript::Other:
            break;
    }
    return "en";
}

// ---- fontconfig --------------------------------------------------------------------------

bool FontconfigReady() {
    // Starts fontconfig on first need and remembers the outcome either way, so a failed start is
    // not retried. With system fonts switched off it returns before touching fontconfig at all.
    State& s = S();
    if (!s.useSystemFonts) return false;
    if (!s.fontconfigReady && !s.fontconfigFailed) {
        s.fontconfigReady = FcInit() == FcTrue;
        s.fontconfigFailed = !s.fontconfigReady;
        if (s.fontconfigFailed) LogOnce("Fonts: fontconfig would not start; text is drawn with boxes");
    }
    return s.fontconfigReady;
}

struct FontFile {
    std::string path;
    int index = 0;
};

// A font can list several family names, for instance one per language, so each is compared,
// ignoring case, until fontconfig reports no more.
bool HasFamily(FcPattern* font, std::string_view family) {
    FcChar8* name = nullptr;
    std::string wanted(family);
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; i++)
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(wanted.c_str())) == 0) return true;
    return false;
}

// The file name fontconfig returns belongs to the pattern. It is copied into the result here, so
// the caller may destroy the pattern afterwards but not before.
std::optional<FontFile> FileOf(FcPattern* font) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
    int index = 0;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    return FontFile{reinterpret_cast<const char*>(file), index};
}

// The best match for `pattern` (which this takes over); when `family` is given, only a font
// of that family counts: fontconfig always answers something, so a missing family would
// otherwise pass unnoticed.
std::optional<FontFile> Match(FcPattern* pattern, std::string_view family = {}) {
    if (!pattern) return std::nullopt;
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Fontconfig requires both substitutions before a match: the first applies the configured
    // aliases and rules, the second fills in what the pattern leaves unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!font) return std::nullopt;
    std::optional<FontFile> file;
    if (family.empty() || HasFamily(font, family)) file = FileOf(font);
    FcPatternDestroy(font);
    return file;
}

// The caller owns the pattern and must hand it to Match, which destroys it, or destroy it itself
// as FaceCovering does.
FcPattern* RegularPattern() {
    FcPattern* p = FcPatternCreate();
    FcPatternAddInteger(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ROMAN);
    return p;
}

std::optional<FontFile> MatchFamily(const std::string& family) {
    FcPattern* p = RegularPattern();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    return Match(p, family);
}

// No family is passed to Match, so whatever font ranks best is accepted. An empty language asks
// for a regular upright font and nothing more.
std::optional<FontFile> MatchLanguage(const std::string& language) {
    FcPattern* p = RegularPattern();
    if (!language.empty()) {
        FcLangSet* langs = FcLangSetCreate();
        FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(language.c_str()));
        FcPatternAddLangSet(p, FC_LANG, langs);
        // The pattern keeps its own copy of the set, so ours is released right away.
        FcLangSetDestroy(langs);
    }
    return Match(p);
}

// ---- faces -------------------------------------------------------------------------------

FontMetrics MetricsOf(hb_font_t* font, float upem) {
    FontMetrics m;
    m.unitsPerEm = upem;
    hb_font_extents_t e{};
    // A font whose extents are missing or add up to nothing takes the other branch, which splits
    // the em 80 to 20: 800 and 200 for an em of 1000.
    if (hb_font_get_h_extents(font, &e) && e.ascender - e.descender > 0) {
        m.ascender = static_cast<float>(e.ascender);
        // HarfBuzz gives the descender as negative below the baseline, and the metrics store it as
        // a positive depth: -293 becomes 293.
        m.descender = static_cast<float>(-e.descender);
        m.lineGap = static_cast<float>(std::max<hb_position_t>(0, e.line_gap));
    } else {
        m.ascender = upem * 0.8f;
        m.descender = upem * 0.2f;
    }
    return m;
}

// Opens one face of a file for both FreeType and HarfBuzz and returns its id, or -1. A file and
// index seen before is answered from byFile, so two lookups that end at the same file share one
// face.
int Load(const FontFile& file) {
    State& s = S();
    auto key = std::make_pair(file.path, file.index);
    if (auto it = s.byFile.find(key); it != s.byFile.end()) return it->second;
    // Recorded as failed up front, so each early return below leaves the -1 in place; success
    // overwrites it at the end.
    s.byFile[key] = -1;
    if (!s.library && !s.libraryFailed) {
        s.libraryFailed = FT_Init_FreeType(&s.library) != 0;
        if (s.libraryFailed) LogOnce("Fonts: FreeType would not start; text is drawn with boxes");
    }
    if (!s.library) return -1;
    FT_Face ft = nullptr;
    if (FT_New_Face(s.library, file.path.c_str(), file.index, &ft) != 0 || !ft) {
        LogOnce("Fonts: cannot open \"" + file.path + "\" (face " + std::to_string(file.index) + ")");
        return -1;
    }
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.path.c_str());
    if (!blob) {
        FT_Done_Face(ft);
        LogOnce("Fonts: cannot read \"" + file.path + "\" for shaping");
        return -1;
    }
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(file.index));
    // HarfBuzz objects are reference counted: the face keeps the blob and the font keeps the face.
    // Dropping our references here leaves the font as the sole owner, and destroying it in
    // DropFaces releases all three.
    hb_blob_destroy(blob);
    unsigned upem = std::max(1u, hb_face_get_upem(face));
    hb_font_t* font = hb_font_create(face);
    hb_face_destroy(face);
    // With the scale equal to the em, HarfBuzz reports in font units. This must come before
    // MetricsOf, which reads the extents in this scale and stores them next to the em.
    hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));

    FaceRecord r;
    r.path = file.path;
    r.index = file.index;
    r.family = ft->family_name ? ft->family_name : "";
    r.ft = ft;
    r.hb = font;
    r.metrics = MetricsOf(font, static_cast<float>(upem));
    s.faces.push_back(std::move(r));
    int id = static_cast<int>(s.faces.size()) - 1;
    s.byFile[key] = id;
    return id;
}

int LoadMatch(const std::optional<FontFile>& file) {
    return file ? Load(*file) : -1;
}

// Tries the wanted family, then a font for the fallback language, then any font, and ends at the
// box. Thai text without "Noto Sans Thai" thus asks for a font for "th" before settling for less.
// Each substitution is logged, since the text would otherwise just look different.
int ResolveFamily(const std::string& family, TextScript script, const std::string& fallbackLanguage) {
    if (!FontconfigReady()) {
        LogOnce("Fonts: system fonts are not in use; text is drawn with boxes");
        return Fonts::BoxFace;
    }
    int id = LoadMatch(MatchFamily(family));
    if (id > 0) return id;
    id = LoadMatch(MatchLanguage(fallbackLanguage));
    // Reached when the language's best match is missing or its file would not load.
    if (id < 0) id = LoadMatch(MatchLanguage(""));
    std::string what = std::string(TextScriptName(script)) + " text";
    if (id < 0) {
        LogOnce("Fonts: \"" + family + "\" is not installed and no other font is; " + what +
                " is drawn with boxes");
        return Fonts::BoxFace;
    }
    LogOnce("Fonts: \"" + family + "\" is not installed; " + what + " falls back to \"" + Fonts::Family(id) +
            "\"");
    return id;
}

}  // namespace

// ---- choosing faces ----------------------------------------------------------------------

std::string Fonts::FamilyFor(TextScript script, std::string_view language) {
    State& s = S();
    if (auto it = s.familyOverrides.find(script); it != s.familyOverrides.end()) return it->second;
    switch (script) {
        case TextScript::Devanagari:
            return "Noto Sans Devanagari";
        case TextScript::Thai:
            return "Noto Sans Thai";
        case TextScript::Arabic:
            return "Noto Sans Arabic UI";
        case TextScript::Han:
        case TextScript::Hangul: {
            std::string region = CjkRegion(language);
            return "Noto Sans CJK " + (region.empty() ? std::string("JP") : region);
        }
        case TextScript::Common:
        case TextScript::Latin:
        case TextScript::Cyrillic:
        case TextScript::Greek:
        case TextScript::Other:
            break;
    }
    return "Noto Sans";
}

int Fonts::FaceFor(TextScript script, std::string_view language) {
    State& s = S();
    std::string family = FamilyFor(script, language);
    std::string fallback = FallbackLanguage(script, language);
    // The family alone would not do as a key: Latin and Cyrillic both want "Noto Sans", but when
    // it is missing one falls back through "en" and the other through "ru".
    std::string key = family + "|" + fallback;
    if (auto it = s.byFamily.find(key); it != s.byFamily.end()) return it->second;
    int id = ResolveFamily(family, script, fallback);
    s.byFamily[key] = id;
    return id;
}

// Takes a fontconfig pattern, such as "Noto Sans:bold", and returns -1 rather than the box when
// nothing fits, so the caller can tell and use its default faces.
int Fonts::FaceNamed(std::string_view pattern) {
    State& s = S();
    std::string key(pattern);
    if (auto it = s.byPattern.find(key); it != s.byPattern.end()) return it->second;
    int id = -1;
    if (FontconfigReady()) {
        FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(key.c_str()));
        std::string family;
        FcChar8* name = nullptr;
        if (p && FcPatternGetString(p, FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = reinterpret_cast<const char*>(name);
        // The family was copied out first because Match alters and then destroys the pattern. A
        // pattern that names no family accepts the best match, and one that failed to parse
        // arrives as null and yields no file.
        id = LoadMatch(Match(p, family));
    }
    if (id < 0) LogOnce("Fonts: no installed font answers to \"" + key + "\"; the default faces are used");
    s.byPattern[key] = id;
    return id;
}

// Finds an installed font that has the character, preferring one suited to the language, and
// returns -1 when none does. Other than FaceFor, it looks past the best match, so it may read a
// long list of fonts; the cache makes that happen once per character and language.
int Fonts::FaceCovering(char32_t cp, std::string_view language) {
    State& s = S();
    auto key = std::make_pair(cp, Lower(language));
    if (auto it = s.byCharacter.find(key); it != s.byCharacter.end()) return it->second;
    int id = -1;
    if (FontconfigReady()) {
        FcPattern* p = RegularPattern();
        FcCharSet* chars = FcCharSetCreate();
        FcCharSetAddChar(chars, static_cast<FcChar32>(cp));
        FcPatternAddCharSet(p, FC_CHARSET, chars);
        FcCharSetDestroy(chars);
        std::string lang(language);
        // Fontconfig writes language tags with hyphens, so "pt_BR" is passed as "pt-BR". The cache
        // key goes the other way, to lower case and underscores, so both spellings share an entry.
        std::replace(lang.begin(), lang.end(), '_', '-');
        if (!lang.empty()) {
            FcLangSet* langs = FcLangSetCreate();
            FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang.c_str()));
            FcPatternAddLangSet(p, FC_LANG, langs);
            FcLangSetDestroy(langs);
        }
        FcPatternAddBool(p, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        FcResult result = FcResultNoMatch;
        // Sorted best first; the best match need not have the character, so look for one that
        // has.
        FcFontSet* set = FcFontSort(nullptr, p, FcTrue, nullptr, &result);
        FcPatternDestroy(p);
        for (int i = 0; set && i < set->nfont && id < 0; i++) {
            FcCharSet* has = nullptr;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
                !FcCharSetHasChar(has, static_cast<FcChar32>(cp)))
                continue;
            if (auto file = FileOf(set->fonts[i])) {
                int loaded = Load(*file);
                // The character set comes from fontconfig's own data, so the opened face is asked
                // as well before it is chosen. A face that fails this test stays loaded under its
                // id.
                if (loaded > 0 && HasGlyph(loaded, cp)) id = loaded;
            }
        }
        if (set) FcFontSetDestroy(set);
    }
    s.byCharacter[key] = id;
    return id;
}

bool Fonts::HasGlyph(int face, char32_t cp) {
    FT_Face ft = FreeTypeFace(face);
    // FreeType answers glyph index 0 for a character the face lacks. The box has no FreeType face,
    // so it reports no glyphs.
    return ft && FT_Get_Char_Index(ft, static_cast<FT_ULong>(cp)) != 0;
}

// ---- what a face is ----------------------------------------------------------------------

bool Fonts::IsValid(int face) {
    // A failed lookup's -1 is simply invalid here, so the getters below can be given one and
    // answer with an empty string, 0, default metrics or null.
    return face >= 0 && face < static_cast<int>(S().faces.size());
}

std::string Fonts::Family(int face) {
    return IsValid(face) ? S().faces[static_cast<size_t>(face)].family : std::string();
}

std::string Fonts::Path(int face) {
    return IsValid(face) ? S().faces[static_cast<size_t>(face)].path : std::string();
}

int Fonts::IndexInFile(int face) {
    return IsValid(face) ? S().faces[static_cast<size_t>(face)].index : 0;
}

FontMetrics Fonts::Metrics(int face) {
    return IsValid(face) ? S().faces[static_cast<size_t>(face)].metrics : FontMetrics{};
}

FT_FaceRec_* Fonts::FreeTypeFace(int face) {
    // The handle is borrowed: the State frees it, and it dangles after Reset. The same goes for
    // HarfBuzzFont.
    return IsValid(face) ? S().faces[static_cast<size_t>(face)].ft : nullptr;
}

hb_font_t* Fonts::HarfBuzzFont(int face) {
    return IsValid(face) ? S().faces[static_cast<size_t>(face)].hb : nullptr;
}

// ---- settings ----------------------------------------------------------------------------

const std::string& Fonts::Language() {
    return S().language;
}

void Fonts::SetLanguage(std::string code) {
    // No lookup is dropped: the cached keys already carry what depends on the language, so entries
    // for the old one stay correct. Generation does not change either.
    S().language = std::move(code);
}

void Fonts::SetFamily(TextScript script, std::string family) {
    State& s = S();
    if (family.empty())
        s.familyOverrides.erase(script);
    else
        s.familyOverrides[script] = std::move(family);
    s.DropLookups();
}

void Fonts::SetUseSystemFonts(bool on) {
    State& s = S();
    // Setting the same value again returns early, so it neither empties the caches nor raises the
    // generation.
    if (s.useSystemFonts == on) return;
    s.useSystemFonts = on;
    s.DropLookups();
}

void Fonts::Reset() {
    // Ids held from before are invalid after this, apart from the box's. The generation is raised
    // rather than set back to 1, so a number remembered from before does not match the new state.
    // Fontconfig itself stays started.
    State& s = S();
    s.DropFaces();
    s.DropLookups();
    s.familyOverrides.clear();
    s.logged.clear();
    s.useSystemFonts = true;
    s.language = "en";
}

unsigned Fonts::Generation() {
    return S().generation;
}

}  // namespace Engine
