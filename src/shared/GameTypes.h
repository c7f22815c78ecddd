// The kit's shared types under the game's own namespace, so that the game's code speaks of
// ResourceTriple, GameStates or Vec3 as the kit's code does.
#pragma once

#include "src/shared/Types.h"

namespace Verdalith {
using Zorvane::GameKit::GameStates;
using Zorvane::GameKit::ImpactStyle;
using Zorvane::GameKit::OnValueChanged;
using Zorvane::GameKit::ResourceTriple;
using Zorvane::GameKit::ResourceTypes;
using Zorvane::GameKit::Rgba;
using Zorvane::GameKit::SceneEvent;
using Zorvane::GameKit::Vec2;
using Zorvane::GameKit::Vec3;
}  // namespace Verdalith
