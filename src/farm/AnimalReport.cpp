// The run report's `animals`: how many animals were alive in play at exit, so a headless
// run shows that the level's animals lived through it.
#include <nlohmann/json.hpp>

#include "engine/platform/Report.h"
#include "src/farm/Animal.h"

namespace {
Engine::ReportProvider animalsReport([](nlohmann::json& j) {
    j["animals"] = Verdalith::Animal::AliveCount();
});
}  // namespace
