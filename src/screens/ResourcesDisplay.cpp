#include "src/screens/ResourcesDisplay.h"

#include <cstdint>
#include <string>
#include <utility>

#include "engine/scene/Registry.h"

namespace Verdalith {

namespace {

Engine::Registration<ResourcesDisplay> resourcesDisplayType("ResourcesDisplay", [](auto& t) {
    t.Field("tween", &ResourcesDisplay::tween);
    t.Field("mainWindow", &ResourcesDisplay::mainWindow);
    t.Field("grassHolder", &ResourcesDisplay::grassHolder);
    t.Field("eggsHolder", &ResourcesDisplay::eggsHolder);
    t.Field("meatHolder", &ResourcesDisplay::meatHolder);
    t.Field("grassValue", &ResourcesDisplay::grassValue);
    t.Field("eggsValue", &ResourcesDisplay::eggsValue);
    t.Field("meatValue", &ResourcesDisplay::meatValue);
    t.Field("hide", &ResourcesDisplay::hide);
});

void Show(const Engine::Ref<Engine::Object>& o, bool on) {
    if (Engine::Object* obj = o.Get()) obj->SetShown(on);
}

void Write(const Engine::Ref<Engine::UIText>& label, std::string text) {
    if (Engine::UIText* l = label.Get()) l->SetText(std::move(text));
}

std::string Pair(int32_t current, int32_t target) {
    return std::to_string(current) + "/" + std::to_string(target);
}

}  // namespace

void ResourcesDisplay::Bump(ResourceTriple diff) {
    if (diff == ResourceTriple{}) return;
    if (Zorvane::GameKit::Tween* tw = tween.Get()) tw->Play(0);
}

void ResourcesDisplay::SetLoad(ResourceTriple resources, ResourceTriple diff, bool looseGrass) {
    Bump(diff);
    const bool grass = resources.x > 0 || looseGrass;
    Show(grassHolder, grass);
    Show(eggsHolder, resources.y > 0);
    Show(meatHolder, resources.z > 0);
    // Widened: three large amounts must not wrap around to a negative sum and hide the panel.
    int64_t total = int64_t{resources.x} + resources.y + resources.z;
    Show(mainWindow, !hide || total > 0 || grass);
    Write(grassValue, std::to_string(resources.x));
    Write(eggsValue, std::to_string(resources.y));
    Write(meatValue, std::to_string(resources.z));
}

void ResourcesDisplay::Set(ResourceTriple current, ResourceTriple target, ResourceTriple diff) {
    Bump(diff);
    auto row = [this](int32_t have, int32_t want) { return hide ? have < want : want > 0; };
    bool grass = row(current.x, target.x);
    bool eggs = row(current.y, target.y);
    bool meat = row(current.z, target.z);
    Show(grassHolder, grass);
    Show(eggsHolder, eggs);
    Show(meatHolder, meat);
    Show(mainWindow, !hide || grass || eggs || meat);
    Write(grassValue, Pair(current.x, target.x));
    Write(eggsValue, Pair(current.y, target.y));
    Write(meatValue, Pair(current.z, target.z));
}

}  // namespace Verdalith
