// The run report (--report FILE): layers and game code add their fields through
// providers, and the app writes the whole object at exit.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

namespace Engine {

class Report {
public:
    static void AddProvider(std::function<void(nlohmann::json&)> provider);
    static nlohmann::json Collect();
};

struct ReportProvider {
    explicit ReportProvider(std::function<void(nlohmann::json&)> p) { Report::AddProvider(std::move(p)); }
};

}  // namespace Engine
