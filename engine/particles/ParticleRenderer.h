// ParticleRenderer: draws the particles of the ParticleSystem on its object. Nothing draws yet;
// it keeps the look (mesh and material colour) for the renderer to come, and its enabled switch
// is how game code shows or hides a system's particles without touching the particles.
#pragma once

#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace Engine {

class ParticleSystem;

class ParticleRenderer : public Component {
public:
    std::string mesh = "Quad";     // built-in shape or mesh asset drawn once per particle
    std::string material;          // material asset; empty for the default particle material
    Color color = Color::White();  // material colour, multiplied with each particle's colour
    // Drawn as grass: each particle stands up with a turn of its own, bends away from the
    // positions in "_GrassAffectors" and sways in the renderer's wind, more towards its tip.
    bool grass = false;

    // The system on the same object, or null.
    ParticleSystem* System() const;
    // How many particles a draw would show now: the system's count while this renderer is
    // enabled on a shown object, else 0.
    int VisibleCount() const;
    Color MaterialColor() const { return color; }
    void SetMaterialColor(Color c) { color = c; }
};

}  // namespace Engine
