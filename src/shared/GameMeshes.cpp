// GameMeshes: the mower, its trailer, the animals, the buildings and the props, built from code
// with the engine's mesh builder and handed to its mesh library when the game's code loads.
// Sections: palette · the meshes · registration.
#include "src/shared/GameMeshes.h"

#include <cmath>

#include "engine/core/Trig.h"
#include "engine/render/MeshBuilder.h"
#include "engine/render/MeshLibrary.h"
#include "engine/scene/Startup.h"

namespace Verdalith {

namespace {

using Engine::Color;
using Engine::MeshBuilder;
using Engine::MeshData;
using Engine::Pi;
using Engine::Quat;
using Engine::Rad2Deg;
using Engine::Vec3;

Color Tinted(float r, float g, float b) {
    return MeshBuilder::Tinted(r, g, b);
}
Color Fixed(float r, float g, float b) {
    return MeshBuilder::Fixed(r, g, b);
}

// ---- palette ----------------------------------------------------------------------------

const Color White = Tinted(1, 1, 1);
const Color Yellow = Fixed(1.0f, 0.8f, 0.15f);
const Color Tyre = Fixed(0.1f, 0.1f, 0.11f);
const Color Metal = Tinted(0.72f, 0.74f, 0.78f);
const Color DarkMetal = Fixed(0.28f, 0.29f, 0.32f);
const Color TrimWhite = Fixed(0.97f, 0.97f, 0.95f);
const Color BarnRed = Tinted(0.8f, 0.2f, 0.17f);
const Color Slate = Fixed(0.33f, 0.34f, 0.4f);
const Color Wood = Tinted(0.62f, 0.42f, 0.25f);
const Color DarkWood = Tinted(0.45f, 0.29f, 0.16f);
const Color Glass = Fixed(0.62f, 0.82f, 0.96f);
const Color Egg = Fixed(1.0f, 0.96f, 0.88f);
const Color Pink = Fixed(0.95f, 0.52f, 0.55f);
const Color Blue = Tinted(0.2f, 0.45f, 0.88f);
const Color Leaf = Tinted(0.3f, 0.68f, 0.3f);

Quat Roll90() {
    return Quat::Euler(0, 0, 90);
}

// ---- the meshes --------------------------------------------------------------------------

MeshData MowerBody() {
    // Placed at the hull, 0.45 above the ground; wheels sit at ±0.55..0.6 across.
    MeshBuilder b("mower_body");
    b.Box({0, -0.05f, 0}, {0.8f, 0.25f, 1.9f}, White);        // chassis
    b.Box({0, -0.25f, 0.04f}, {1.15f, 0.12f, 0.48f}, White);  // cutting deck between the wheels
    b.Box({0, 0.2f, 0.5f}, {0.72f, 0.3f, 0.8f}, White);       // hood
    b.Box({0, 0.15f, -0.55f}, {0.8f, 0.5f, 0.7f}, White);     // rear body
    b.Box({0, 0.42f, -0.55f}, {1.5f, 0.06f, 0.75f}, White);   // fender over the rear wheels
    b.Box({0, -0.02f, 0.97f}, {0.9f, 0.12f, 0.08f}, Yellow);  // bumper
    b.Box({0, 0.36f, 0.5f}, {0.2f, 0.02f, 0.82f}, Yellow);    // hood stripe
    b.Box({0, 0.12f, 0.5f}, {0.74f, 0.06f, 0.6f}, Yellow);    // side stripe
    b.Box({0, -0.25f, 0.04f}, {1.17f, 0.04f, 0.5f}, Yellow);  // deck edge
    for (float x : {-0.22f, 0.22f}) b.Box({x, 0.25f, 0.905f}, {0.14f, 0.08f, 0.02f}, Fixed(1, 1, 0.8f));
    b.Box({0, 0.15f, 0.905f}, {0.22f, 0.12f, 0.02f}, DarkMetal);   // grille
    b.Cylinder({0.28f, 0.45f, 0.8f}, 0.04f, 0.22f, 6, DarkMetal);  // exhaust
    b.Cylinder({0, 0.575f, 0.3f}, 0.035f, 0.45f, 6, DarkMetal);    // steering column
    return b.Finish();
}

MeshData MowerSeat() {
    MeshBuilder b("mower_seat");
    Color cushion = Tinted(0.15f, 0.15f, 0.17f);
    b.Box({0, 0, 0}, {0.5f, 0.1f, 0.42f}, cushion);
    b.Box({0, 0.25f, -0.19f}, {0.5f, 0.42f, 0.08f}, cushion, Quat::Euler(-10, 0, 0));
    b.Box({0, 0.46f, -0.23f}, {0.52f, 0.05f, 0.1f}, Yellow, Quat::Euler(-10, 0, 0));
    b.Box({0, -0.1f, 0}, {0.25f, 0.12f, 0.25f}, DarkMetal);
    return b.Finish();
}

MeshData SteeringWheel() {
    MeshBuilder b("steering_wheel");
    const int pieces = 10;
    const float radius = 0.2f;
    for (int k = 0; k < pieces; k++) {
        float a = 2 * Pi * static_cast<float>(k) / pieces;
        b.Box({radius * Engine::Trig::Cos(a), 0, radius * Engine::Trig::Sin(a)},
              {0.035f, 0.035f, 2 * Pi * radius / pieces + 0.01f}, Tyre, Quat::Euler(0, -a * Rad2Deg, 0));
    }
    b.Box({0, 0, 0}, {2 * radius, 0.02f, 0.03f}, Metal);
    b.Cylinder({0, 0.01f, 0}, 0.05f, 0.05f, 8, Yellow);
    b.Cylinder({0, -0.15f, 0}, 0.03f, 0.3f, 6, DarkMetal);
    return b.Finish();
}

MeshData Wheel(const char* name, float radius, float width) {
    // Centred on the axle, which runs along x, so the object's height is the radius.
    MeshBuilder b(name);
    b.Cylinder({0, 0, 0}, radius, width, 12, Tyre, Roll90());
    b.Cylinder({0, 0, 0}, radius * 0.55f, width + 0.03f, 8, Yellow, Roll90());
    b.Cylinder({0, 0, 0}, radius * 0.18f, width + 0.07f, 6, Fixed(0.75f, 0.75f, 0.78f), Roll90());
    return b.Finish();
}

MeshData Blade() {
    MeshBuilder b("blade");
    b.Box({0, 0, 0}, {0.7f, 0.02f, 0.09f}, Metal);
    for (int side = -1; side <= 1; side += 2)
        b.Box({static_cast<float>(side) * 0.33f, 0.012f, 0.03f}, {0.08f, 0.015f, 0.1f}, Metal,
              Quat::Euler(0, 0, static_cast<float>(side) * 12.0f));
    b.Cylinder({0, 0.02f, 0}, 0.06f, 0.05f, 8, DarkMetal);
    return b.Finish();
}

MeshData Clipping() {
    // Drawn at a particle's size (about 0.1), so it is built a unit across.
    MeshBuilder b("clipping");
    b.Box({0, 0, 0}, {1.0f, 0.25f, 0.55f}, Tinted(0.95f, 0.95f, 0.95f), Quat::Euler(0, 25, 10));
    return b.Finish();
}

MeshData GrassBlade() {
    // One tapered triangle 0.4 high and a unit wide before the particle's size: a field holds
    // tens of thousands, and a software rasteriser pays for every triangle it sets up. White
    // towards the tip and pale grey at the root, so the particle's colour is the grass colour;
    // the vertex shader bends the tip.
    MeshBuilder b("grass_blade");
    b.Face({{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0.4f, 0}}, {0, 0, -1},
           std::vector<Color>{Tinted(0.55f, 0.55f, 0.55f), Tinted(0.55f, 0.55f, 0.55f), Tinted(1, 1, 1)});
    return b.Finish();
}

MeshData DepositPad() {
    // The home's deposit zone, 4 by 2.5; its arrow points at the home (+z).
    MeshBuilder b("deposit_pad");
    b.Box({0, 0.02f, 0}, {4.0f, 0.04f, 2.5f}, White);
    b.Box({0, 0.045f, -0.35f}, {0.35f, 0.01f, 0.9f}, Yellow);
    b.Face({{-0.55f, 0.05f, 0.1f}, {0.55f, 0.05f, 0.1f}, {0, 0.05f, 0.75f}}, Vec3::Up(), Yellow);
    return b.Finish();
}

MeshData Home() {
    // Fills its 4 x 3 x 4 collider; the door faces -z, towards the deposit zone.
    MeshBuilder b("home");
    b.Box({0, 1.0f, 0}, {3.6f, 2.0f, 3.6f}, White);
    b.Box({0, 0.1f, 0}, {3.7f, 0.2f, 3.7f}, TrimWhite);
    b.Gable({0, 2.0f, 0}, 3.6f, 3.6f, 1.0f, false, White);
    b.Gable({0, 2.0f, 0}, 4.1f, 4.2f, 1.15f, false, Fixed(0.85f, 0.25f, 0.2f));  // the red roof
    b.Box({1.0f, 2.8f, 0.6f}, {0.4f, 0.9f, 0.4f}, Fixed(0.62f, 0.32f, 0.26f));   // chimney
    b.Box({0, 0.65f, -1.81f}, {0.8f, 1.3f, 0.04f}, Fixed(0.5f, 0.3f, 0.17f));    // door
    b.Box({0.28f, 0.65f, -1.84f}, {0.07f, 0.07f, 0.03f}, Yellow);                // knob
    b.Box({0, 0.05f, -2.0f}, {1.2f, 0.1f, 0.4f}, Fixed(0.6f, 0.6f, 0.62f));      // step
    for (float x : {-1.1f, 1.1f}) {
        b.Box({x, 1.2f, -1.805f}, {0.72f, 0.66f, 0.03f}, TrimWhite);
        b.Box({x, 1.2f, -1.815f}, {0.58f, 0.52f, 0.03f}, Glass);
    }
    for (float x : {-1.805f, 1.805f}) {
        b.Box({x, 1.2f, 0}, {0.03f, 0.66f, 0.72f}, TrimWhite);
        b.Box({x + (x < 0 ? -0.01f : 0.01f), 1.2f, 0}, {0.03f, 0.52f, 0.58f}, Glass);
    }
    return b.Finish();
}

void Crate(MeshBuilder& b) {
    b.Box({0, 0.15f, 0}, {0.6f, 0.3f, 0.45f}, White);
    b.Box({0, 0.15f, 0}, {0.62f, 0.05f, 0.47f}, Fixed(0.72f, 0.55f, 0.35f));
    b.Box({0, 0.29f, 0}, {0.62f, 0.03f, 0.47f}, Fixed(0.72f, 0.55f, 0.35f));
}

MeshData EggBox() {
    MeshBuilder b("egg_box");
    Crate(b);
    for (float x : {-0.18f, 0.0f, 0.18f})
        for (float z : {-0.1f, 0.1f}) b.Sphere({x, 0.36f, z}, {0.075f, 0.095f, 0.075f}, 4, 6, Egg);
    return b.Finish();
}

MeshData MeatBox() {
    MeshBuilder b("meat_box");
    Crate(b);
    for (float x : {-0.13f, 0.13f}) {
        b.Sphere({x, 0.34f, 0}, {0.14f, 0.05f, 0.1f}, 3, 8, Pink);
        b.Box({x, 0.36f, 0.13f}, {0.04f, 0.04f, 0.12f}, Egg);
        b.Sphere({x, 0.36f, 0.2f}, {0.035f, 0.035f, 0.035f}, 3, 5, Egg);
    }
    return b.Finish();
}

// A red barn with white trim, 4 wide and 3.5 deep, its door on the -z side.
void Barn(MeshBuilder& b) {
    const float w = 4.0f, d = 3.5f, wallH = 2.5f, rise = 1.2f;
    b.Box({0, wallH / 2, 0}, {w, wallH, d}, BarnRed);
    b.Gable({0, wallH, 0}, w, d, rise, true, BarnRed);
    b.RoofSlabs({0, wallH, 0}, w, d, rise, 0.25f, 0.12f, Slate);
    for (float x : {-w / 2, w / 2})
        for (float z : {-d / 2, d / 2}) b.Box({x, wallH / 2, z}, {0.14f, wallH, 0.14f}, TrimWhite);
    b.Box({0, 0.975f, -d / 2 - 0.015f}, {1.75f, 1.95f, 0.03f}, TrimWhite);
    b.Box({0, 0.9f, -d / 2 - 0.03f}, {1.5f, 1.7f, 0.03f}, Fixed(0.62f, 0.14f, 0.12f));
    float brace = Engine::Trig::Atan2(1.7f, 1.5f) * Rad2Deg;
    for (float s : {-1.0f, 1.0f})
        b.Box({0, 0.9f, -d / 2 - 0.05f}, {2.2f, 0.1f, 0.02f}, TrimWhite, Quat::Euler(0, 0, s * brace));
    b.Box({0, wallH + 0.45f, -d / 2 - 0.015f}, {0.7f, 0.7f, 0.03f}, TrimWhite);
    b.Box({0, wallH + 0.45f, -d / 2 - 0.03f}, {0.5f, 0.5f, 0.03f}, Fixed(0.25f, 0.18f, 0.15f));
}

MeshData FarmEggs() {
    MeshBuilder b("farm_eggs");
    Barn(b);
    b.Cylinder({0, 3.8f, -1.2f}, 0.4f, 0.15f, 10, Fixed(0.65f, 0.45f, 0.25f));  // nest on the ridge
    b.Sphere({0, 4.2f, -1.2f}, {0.3f, 0.4f, 0.3f}, 5, 8, Egg);
    return b.Finish();
}

MeshData FarmMeat() {
    MeshBuilder b("farm_meat");
    Barn(b);
    b.Cylinder({2.8f, 2.0f, 0.6f}, 0.75f, 4.0f, 12, Fixed(0.88f, 0.88f, 0.85f));  // silo
    b.Sphere({2.8f, 4.0f, 0.6f}, {0.75f, 0.55f, 0.75f}, 4, 12, Fixed(0.8f, 0.22f, 0.18f));
    b.Sphere({0, 4.05f, -1.0f}, {0.45f, 0.3f, 0.25f}, 4, 8, Pink);  // a ham over the door
    b.Box({0.5f, 4.05f, -1.0f}, {0.35f, 0.08f, 0.08f}, Egg);
    return b.Finish();
}

MeshData CraftTable() {
    MeshBuilder b("craft_table");
    b.Box({0, 0.85f, 0}, {1.6f, 0.1f, 0.9f}, Wood);
    for (float x : {-0.7f, 0.7f})
        for (float z : {-0.35f, 0.35f}) b.Box({x, 0.4f, z}, {0.1f, 0.8f, 0.1f}, DarkWood);
    b.Box({0, 0.25f, 0}, {1.4f, 0.06f, 0.06f}, DarkWood);
    b.Box({0.35f, 0.915f, 0.1f}, {0.45f, 0.03f, 0.16f}, Metal);     // saw
    b.Box({-0.3f, 0.92f, -0.1f}, {0.35f, 0.04f, 0.04f}, DarkWood);  // hammer handle
    b.Box({-0.47f, 0.94f, -0.1f}, {0.06f, 0.08f, 0.16f}, Fixed(0.4f, 0.4f, 0.45f));
    b.Box({-0.55f, 0.98f, 0.25f}, {0.2f, 0.16f, 0.2f}, Fixed(0.85f, 0.25f, 0.2f));  // vice
    return b.Finish();
}

MeshData SprinklerBase() {
    MeshBuilder b("sprinkler_base");
    b.Cylinder({0, 0.075f, 0}, 0.35f, 0.15f, 12, Blue);
    b.Cylinder({0, 0.45f, 0}, 0.05f, 0.6f, 8, Metal);
    b.Cylinder({0, 0.7f, 0}, 0.09f, 0.08f, 8, Blue);
    return b.Finish();
}

MeshData SprinklerHead() {
    // Spins about its own y axis, so it is centred on it.
    MeshBuilder b("sprinkler_head");
    b.Cylinder({0, 0, 0}, 0.1f, 0.12f, 10, Blue);
    b.Box({0, 0.02f, 0}, {0.8f, 0.04f, 0.04f}, Metal);
    for (float x : {-0.4f, 0.4f}) b.Box({x, 0.04f, 0}, {0.06f, 0.1f, 0.06f}, Blue);
    b.Cone({0, 0.06f, 0}, 0.06f, 0.08f, 8, Yellow);
    return b.Finish();
}

MeshData TrailerBody(const char* name, float width, float length, float wall, bool upgraded) {
    MeshBuilder b(name);
    Color body = upgraded ? Tinted(0.85f, 0.28f, 0.2f) : Tinted(0.95f, 0.58f, 0.15f);
    float hw = width / 2, hl = length / 2;
    b.Box({0, 0.05f, 0}, {width, 0.1f, length}, body);
    for (float x : {-hw, hw}) b.Box({x, 0.1f + wall / 2, 0}, {0.06f, wall, length}, body);
    for (float z : {-hl, hl}) b.Box({0, 0.1f + wall / 2, z}, {width, wall, 0.06f}, body);
    Color rim = upgraded ? Yellow : Fixed(0.75f, 0.42f, 0.1f);
    for (float x : {-hw, hw}) b.Box({x, 0.1f + wall, 0}, {0.09f, 0.05f, length + 0.03f}, rim);
    for (float z : {-hl, hl}) b.Box({0, 0.1f + wall, z}, {width + 0.03f, 0.05f, 0.09f}, rim);
    if (upgraded)
        for (float x : {-hw, hw}) b.Box({x, 0.1f + wall * 0.5f, 0}, {0.08f, 0.08f, length + 0.02f}, Yellow);
    b.Box({0, 0.05f, hl + 0.35f}, {0.08f, 0.08f, 0.7f}, DarkMetal);  // hitch towards the mower
    b.Cylinder({0, 0.05f, hl + 0.72f}, 0.07f, 0.04f, 8, DarkMetal);
    return b.Finish();
}

MeshData TrailerHeap() {
    // White so that the heap takes the colour of the grass it holds.
    MeshBuilder b("trailer_heap");
    b.Sphere({0, 0, 0}, {0.55f, 0.3f, 0.65f}, 4, 8, White);
    return b.Finish();
}

MeshData Fence() {
    // One 2 m segment across x; segments placed 2 m apart join at their posts.
    MeshBuilder b("fence");
    for (float x : {-1.0f, 1.0f}) {
        b.Box({x, 0.5f, 0}, {0.12f, 1.0f, 0.12f}, White);
        b.Cone({x, 1.0f, 0}, 0.09f, 0.1f, 4, White);
    }
    for (float y : {0.35f, 0.75f}) b.Box({0, y, 0.05f}, {2.0f, 0.08f, 0.04f}, White);
    for (float x = -0.6f; x < 0.65f; x += 0.4f) b.Box({x, 0.42f, 0.08f}, {0.13f, 0.8f, 0.03f}, White);
    return b.Finish();
}

MeshData Tree() {
    MeshBuilder b("tree");
    b.Frustum({0, 0.6f, 0}, 0.2f, 0.14f, 1.2f, 7, DarkWood);
    b.Sphere({0, 1.9f, 0}, {0.95f, 0.9f, 0.95f}, 4, 7, Leaf);
    b.Sphere({0.45f, 1.55f, 0.25f}, {0.6f, 0.55f, 0.6f}, 4, 6, Tinted(0.38f, 0.75f, 0.33f));
    b.Sphere({-0.42f, 1.6f, -0.25f}, {0.55f, 0.5f, 0.55f}, 4, 6, Tinted(0.25f, 0.6f, 0.27f));
    return b.Finish();
}

MeshData Ground() {
    // A 20 m square of 2 m tiles in two close greens, so motion over it reads.
    MeshBuilder b("ground");
    const int cells = 10;
    const float cell = 2.0f, half = cells * cell / 2;
    for (int i = 0; i < cells; i++)
        for (int j = 0; j < cells; j++) {
            float x0 = -half + static_cast<float>(i) * cell, z0 = -half + static_cast<float>(j) * cell;
            Color c = (i + j) % 2 ? Tinted(0.45f, 0.66f, 0.32f) : Tinted(0.42f, 0.62f, 0.3f);
            b.Face({{x0, 0, z0}, {x0 + cell, 0, z0}, {x0 + cell, 0, z0 + cell}, {x0, 0, z0 + cell}},
                   Vec3::Up(), c);
        }
    return b.Finish();
}

MeshData Spot() {
    MeshBuilder b("spot");
    b.Cylinder({0, 0.015f, 0}, 1.1f, 0.03f, 16, Yellow);
    b.Cylinder({0, 0.02f, 0}, 1.0f, 0.04f, 16, White);
    b.Cylinder({0, 0.025f, 0}, 0.3f, 0.05f, 12, Fixed(1.0f, 0.6f, 0.15f));
    return b.Finish();
}

// Decoration the level tools lay out: a round hay bale lying on its side (axis along z, the
// way a row laid along a path rolls it; resting on y = 0) and a small gliding bird (beak along
// +z), centred on its body.
MeshData HayBale() {
    MeshBuilder b("hay_bale");
    const Color straw = Tinted(0.93f, 0.78f, 0.38f);
    const Quat sideways = Quat::Euler(90, 0, 0);
    b.Cylinder({0, 0.5f, 0}, 0.5f, 1.1f, 10, straw, sideways);
    // Darker spirals show at the ends, and two twine bands hold it.
    b.Cylinder({0, 0.5f, 0}, 0.36f, 1.12f, 10, Tinted(0.78f, 0.6f, 0.26f), sideways);
    for (float z : {-0.25f, 0.25f})
        b.Cylinder({0, 0.5f, z}, 0.51f, 0.05f, 10, Fixed(0.55f, 0.38f, 0.2f), sideways);
    return b.Finish();
}

MeshData Bird() {
    MeshBuilder b("bird");
    const Color feathers = Tinted(0.95f, 0.95f, 0.97f);
    b.Sphere({0, 0, 0}, {0.14f, 0.12f, 0.3f}, 3, 6, feathers);
    b.Sphere({0, 0.06f, 0.26f}, {0.1f, 0.1f, 0.1f}, 3, 6, feathers);
    b.Cone({0, 0.06f, 0.34f}, 0.035f, 0.12f, 4, Fixed(1.0f, 0.62f, 0.1f));
    // Wings raised a little into a shallow V, tips darker.
    for (int side = -1; side <= 1; side += 2) {
        float sx = static_cast<float>(side);
        Quat lift = Quat::Euler(0, 0, sx * 12.0f);
        b.Box({sx * 0.34f, 0.05f, 0.02f}, {0.5f, 0.03f, 0.22f}, feathers, lift);
        b.Box({sx * 0.66f, 0.12f, -0.02f}, {0.18f, 0.025f, 0.16f}, Fixed(0.25f, 0.25f, 0.3f), lift);
    }
    b.Box({0, 0.01f, -0.34f}, {0.2f, 0.02f, 0.14f}, feathers);
    return b.Finish();
}

// Animals: a body and separate legs hung from their hips (origin at the hip, the leg below
// it), so that an animator can swing each leg about its x axis for the walk cycle.
MeshData ChickenBody() {
    MeshBuilder b("chicken_body");
    const Color feathers = Tinted(0.98f, 0.97f, 0.93f);
    const Color red = Fixed(0.88f, 0.16f, 0.12f), beak = Fixed(1.0f, 0.68f, 0.12f);
    b.Sphere({0, 0.34f, -0.02f}, {0.17f, 0.15f, 0.22f}, 4, 8, feathers);
    b.Sphere({0, 0.43f, -0.22f}, {0.08f, 0.09f, 0.07f}, 3, 6, feathers);  // tail
    b.Sphere({0, 0.56f, 0.15f}, {0.09f, 0.1f, 0.09f}, 4, 7, feathers);    // head
    b.Box({0, 0.68f, 0.15f}, {0.03f, 0.06f, 0.1f}, red);                  // comb
    b.Box({0, 0.5f, 0.22f}, {0.03f, 0.05f, 0.03f}, red);                  // wattle
    b.Frustum({0, 0.56f, 0.27f}, 0.035f, 0.0f, 0.09f, 4, beak, Quat::Euler(90, 0, 0));
    for (float x : {-0.055f, 0.055f})
        b.Box({x, 0.59f, 0.22f}, {0.02f, 0.025f, 0.02f}, Fixed(0.05f, 0.05f, 0.05f));
    for (float x : {-0.17f, 0.17f})
        b.Sphere({x, 0.36f, -0.02f}, {0.03f, 0.09f, 0.14f}, 3, 6, Tinted(0.92f, 0.9f, 0.84f));
    return b.Finish();
}

MeshData ChickenLeg() {
    MeshBuilder b("chicken_leg");
    const Color leg = Fixed(1.0f, 0.68f, 0.12f);
    b.Box({0, -0.1f, 0}, {0.035f, 0.2f, 0.035f}, leg);
    b.Box({0, -0.195f, 0.035f}, {0.07f, 0.015f, 0.1f}, leg);
    return b.Finish();
}

MeshData PigBody() {
    MeshBuilder b("pig_body");
    const Color skin = Tinted(0.96f, 0.66f, 0.68f), snout = Fixed(0.9f, 0.48f, 0.52f);
    const Color dark = Fixed(0.12f, 0.08f, 0.08f);
    b.Sphere({0, 0.52f, 0}, {0.34f, 0.3f, 0.52f}, 5, 10, skin);
    b.Sphere({0, 0.6f, 0.52f}, {0.22f, 0.21f, 0.2f}, 4, 8, skin);  // head
    b.Cylinder({0, 0.56f, 0.72f}, 0.09f, 0.08f, 8, snout, Quat::Euler(90, 0, 0));
    for (float x : {-0.035f, 0.035f}) b.Box({x, 0.56f, 0.765f}, {0.025f, 0.035f, 0.01f}, dark);
    for (float x : {-0.09f, 0.09f}) b.Box({x, 0.68f, 0.68f}, {0.035f, 0.035f, 0.02f}, dark);
    for (float x : {-0.13f, 0.13f})
        b.Frustum({x, 0.83f, 0.48f}, 0.07f, 0.01f, 0.12f, 4, skin, Quat::Euler(-25, 0, x < 0 ? 20.f : -20.f));
    b.Cylinder({0, 0.62f, -0.54f}, 0.025f, 0.12f, 5, snout, Quat::Euler(-60, 0, 0));  // tail
    return b.Finish();
}

MeshData PigLeg() {
    MeshBuilder b("pig_leg");
    b.Box({0, -0.14f, 0}, {0.11f, 0.28f, 0.11f}, Tinted(0.93f, 0.6f, 0.63f));
    b.Box({0, -0.285f, 0}, {0.115f, 0.03f, 0.115f}, Fixed(0.35f, 0.22f, 0.2f));
    return b.Finish();
}

// ---- registration ------------------------------------------------------------------------

std::vector<MeshData> BuildAll() {
    std::vector<MeshData> m;
    auto add = [&](MeshData d) { m.push_back(std::move(d)); };
    add(MowerBody());
    add(MowerSeat());
    add(SteeringWheel());
    add(Wheel("wheel_small", 0.3f, 0.22f));
    add(Wheel("wheel_large", 0.4f, 0.3f));
    add(Blade());
    add(Clipping());
    add(GrassBlade());
    add(DepositPad());
    add(Home());
    add(EggBox());
    add(MeatBox());
    add(FarmEggs());
    add(FarmMeat());
    add(CraftTable());
    add(SprinklerBase());
    add(SprinklerHead());
    add(TrailerBody("trailer_body", 1.2f, 1.4f, 0.4f, false));
    add(TrailerBody("trailer_body_upgraded", 1.5f, 1.8f, 0.6f, true));
    add(TrailerHeap());
    add(Fence());
    add(Tree());
    add(Ground());
    add(Spot());
    add(HayBale());
    add(Bird());
    add(ChickenBody());
    add(ChickenLeg());
    add(PigBody());
    add(PigLeg());
    return m;
}

// Before any scene, so that the first frame of the first level finds every mesh it names.
Engine::StartupEntry meshesEntry(Engine::StartupMoment::CodeLoaded, "GameMeshes",
                                 [] { GameMeshes::Register(); });

}  // namespace

void GameMeshes::Register() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    for (MeshData& mesh : BuildAll()) Engine::MeshLibrary::Add(std::move(mesh));
}

std::vector<std::string> GameMeshes::Names() {
    std::vector<std::string> names;
    for (const MeshData& mesh : BuildAll()) names.push_back(mesh.name);
    return names;
}

}  // namespace Verdalith
