// Checks the shipped localisation table as the game reads it: through CSVReader, so that a stray comma,
// quote or short line in the asset shows up here instead of as a shifted column on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "src/language/CSVReader.h"

namespace Zorvane::GameKit {
namespace {

constexpr std::array<std::string_view, 16> kLangCodes = {
    "en", "ru", "de", "es", "fr", "hi", "it", "ja", "ko", "pl", "pt", "th", "tr", "zh_Hans", "zh_Hant", "ar"};

std::string ReadAsset() {
    std::ifstream in(VERDALITH_ASSET_DIR "/languages.csv", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Decodes UTF-8 strictly; none for any malformed, overlong or surrogate sequence.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80             ? 0
                    : (b & 0xE0) == 0xC0 ? 1
                    : (b & 0xF0) == 0xE0 ? 2
                    : (b & 0xF8) == 0xF0 ? 3
                                         : -1;
        if (extra < 0 || s.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        constexpr char32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

bool InRange(char32_t c, char32_t lo, char32_t hi) {
    return c >= lo && c <= hi;
}

// Spaces, digits and punctuation belong to no script and may appear in any language.
bool IsNeutral(char32_t c) {
    if (c < 0x80) return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    return c == 0x00A0 || c == 0x00A1 || c == 0x00BF || c == 0x2026 || InRange(c, 0x3000, 0x3003) ||
           InRange(c, 0xFF01, 0xFF1F);
}

bool IsLatin(char32_t c) {
    return (c < 0x80 && !IsNeutral(c)) || (InRange(c, 0x00C0, 0x024F) && c != 0x00D7 && c != 0x00F7) ||
           InRange(c, 0x1E00, 0x1EFF);
}
bool IsCyrillic(char32_t c) {
    return InRange(c, 0x0400, 0x04FF);
}
bool IsDevanagari(char32_t c) {
    return InRange(c, 0x0900, 0x097F);
}
bool IsThai(char32_t c) {
    return InRange(c, 0x0E00, 0x0E7F);
}
// The Arabic block holds the language's own comma and question mark as well as its letters and
// vowel marks.
bool IsArabic(char32_t c) {
    return InRange(c, 0x0600, 0x06FF) || InRange(c, 0x0750, 0x077F);
}
bool IsHangul(char32_t c) {
    return InRange(c, 0xAC00, 0xD7AF) || InRange(c, 0x1100, 0x11FF) || InRange(c, 0x3130, 0x318F);
}
bool IsHan(char32_t c) {
    return InRange(c, 0x4E00, 0x9FFF) || InRange(c, 0x3400, 0x4DBF);
}
bool IsJapanese(char32_t c) {
    return IsHan(c) || InRange(c, 0x3040, 0x30FF);
}

std::function<bool(char32_t)> ScriptOf(std::string_view code) {
    if (code == "ru") return IsCyrillic;
    if (code == "hi") return IsDevanagari;
    if (code == "th") return IsThai;
    if (code == "ar") return IsArabic;
    if (code == "ko") return IsHangul;
    if (code == "ja") return IsJapanese;
    if (code == "zh_Hans" || code == "zh_Hant") return IsHan;
    return IsLatin;
}

class LanguagesAsset : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        text = new std::string(ReadAsset());
        rows = new std::vector<std::vector<std::string>>(CSVReader::ReadRows(*text));
    }
    static void TearDownTestSuite() {
        delete rows;
        delete text;
    }
    static std::string* text;
    static std::vector<std::vector<std::string>>* rows;
};

std::string* LanguagesAsset::text = nullptr;
std::vector<std::vector<std::string>>* LanguagesAsset::rows = nullptr;

TEST_F(LanguagesAsset, HeaderListsTheLanguageCodesInOrder) {
    ASSERT_FALSE(rows->empty()) << "languages.csv is missing or empty at " VERDALITH_ASSET_DIR;
    const auto& header = rows->front();
    ASSERT_EQ(header.size(), kLangCodes.size() + 1);
    for (std::size_t k = 0; k < kLangCodes.size(); ++k)
        EXPECT_EQ(header[k + 1], kLangCodes[k]) << "column " << k + 1;
}

TEST_F(LanguagesAsset, EveryNonBlankLineBecomesARow) {
    // ReadRows silently drops lines shorter than three characters; a text row must never be one of them.
    std::size_t nonBlank = 0;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) ++nonBlank;
        EXPECT_EQ(line.find('\r'), std::string::npos) << "carriage return would cut: " << line;
    }
    EXPECT_EQ(rows->size(), nonBlank);
}

TEST_F(LanguagesAsset, EveryRowHasOneTextPerLanguage) {
    ASSERT_GT(rows->size(), 1u);
    for (std::size_t r = 1; r < rows->size(); ++r) {
        const auto& row = (*rows)[r];
        ASSERT_FALSE(row.empty());
        SCOPED_TRACE("row " + std::to_string(r) + " id " + row[0]);
        EXPECT_EQ(row.size(), kLangCodes.size() + 1);
        for (std::size_t k = 1; k < row.size(); ++k) {
            const std::string& t = row[k];
            EXPECT_FALSE(t.empty()) << "language " << kLangCodes[k - 1];
            if (t.empty()) continue;
            // A leading or trailing comma is what a doubled or trailing comma in the file parses into.
            EXPECT_NE(t.front(), ',') << t;
            EXPECT_NE(t.back(), ',') << t;
            EXPECT_NE(t.front(), ' ') << t;
            EXPECT_NE(t.back(), ' ') << t;
            EXPECT_EQ(t.find('"'), std::string::npos) << t;
            EXPECT_EQ(t.find('\n'), std::string::npos) << t << " (button texts stay on one line)";
        }
    }
}

TEST_F(LanguagesAsset, IdsAreUniqueSnakeCase) {
    const std::regex snake("[a-z][a-z0-9]*(_[a-z0-9]+)*");
    std::set<std::string> seen;
    for (std::size_t r = 1; r < rows->size(); ++r) {
        const std::string& id = (*rows)[r][0];
        EXPECT_TRUE(std::regex_match(id, snake)) << id;
        EXPECT_TRUE(seen.insert(id).second) << "duplicate id " << id;
    }
}

TEST_F(LanguagesAsset, HasTheTextsTheScreensUse) {
    std::set<std::string> ids;
    for (std::size_t r = 1; r < rows->size(); ++r) ids.insert((*rows)[r][0]);
    for (const char* id : {"play",          "tap_to_play",  "level",       "next",
                           "restart",       "retry",        "you_won",     "level_complete",
                           "you_lost",      "try_again",    "settings",    "sound",
                           "music",         "vibration",    "language",    "on",
                           "off",           "trailer_full", "upgrade",     "upgrade_capacity",
                           "upgrade_speed", "max",          "home",        "buy_home",
                           "farm_eggs",     "farm_meat",    "craft_table", "sprinkler",
                           "grass",         "eggs",         "meat",        "coins",
                           "loading",       "paused",       "resume",      "quit",
                           "back",          "free",         "locked",      "new_level",
                           "endless",       "drive_here",   "mow_grass",   "deliver"}) {
        EXPECT_TRUE(ids.count(id)) << "missing id " << id;
    }
}

TEST_F(LanguagesAsset, TextsAreValidUtf8InTheirLanguagesScript) {
    for (std::size_t r = 1; r < rows->size(); ++r) {
        const auto& row = (*rows)[r];
        for (std::size_t k = 1; k < row.size() && k <= kLangCodes.size(); ++k) {
            const std::string_view code = kLangCodes[k - 1];
            SCOPED_TRACE(row[0] + " [" + std::string(code) + "] " + row[k]);
            const auto chars = DecodeUtf8(row[k]);
            ASSERT_TRUE(chars.has_value()) << "invalid UTF-8";
            const auto inScript = ScriptOf(code);
            bool anyLetter = false;
            for (char32_t c : *chars) {
                if (IsNeutral(c)) continue;
                anyLetter = true;
                EXPECT_TRUE(inScript(c)) << "U+" << std::hex << static_cast<std::uint32_t>(c);
            }
            EXPECT_TRUE(anyLetter);
        }
    }
}

TEST_F(LanguagesAsset, LevelTextLeavesTheNumberToCode) {
    const auto level =
        std::find_if(rows->begin() + 1, rows->end(), [](const auto& row) { return row[0] == "level"; });
    ASSERT_NE(level, rows->end());
    for (std::size_t k = 1; k < level->size(); ++k) {
        EXPECT_EQ((*level)[k].find_first_of("0123456789"), std::string::npos) << (*level)[k];
    }
}

}  // namespace
}  // namespace Zorvane::GameKit
