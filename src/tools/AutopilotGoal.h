// AutopilotGoal: where the autopilot drives next, chosen afresh every frame from what the
// buildings still ask for and what the mower carries. The first of these that applies wins:
//   1. boxes it carries, to a building that asks for them, once the trailer holds all it can;
//   2. a full trailer of grass, to a building that takes grass;
//   3. boxes lying about that something still asks for;
//   4. the nearest standing grass, while the trailer has room and grass is still asked for;
//   5. any building the load can pay into;
//   6. out of the deposit zone it just paid into, so that the zone takes a deposit again.
// Among buildings the nearest wins; the home only when no other building takes the load.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Object.h"
#include "src/shared/GameTypes.h"

namespace Verdalith {
class Buyable;
class Lawnmower;
}  // namespace Verdalith

namespace Zorvane {

class GoalChoice {
public:
    // `lastZone`: the deposit zone just paid into, which takes nothing until the mower has left it.
    GoalChoice(const Verdalith::Lawnmower& mower, Engine::Object* lastZone);

    std::optional<Engine::Vec3> Choose() const;

private:
    // A building with its deposit zone in play, seen this frame.
    struct Site {
        Verdalith::Buyable* building = nullptr;
        Engine::Object* zone = nullptr;
        Engine::Vec3 at;
        bool home = false;
        // A bought farm: a grass store that makes this product (1 eggs, 2 meat), else 0.
        int store = 0;
        Verdalith::ResourceTriple missing;
    };

    void SurveyBuildings();
    void SurveyBoxes();
    // Boxes still to be made: what is asked for beyond what is carried, waiting or in store.
    int ShortOf(int product) const;
    bool Takes(const Site& s) const;
    // The nearest site that takes something of the load and that `accept` lets through.
    template <typename Accept>
    std::optional<Engine::Vec3> PayGoal(Accept accept) const;

    std::optional<Engine::Vec3> DeliverBoxes() const;
    std::optional<Engine::Vec3> EmptyFullTrailer() const;
    std::optional<Engine::Vec3> FetchBoxes() const;
    std::optional<Engine::Vec3> MowGrass() const;
    std::optional<Engine::Vec3> PayAnything() const;
    std::optional<Engine::Vec3> LeaveZone() const;

    const Verdalith::Lawnmower& mower;
    Engine::Object* lastZone;
    Engine::Vec3 at;
    Verdalith::ResourceTriple load;
    bool full = false;
    std::vector<Site> sites;
    Verdalith::ResourceTriple need;  // what the buildings other than farm stores still ask for
    int stored[3] = {0, 0, 0};       // bundles in the farms' stores, by product
    int waiting[3] = {0, 0, 0};      // boxes lying about, by product
    std::vector<Engine::Object*> boxes;
};

}  // namespace Zorvane
