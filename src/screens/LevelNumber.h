// LevelNumber: the title of a level names it the way the player counts levels, from 1 ("LEVEL 3"
// for level index 2), after whatever label the localisation gives. It is set once, as the
// level opens, so the title keeps the number of the level played even after winning raises
// the index.
#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "src/language/LanguageManager.h"

namespace Verdalith {

class LevelNumber : public Engine::Component {
public:
    Engine::Ref<Zorvane::GameKit::StringRead> label;

    void BeforeFirstFrame() override;
};

}  // namespace Verdalith
