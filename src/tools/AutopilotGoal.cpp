// AutopilotGoal: the autopilot's goal choice (the order of its tries is in the header).
// Sections: what the level asks for · the goals, in the order they are tried.
#include "src/tools/AutopilotGoal.h"

#include <limits>

#include "engine/particles/ParticleSystem.h"
#include "engine/scene/World.h"
#include "src/farm/Buildings.h"
#include "src/farm/Buyable.h"
#include "src/farm/Farm.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Lawnmower.h"

namespace Zorvane {

using Engine::Vec3;
using Verdalith::ResourceTriple;

namespace {
Vec3 Flat(Vec3 v) {
    return {v.x, 0, v.z};
}

int Amount(ResourceTriple r, int i) {
    return i == 0 ? r.x : i == 1 ? r.y : r.z;
}
}  // namespace

GoalChoice::GoalChoice(const Verdalith::Lawnmower& mower_, Engine::Object* lastZone_)
    : mower(mower_), lastZone(lastZone_) {
    at = Flat(mower.GetTransform().Position());
    load = mower.PlayerResources();
    full = mower.GrassLimit();
    SurveyBuildings();
    SurveyBoxes();
}

std::optional<Vec3> GoalChoice::Choose() const {
    if (auto g = DeliverBoxes()) return g;
    if (auto g = EmptyFullTrailer()) return g;
    if (auto g = FetchBoxes()) return g;
    if (auto g = MowGrass()) return g;
    if (auto g = PayAnything()) return g;
    return LeaveZone();
}

// ---------------------------------------------------------------------------------------------
// What the level asks for

void GoalChoice::SurveyBuildings() {
    for (Verdalith::Buyable* b : Engine::World::Get().FindComponents<Verdalith::Buyable>()) {
        Engine::Object* zone = b->depositZone.Get();
        if (!zone || !zone->ShownInScene()) continue;
        Site s;
        s.building = b;
        s.zone = zone;
        s.at = Flat(zone->GetTransform().Position());
        s.home = dynamic_cast<Verdalith::Home*>(b) != nullptr;
        if (auto* farm = dynamic_cast<Verdalith::Farm*>(b)) {
            Verdalith::DeliveryZone* dz = farm->deliveryZone.Get();
            if (dz && dz->GetObject().ShownInScene())
                s.store = farm->resourceType == GameKit::ResourceTypes::Meat ? 2 : 1;
        }
        s.missing = b->Missing();
        if (s.store)
            stored[s.store] += b->Stored().x;
        else
            need += s.missing;
        sites.push_back(s);
    }
}

void GoalChoice::SurveyBoxes() {
    for (Engine::Object* o : Engine::World::Get().Objects()) {
        if (!o->ShownInScene()) continue;
        if (o->CompareTag("Eggs")) {
            waiting[1]++;
            boxes.push_back(o);
        } else if (o->CompareTag("Meat")) {
            waiting[2]++;
            boxes.push_back(o);
        }
    }
}

int GoalChoice::ShortOf(int product) const {
    return Amount(need, product) - Amount(load, product) - waiting[product] - stored[product];
}

bool GoalChoice::Takes(const Site& s) const {
    if (lastZone == s.zone) return false;
    if (s.store) return load.x > 0 && s.missing.x > 0 && ShortOf(s.store) > 0;
    return s.building->CanPayWith(load);
}

template <typename Accept>
std::optional<Vec3> GoalChoice::PayGoal(Accept accept) const {
    // The farms and the table get their share before the home.
    for (bool home : {false, true}) {
        std::optional<Vec3> best;
        float bestDist = std::numeric_limits<float>::max();
        for (const Site& s : sites) {
            if (s.home != home || !Takes(s) || !accept(s)) continue;
            float d = Vec3::Distance(at, s.at);
            if (d < bestDist) bestDist = d, best = s.at;
        }
        if (best) return best;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The goals, in the order they are tried

std::optional<Vec3> GoalChoice::DeliverBoxes() const {
    // Once the trailer holds all it can, or all there is.
    for (int product : {1, 2}) {
        int carried = Amount(load, product);
        bool atLimit = product == 1 ? mower.EggsLimit() : mower.MeatLimit();
        if (carried > 0 && Amount(need, product) > 0 &&
            (atLimit || waiting[product] == 0 || carried >= Amount(need, product)))
            if (auto g = PayGoal([&](const Site& s) { return !s.store && Amount(s.missing, product) > 0; }))
                return g;
    }
    return std::nullopt;
}

std::optional<Vec3> GoalChoice::EmptyFullTrailer() const {
    if (!full) return std::nullopt;
    return PayGoal([](const Site& s) { return s.missing.x > 0; });
}

std::optional<Vec3> GoalChoice::FetchBoxes() const {
    std::optional<Vec3> best;
    float bestDist = std::numeric_limits<float>::max();
    for (Engine::Object* o : boxes) {
        int product = o->CompareTag("Eggs") ? 1 : 2;
        bool atLimit = product == 1 ? mower.EggsLimit() : mower.MeatLimit();
        if (atLimit || Amount(need, product) - Amount(load, product) <= 0) continue;
        float d = Vec3::Distance(at, Flat(o->GetTransform().Position()));
        if (d < bestDist) bestDist = d, best = Flat(o->GetTransform().Position());
    }
    return best;
}

std::optional<Vec3> GoalChoice::MowGrass() const {
    bool grassWanted = need.x - load.x > 0;
    for (const Site& s : sites)
        if (s.store && ShortOf(s.store) > 0 && s.missing.x > 0) grassWanted = true;
    if (full || !grassWanted) return std::nullopt;
    std::optional<Vec3> blade;
    float bladeDist = std::numeric_limits<float>::max();
    for (Verdalith::GrassPlane* f : Engine::World::Get().FindComponents<Verdalith::GrassPlane>()) {
        Engine::ParticleSystem* p = f->grassParticles.Get();
        if (!p || p->ParticleCount() == 0) continue;
        const auto& alive = p->Data().alive;
        // A sample of the field's blades is enough to find where grass still stands.
        int n = p->SlotCount();
        int step = n > 400 ? n / 400 : 1;
        for (int i = 0; i < n; i += step) {
            if (!alive[static_cast<size_t>(i)]) continue;
            Vec3 b = Flat(p->WorldPosition(i));
            float d = Vec3::Distance(at, b);
            if (d < bladeDist) bladeDist = d, blade = b;
        }
    }
    return blade;
}

std::optional<Vec3> GoalChoice::PayAnything() const {
    // Nothing left to gather: pay in whatever the load can pay.
    return PayGoal([](const Site&) { return true; });
}

std::optional<Vec3> GoalChoice::LeaveZone() const {
    // Still inside the zone it just paid into, with the next payment there.
    if (!lastZone) return std::nullopt;
    Vec3 z = Flat(lastZone->GetTransform().Position());
    Vec3 out = lastZone->Parent() ? Flat(z - lastZone->Parent()->GetTransform().Position()) : Vec3(0, 0, -1);
    return z + (out.Magnitude() > 0.1f ? out.Normalized() : Vec3(0, 0, -1)) * 5.0f;
}

}  // namespace Zorvane
