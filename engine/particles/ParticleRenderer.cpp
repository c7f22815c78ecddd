#include "engine/particles/ParticleRenderer.h"

#include "engine/particles/ParticleSystem.h"
#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"

namespace Engine {

static Registration<ParticleRenderer> particleRendererType("ParticleRenderer", [](auto& t) {
    t.Field("mesh", &ParticleRenderer::mesh);
    t.Field("material", &ParticleRenderer::material);
    t.Field("color", &ParticleRenderer::color);
    t.Field("grass", &ParticleRenderer::grass);
});

ParticleSystem* ParticleRenderer::System() const {
    return GetObject().GetComponent<ParticleSystem>();
}

int ParticleRenderer::VisibleCount() const {
    if (!Active()) return 0;
    ParticleSystem* system = System();
    return system ? system->ParticleCount() : 0;
}

}  // namespace Engine
