// OccluderFade sits on the camera and keeps the player's mower in sight: whatever stands
// between the camera and the mower (a tree's crown, a barn, a run of fence) dissolves while it
// is in the way and comes back once it is not.
//
//   - The sight line runs from the camera to a point `lookHeight` above the mower's feet and is
//     `radius` thick, about the mower's own size, so an object that hides only a wheel fades too.
//   - A renderer is in the way when its mesh's bounds, placed in the world, meet the sight line.
//     The mower's own parts never count, nor does flat ground under it: the line stays above it.
//   - Fading is eased both ways over `fadeTime` seconds of real time, down to `fadedTo`, so a
//     tree the mower slips behind does not blink. During a camera visit nothing is faded: the
//     camera shows a building then, and that building must be seen whole.
//   - Disabling the component (or losing the camera) gives every renderer it faded its whole look.
#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace Verdalith {

class OccluderFade : public Engine::Component {
public:
    float fadedTo = 0.3f;     // the fade an object in the way eases to
    float fadeTime = 0.25f;   // seconds from whole to faded, and back
    float radius = 0.6f;      // metres: the thickness of the sight line
    float lookHeight = 0.8f;  // metres above the mower's feet the camera looks at

    void AfterFrame() override;
    void OnDisabled() override;

    // True when the renderer's mesh bounds meet the segment from `from` to `to` thickened by `pad`.
    static bool Blocks(const Engine::MeshRenderer& renderer, Engine::Vec3 from, Engine::Vec3 to, float pad);

private:
    // Renderers this component has faded and not yet given back their whole look.
    std::vector<Engine::Ref<Engine::MeshRenderer>> faded;
};

}  // namespace Verdalith
