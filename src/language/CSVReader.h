// CSVReader: splits the localisation table into rows and fields. Its quoting rules are the table's own,
// simpler than RFC 4180: a quoted field may hold commas but never a quote, and an empty field is never
// produced in the middle of a line (the comma that would end it begins the next field instead).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Zorvane::GameKit {

class CSVReader {
public:
    CSVReader() = delete;

    // One row per line of `data` that is at least 3 characters long once a carriage return and whatever
    // follows it are cut off. Inside every field the two characters backslash, 'n' become a line feed.
    static std::vector<std::vector<std::string>> ReadRows(std::string_view data);

    // The fields of one line. Works on UTF-8 bytes: every character the rules look at is ASCII, and no
    // byte of a multi-byte sequence can be mistaken for one.
    static std::vector<std::string> Parse(std::string_view str);
};

}  // namespace Zorvane::GameKit
