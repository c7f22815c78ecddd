#include "src/language/CSVReader.h"

#include <cstddef>
#include <utility>

namespace Zorvane::GameKit {

namespace {

// Lines are measured in characters, not bytes, so that a short line of Cyrillic or CJK text is judged
// like its ASCII equivalent.
std::size_t CharacterCount(std::string_view line) {
    std::size_t count = 0;
    for (char c : line) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

void ReplaceEscapedLineFeeds(std::string& field) {
    std::size_t at = 0;
    while ((at = field.find("\\n", at)) != std::string::npos) {
        field.replace(at, 2, "\n");
        ++at;
    }
}

}  // namespace

std::vector<std::vector<std::string>> CSVReader::ReadRows(std::string_view data) {
    std::vector<std::vector<std::string>> rows;
    std::size_t lineStart = 0;
    while (lineStart <= data.size()) {
        std::size_t lineEnd = data.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = data.size();
        std::string_view line = data.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        if (std::size_t cr = line.find('\r'); cr != std::string_view::npos) line = line.substr(0, cr);
        if (CharacterCount(line) < 3) continue;

        std::vector<std::string> fields = Parse(line);
        for (std::string& field : fields) ReplaceEscapedLineFeeds(field);
        rows.push_back(std::move(fields));
    }
    return rows;
}

std::vector<std::string> CSVReader::Parse(std::string_view str) {
    std::vector<std::string> fields;
    // Signed on purpose: right after a closing quote and its comma the field start runs one past the
    // comma, and the "field has at least one character" test must see that as negative.
    const std::ptrdiff_t len = static_cast<std::ptrdiff_t>(str.size());
    auto field = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
        fields.emplace_back(str.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    };

    bool quoted = false;
    std::ptrdiff_t start = 0;
    for (std::ptrdiff_t i = 0; i < len; ++i) {
        const char c = str[static_cast<std::size_t>(i)];
        if (i == len - 1) {
            // Inside quotes the last character is taken for the closing quote and dropped, even when the
            // quote was left open. Drop the whole character, never half of a UTF-8 sequence.
            std::ptrdiff_t end = len;
            if (quoted) {
                end = i;
                while (end > start &&
                       (static_cast<unsigned char>(str[static_cast<std::size_t>(end)]) & 0xC0) == 0x80)
                    --end;
            }
            field(start, end);
            break;
        }
        if (c == '"') {
            if (!quoted) {
                start = i + 1;
                quoted = true;
                continue;
            }
            field(start, i);
            quoted = false;
            start = str[static_cast<std::size_t>(i) + 1] == ',' ? i + 2 : i + 1;
        }
        if (!quoted && c == ',' && i - start >= 1) {
            field(start, i);
            start = i + 1;
        }
    }
    return fields;
}

}  // namespace Zorvane::GameKit
