// The web build has no fontconfig and no system fonts: this stands in for the part of
// fontconfig's interface that engine/ui/Fonts uses, answering from a fixed table of the fonts
// the page ships in /fonts (scripts/make-web-fonts puts them there). Matching is simple and
// predictable: a family matches by name (case ignored); otherwise the first font that lists the
// pattern's language, then the first font. A sort lists the language's fonts first, then the
// rest; every font claims every character, and Fonts checks the glyph itself after loading.
#pragma once

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

using FcChar8 = unsigned char;
using FcChar32 = unsigned int;
using FcBool = int;
constexpr FcBool FcTrue = 1;
constexpr FcBool FcFalse = 0;
enum FcResult { FcResultMatch, FcResultNoMatch, FcResultTypeMismatch, FcResultNoId, FcResultOutOfMemory };
enum FcMatchKind { FcMatchPattern, FcMatchFont, FcMatchScan };
#define FC_FAMILY "family"
#define FC_FILE "file"
#define FC_INDEX "index"
#define FC_WEIGHT "weight"
#define FC_SLANT "slant"
#define FC_SCALABLE "scalable"
#define FC_LANG "lang"
#define FC_CHARSET "charset"
constexpr int FC_WEIGHT_REGULAR = 80;
constexpr int FC_SLANT_ROMAN = 0;

struct FcConfig;
struct FcCharSet {};
struct FcLangSet {
    std::vector<std::string> languages;
};
struct FcPattern {
    std::vector<std::string> families;
    std::string language;
    std::string file;
    int index = 0;
};
struct FcFontSet {
    int nfont = 0;
    int sfont = 0;
    FcPattern** fonts = nullptr;
};

namespace VerdalithWebFonts {

struct Entry {
    const char* family;
    const char* file;
    int index;
    const char* languages;  // space-separated, as fontconfig's language tags
};

// Noto Sans first: it answers for any language no other font claims.
inline constexpr Entry kTable[] = {
    {"Noto Sans", "/fonts/NotoSans-Regular.ttf", 0,
     "en de es fr it pl pt tr ru uk el la vi ro nl sv da fi no cs sk hu"},
    {"Noto Sans Devanagari", "/fonts/NotoSansDevanagari-Regular.ttf", 0, "hi mr ne sa"},
    {"Noto Sans Thai", "/fonts/NotoSansThai-Regular.ttf", 0, "th"},
    {"Noto Sans Arabic UI", "/fonts/NotoSansArabicUI-Regular.ttf", 0, "ar fa ur"},
    {"Noto Sans CJK JP", "/fonts/NotoSansCJKjp-Subset.otf", 0, "ja"},
    {"Noto Sans CJK KR", "/fonts/NotoSansCJKkr-Subset.otf", 0, "ko"},
    {"Noto Sans CJK SC", "/fonts/NotoSansCJKsc-Subset.otf", 0, "zh-cn zh-sg zh-hans zh"},
    {"Noto Sans CJK TC", "/fonts/NotoSansCJKtc-Subset.otf", 0, "zh-tw zh-hk zh-hant"},
};

inline bool Lists(const Entry& e, const std::string& language) {
    if (language.empty()) return false;
    std::string lang = language;
    for (char& c : lang) c = c == '_' ? '-' : static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string list = std::string(" ") + e.languages + " ";
    if (list.find(" " + lang + " ") != std::string::npos) return true;
    // "de-at" falls back to "de"
    std::string base = lang.substr(0, lang.find('-'));
    return base != lang && base != "zh" && list.find(" " + base + " ") != std::string::npos;
}

inline FcPattern* Of(const Entry& e) {
    auto* p = new FcPattern;
    p->families = {e.family};
    p->file = e.file;
    p->index = e.index;
    return p;
}

}  // namespace VerdalithWebFonts

