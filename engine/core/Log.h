// The log: information and error lines, printed and also kept in memory so that tests
// can read what a run reported. Printing collapses a run of lines of the same shape (the
// same level and text, digits aside) into its first line and "(repeated N times)", written
// when a line of another shape comes or the program ends; memory keeps every line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class LogLevel { Info = 0, Error = 1 };

struct LogEntry {
    LogLevel level;
    std::string message;
};

class Log {
public:
    static void Info(std::string_view message);
    static void Error(std::string_view message);

    // Lines below this level are kept in memory but not printed.
    static void SetPrintLevel(LogLevel level);
    static void SetPrinting(bool on);
    // Prints the "(repeated N times)" line of the current run now, if it has repeats.
    static void FlushRepeats();

    static const std::vector<LogEntry>& Entries();
    static int ErrorCount();
    static void Clear();
    // True when some kept line contains `fragment`.
    static bool Contains(std::string_view fragment);
    static int CountContaining(std::string_view fragment);
};

}  // namespace Engine
