/*
 * Collecting runs the stored callbacks in registration order over one shared JSON object.
 */
#include "engine/platform/Report.h"

#include <vector>

namespace Engine {

namespace {
// Built on first use, so a ReportProvider constructed during static initialisation finds the list
// ready.
std::vector<std::function<void(nlohmann::json&)>>& Providers() {
    static std::vector<std::function<void(nlohmann::json&)>> p;
    return p;
}
}  // namespace

void Report::AddProvider(std::function<void(nlohmann::json&)> provider) {
    Providers().push_back(std::move(provider));
}

nlohmann::json Report::Collect() {
    nlohmann::json j = nlohmann::json::object();
    for (auto& p : Providers()) p(j);
    return j;
}

}  // namespace Engine
