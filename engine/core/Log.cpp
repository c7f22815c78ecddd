#include "engine/core/Log.h"

#include <cstdio>

namespace Engine {
namespace {
struct LogState {
    std::vector<LogEntry> entries;
    int errors = 0;
    LogLevel printLevel = LogLevel::Info;
    bool printing = true;
};
LogState& State() {
    static LogState s;
    return s;
}
// Bounded so that a run that logs every frame cannot grow without limit.
constexpr size_t MaxKept = 20000;

void Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    if (level == LogLevel::Error) ++s.errors;
    if (s.entries.size() >= MaxKept) s.entries.erase(s.entries.begin(), s.entries.begin() + MaxKept / 2);
    s.entries.push_back({level, std::string(message)});
    if (s.printing && level >= s.printLevel) {
        std::FILE* out = level == LogLevel::Error ? stderr : stdout;
        std::fprintf(out, "[%s] %.*s\n", level == LogLevel::Error ? "error" : "info", int(message.size()),
                     message.data());
        std::fflush(out);
    }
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
    State().printing = on;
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
