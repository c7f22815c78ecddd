#include "engine/core/JsonText.h"

#include <gtest/gtest.h>

using Engine::DescribeJsonKey;
using Engine::DescribeJsonValue;
using Engine::DumpJsonSafely;
using Engine::MaxJsonNesting;
using Engine::ParseJsonText;
using Json = nlohmann::json;

namespace {

// Arrays(3) gives "[[[]]]". Bracket number n stands in column n, so with a limit of 128 the first
// one too many is in column 129, however many follow.
std::string Arrays(int n) {
    return std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']');
}

TEST(JsonText, RefusesWithThePlaceWhatTheLibraryWouldThrowOn) {
    struct Case {
        std::string text, expected;  // expected empty: accepted
    } cases[] = {
        {R"({"a": [1, 2.5, -3e10, 18446744073709551615]})", ""},
        {Arrays(MaxJsonNesting), ""},
        {Arrays(MaxJsonNesting + 1), "f.json:1:129: nested deeper than 128 levels"},
        {Arrays(50000), "f.json:1:129: nested deeper than 128 levels"},
        {R"({"s": "[[[[", "a": )" + Arrays(MaxJsonNesting - 1) + "}", ""},  // brackets in a text do not count
        {"{\n  \"x\": 1e400}", "f.json:2:8: number out of range '1e400'"},
        {"[-1e400]", "f.json:1:2: number out of range '-1e400'"},
        {"[1, 2", "f.json:1:6: not valid JSON (syntax error"},
        {"{\"bad\": \"\xff\"}", "not valid JSON"},
        {"", "f.json:1:1: not valid JSON"},
        {"[1] 2", "not valid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        Json out = "untouched";
        std::string error;
        bool ok = ParseJsonText(c.text, "f.json", out, error);
        EXPECT_EQ(ok, c.expected.empty()) << error;
        if (!c.expected.empty()) {
            // A substring is enough: some rows give only the start of the message, others only the
            // part without a place.
            EXPECT_NE(error.find(c.expected), std::string::npos) << error;
            EXPECT_EQ(out, Json("untouched")) << "a refused text leaves the output as it was";
        }
    }
}

TEST(JsonText, DescriptionsAreShortAndSafeWhateverTheValue) {
    // Built in code: values deeper than any parse allows, and bytes that are not UTF-8.
    Json deep = Json::array();
    for (int i = 0; i < 100000; i++) deep = Json::array({std::move(deep)});
    Json wide = Json::array();
    for (int i = 0; i < 100000; i++) wide.push_back(i);
    struct Case {
        Json value;
        std::string expected;
    } cases[] = {
        {Json{{"a", 1}}, R"({"a":1})"},
        {Json::array({1.5, "x", nullptr}), R"([1.5,"x",null])"},
        {std::move(deep), std::string(37, '[') + "..."},
        {std::move(wide), "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,1..."},
        {Json(std::string(1 << 20, 'z')), "\"" + std::string(36, 'z') + "..."},
        {Json("caf\xe9"), "\"caf\xef\xbf\xbd\""},
    };
    for (const auto& c : cases) {
        std::string d = DescribeJsonValue(c.value);
        EXPECT_EQ(d, c.expected);
        EXPECT_LE(d.size(), 40u);
    }
    EXPECT_EQ(DumpJsonSafely(Json{{"sceneName", "Level\xff"}}, -1), "{\"sceneName\":\"Level\xef\xbf\xbd\"}");
    // A key from a file, for an error line: escaped, so it stays one line, and cut short.
    EXPECT_EQ(DescribeJsonKey("positon"), "positon");
    EXPECT_EQ(DescribeJsonKey("scr\ne\t\x01"), "scr\\ne\\t\\u0001");
    EXPECT_EQ(DescribeJsonKey(std::string(1000, 'k')), std::string(37, 'k') + "...");
}

}  // namespace
