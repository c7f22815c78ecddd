// The rule of the application-wide components placed in scenes: the first instance becomes
// Instance and keeps its object across scene loads; a later one destroys its own object on
// creation. Instance is never cleared (a Ref reads as none once the object is gone).
#pragma once

#include "engine/scene/Object.h"
#include "engine/scene/Ref.h"

namespace Zorvane::GameKit {

// Call first thing in OnCreate; false means this instance has removed itself.
template <typename T>
bool ClaimApplicationWide(Engine::Ref<T>& instance, T* self) {
    if (instance.Get()) {
        Engine::DestroyNow(&self->GetObject());
        return false;
    }
    instance.Reset(self);
    // Kept at the top of the scene: keeping a child would keep its whole scene root.
    self->GetObject().SetParent(nullptr);
    self->GetObject().KeepAcrossLoads();
    return true;
}

}  // namespace Zorvane::GameKit