inline FcBool FcInit() {
    return FcTrue;
}
inline void FcFini() {}
inline FcPattern* FcPatternCreate() {
    return new FcPattern;
}
inline void FcPatternDestroy(FcPattern* p) {
    delete p;
}
inline FcBool FcPatternAddInteger(FcPattern*, const char*, int) {
    return FcTrue;
}
inline FcBool FcPatternAddBool(FcPattern*, const char*, FcBool) {
    return FcTrue;
}
inline FcBool FcPatternAddString(FcPattern* p, const char* object, const FcChar8* s) {
    if (std::strcmp(object, FC_FAMILY) == 0) p->families.emplace_back(reinterpret_cast<const char*>(s));
    return FcTrue;
}
inline FcLangSet* FcLangSetCreate() {
    return new FcLangSet;
}
inline void FcLangSetDestroy(FcLangSet* l) {
    delete l;
}
inline FcBool FcLangSetAdd(FcLangSet* l, const FcChar8* lang) {
    l->languages.emplace_back(reinterpret_cast<const char*>(lang));
    return FcTrue;
}
inline FcBool FcPatternAddLangSet(FcPattern* p, const char*, const FcLangSet* l) {
    if (!l->languages.empty()) p->language = l->languages.front();
    return FcTrue;
}
inline FcCharSet* FcCharSetCreate() {
    return new FcCharSet;
}
inline void FcCharSetDestroy(FcCharSet* c) {
    delete c;
}
inline FcBool FcCharSetAddChar(FcCharSet*, FcChar32) {
    return FcTrue;
}
inline FcBool FcCharSetHasChar(const FcCharSet*, FcChar32) {
    return FcTrue;
}
inline FcBool FcPatternAddCharSet(FcPattern*, const char*, const FcCharSet*) {
    return FcTrue;
}
inline FcBool FcConfigSubstitute(FcConfig*, FcPattern*, FcMatchKind) {
    return FcTrue;
}
inline void FcDefaultSubstitute(FcPattern*) {}
inline int FcStrCmpIgnoreCase(const FcChar8* a, const FcChar8* b) {
    return strcasecmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

inline FcResult FcPatternGetString(const FcPattern* p, const char* object, int n, FcChar8** s) {
    if (std::strcmp(object, FC_FAMILY) == 0) {
        if (n < 0 || static_cast<size_t>(n) >= p->families.size()) return FcResultNoId;
        *s = reinterpret_cast<FcChar8*>(const_cast<char*>(p->families[static_cast<size_t>(n)].c_str()));
        return FcResultMatch;
    }
    if (std::strcmp(object, FC_FILE) == 0 && n == 0 && !p->file.empty()) {
        *s = reinterpret_cast<FcChar8*>(const_cast<char*>(p->file.c_str()));
        return FcResultMatch;
    }
    return FcResultNoMatch;
}
inline FcResult FcPatternGetInteger(const FcPattern* p, const char* object, int n, int* i) {
    if (std::strcmp(object, FC_INDEX) != 0 || n != 0) return FcResultNoMatch;
    *i = p->index;
    return FcResultMatch;
}
inline FcResult FcPatternGetCharSet(const FcPattern*, const char*, int, FcCharSet** c) {
    static FcCharSet all;
    *c = &all;
    return FcResultMatch;
}

// "Noto Sans:bold" names the family before the first colon.
inline FcPattern* FcNameParse(const FcChar8* name) {
    auto* p = new FcPattern;
    std::string s(reinterpret_cast<const char*>(name));
    s = s.substr(0, s.find(':'));
    if (!s.empty()) p->families.push_back(s);
    return p;
}

inline FcPattern* FcFontMatch(FcConfig*, FcPattern* p, FcResult* result) {
    using namespace VerdalithWebFonts;
    *result = FcResultMatch;
    for (const std::string& family : p->families)
        for (const Entry& e : kTable)
            if (strcasecmp(e.family, family.c_str()) == 0) return Of(e);
    for (const Entry& e : kTable)
        if (Lists(e, p->language)) return Of(e);
    return Of(kTable[0]);
}

inline FcFontSet* FcFontSort(FcConfig*, FcPattern* p, FcBool, FcCharSet**, FcResult* result) {
    using namespace VerdalithWebFonts;
    *result = FcResultMatch;
    std::vector<FcPattern*> sorted;
    for (const Entry& e : kTable)
        if (Lists(e, p->language)) sorted.push_back(Of(e));
    for (const Entry& e : kTable)
        if (!Lists(e, p->language)) sorted.push_back(Of(e));
    auto* set = new FcFontSet;
    set->nfont = set->sfont = static_cast<int>(sorted.size());
    set->fonts = new FcPattern*[sorted.size()];
    for (size_t i = 0; i < sorted.size(); i++) set->fonts[i] = sorted[i];
    return set;
}
inline void FcFontSetDestroy(FcFontSet* set) {
    for (int i = 0; i < set->nfont; i++) delete set->fonts[i];
    delete[] set->fonts;
    delete set;
}
