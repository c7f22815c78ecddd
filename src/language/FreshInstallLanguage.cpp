// A fresh install speaks the system's language when the game has it. The save files sit below
// the language table, so the table hands its answer in as the game's code loads.
#include "src/language/LanguageManager.h"
#include "src/save/SaveLoad.h"

namespace Zorvane::GameKit {
namespace {
const bool freshInstallLanguage = [] {
    SaveLoad::SetFreshInstallLanguage(&LanguageManager::SystemLanguage);
    return true;
}();
}  // namespace
}  // namespace Zorvane::GameKit
