// Reading JSON text that may be hostile (scenes, templates, pointer scripts, balance and
// mixer data): one nesting limit, every library error caught, and every refusal naming the
// file, line and column. Also the short, always-safe description of a value used in errors.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace Engine {

// Arrays and objects nested deeper than this are refused while parsing. The scene builder,
// the value describer and JSON copies walk values recursively, so unbounded nesting would
// overflow the stack; the game's own data nests about ten levels.
inline constexpr int MaxJsonNesting = 128;

// False with "file:line:column: why" for text that is not JSON, a number that does not fit a
// double (1e400), or nesting beyond MaxJsonNesting. Never throws.
bool ParseJsonText(std::string_view text, const std::string& file, nlohmann::json& out, std::string& error);

// "file:line:column" of a byte offset into `text`.
std::string JsonTextPlace(std::string_view text, size_t offset, const std::string& file);

// The value as compact JSON, cut to `limit` characters with "..." (work and recursion are
// bounded by the limit, whatever the depth or size of the value). Bytes that are not UTF-8
// are replaced rather than thrown on.
std::string DescribeJsonValue(const nlohmann::json& v, size_t limit = 40);

// A key read from a file, for an error line: escaped as in JSON (a newline shows as \n, so the
// error stays one line and a file cannot forge log lines) and cut to `limit` characters with "...".
std::string DescribeJsonKey(const std::string& key, size_t limit = 40);

// The JSON text of `v` for a file a person reads (a report): indented, and invalid UTF-8 in
// strings (a file name from the command line) replaced instead of thrown on.
std::string DumpJsonSafely(const nlohmann::json& v, int indent = 2);

}  // namespace Engine
