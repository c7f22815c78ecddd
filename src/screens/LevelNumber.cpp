#include "src/screens/LevelNumber.h"

#include <string>

#include "engine/scene/Registry.h"
#include "src/state/GameController.h"

namespace Verdalith {

static Engine::Registration<LevelNumber> levelNumberType("LevelNumber", [](auto& t) {
    t.Field("label", &LevelNumber::label);
});

void LevelNumber::BeforeFirstFrame() {
    auto* l = label.Get();
    if (!l) return;
    // Widened first: a save can hold the largest level index.
    const long long shown = static_cast<long long>(Zorvane::GameKit::GameController::LevelIndex()) + 1;
    l->Change(l->id, " " + std::to_string(shown));
}

}  // namespace Verdalith
