/*
 * Keeps one list of named functions, each tied to a launch moment, and runs or names those of a
 * given moment.
 */
#include "engine/scene/Startup.h"

#include <vector>

namespace Engine {

namespace {
struct Entry {
    StartupMoment moment;
    std::string name;
    std::function<void()> fn;
};
std::vector<Entry>& Entries() {
    // Built on first use, so static StartupEntry objects in other files can register whatever the
    // order of static initialisation.
    static std::vector<Entry> entries;
    return entries;
}
}  // namespace

void Startup::Register(StartupMoment moment, std::string name, std::function<void()> fn) {
    Entries().push_back({moment, std::move(name), std::move(fn)});
}

void Startup::Run(StartupMoment moment) {
    // A function may register more entries while running; the copy keeps this loop valid, and they
    // wait for a later Run.
    std::vector<Entry> copy = Entries();
    for (auto& e : copy)
        if (e.moment == moment) e.fn();
}

std::vector<std::string> Startup::Names(StartupMoment moment) {
    std::vector<std::string> out;
    for (auto& e : Entries())
        if (e.moment == moment) out.push_back(e.name);
    return out;
}

}  // namespace Engine
