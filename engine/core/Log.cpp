#include "engine/core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Engine {
namespace {

// A line's shape: its level and its text with every run of digits taken as one "#", so that
// "Skipping frame 31" and "Skipping frame 32" are the same line as far as a reader goes.
std::string Shape(LogLevel level, std::string_view message) {
    std::string shape(1, level == LogLevel::Error ? 'E' : 'I');
    bool inDigits = false;
    for (char c : message) {
        bool digit = c >= '0' && c <= '9';
        if (!digit)
            shape += c;
        else if (!inDigits)
            shape += '#';
        inDigits = digit;
    }
    return shape;
}

std::FILE* StreamOf(LogLevel level) {
    return level == LogLevel::Error ? stderr : stdout;
}

const char* NameOf(LogLevel level) {
    return level == LogLevel::Error ? "error" : "info";
}

struct LogState {
    std::vector<LogEntry> entries;
    int errors = 0;
    LogLevel printLevel = LogLevel::Info;
    bool printing = true;
    // The run of printed lines of one shape: its first line is printed, the rest counted.
    std::string runShape;
    LogLevel runLevel = LogLevel::Info;
    long long repeats = 0;

    void EndRun() {
        if (repeats > 0) {
            std::FILE* out = StreamOf(runLevel);
            std::fprintf(out, "[%s] (repeated %lld times)\n", NameOf(runLevel), repeats);
            std::fflush(out);
        }
        repeats = 0;
        runShape.clear();
    }

    void Print(LogLevel level, std::string_view message) {
        std::string shape = Shape(level, message);
        if (!runShape.empty() && shape == runShape) {
            repeats++;
            return;
        }
        EndRun();
        runShape = std::move(shape);
        runLevel = level;
        std::FILE* out = StreamOf(level);
        std::fprintf(out, "[%s] %.*s\n", NameOf(level), int(message.size()), message.data());
        std::fflush(out);
    }
};
// Never destroyed: objects torn down at exit may still log. The repeats of the last run are
// printed at exit all the same.
LogState& State() {
    static LogState& s = []() -> LogState& {
        auto* state = new LogState;
        std::atexit([] { State().EndRun(); });
        return *state;
    }();
    return s;
}
// Bounded so that a run that logs every frame cannot grow without limit.
constexpr size_t MaxKept = 20000;

void Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    if (level == LogLevel::Error) ++s.errors;
    if (s.entries.size() >= MaxKept) s.entries.erase(s.entries.begin(), s.entries.begin() + MaxKept / 2);
    s.entries.push_back({level, std::string(message)});
    if (s.printing && level >= s.printLevel) s.Print(level, message);
}
}  // namespace

void Log::Info(std::string_view m) {
    Write(LogLevel::Info, m);
}
void Log::Error(std::string_view m) {
    Write(LogLevel::Error, m);
}
void Log::SetPrintLevel(LogLevel level) {
    State().printLevel = level;
}
void Log::SetPrinting(bool on) {
    if (!on) State().EndRun();
    State().printing = on;
}
void Log::FlushRepeats() {
    State().EndRun();
}
const std::vector<LogEntry>& Log::Entries() {
    return State().entries;
}
int Log::ErrorCount() {
    return State().errors;
}
void Log::Clear() {
    State().entries.clear();
    State().errors = 0;
}
bool Log::Contains(std::string_view fragment) {
    return CountContaining(fragment) > 0;
}
int Log::CountContaining(std::string_view fragment) {
    int n = 0;
    for (const auto& e : State().entries)
        if (e.message.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace Engine
