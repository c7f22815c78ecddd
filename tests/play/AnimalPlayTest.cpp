// The shipped first level's animals: they wander by themselves, one the mower drives up to
// runs off, and the run report counts them.
#include "tests/play/PlaySupport.h"

#include <cmath>
#include <vector>

#include "engine/core/Log.h"

#include "engine/navigation/Navigation.h"
#include "engine/platform/Assets.h"
#include "engine/platform/Report.h"
#include "src/farm/Animal.h"

namespace {

class AnimalPlay : public PlaySupport::PlayTest {
protected:
    static float Flat(Engine::Vec3 a, Engine::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
};

TEST_F(AnimalPlay, TheFirstLevelsAnimalsWanderAndRunFromTheMower) {
    // The player drags the joystick forward from 0.2 s on (the script lets go at 9 s).
    Start({Engine::Assets::Root() + "/scenes/Level1.json"}, PlaySupport::Fixture("DriveNorth.json"));
    Frames(2);
    ASSERT_NE(Engine::NavSurface::Current(), nullptr);
    EXPECT_EQ(Engine::Log::ErrorCount(), 0);
    std::vector<Verdalith::Animal*> animals = world.FindComponents<Verdalith::Animal>();
    ASSERT_GE(animals.size(), 4u);
    ASSERT_LE(animals.size(), 8u);
    EXPECT_EQ(Engine::Report::Collect().value("animals", -1), static_cast<int>(animals.size()));

    // The mower drives north a little and pulls up; an animal it has come up to within three
    // units of (in front of it) runs off.
    Verdalith::Animal* scared = animals.front();
    Verdalith::Lawnmower* mower = Verdalith::Lawnmower::Player();
    Frames(60);
    Engine::PointerScript::Stop();
    Engine::UIInput::PointerUp(0, {270, 340});
    ASSERT_TRUE(RunUntil([&] { return mower->Speed() < 0.1f; }, 6)) << "the mower stops";
    Engine::Vec3 parked = mower->GetTransform().Position();
    ASSERT_GT(parked.z, 1) << "after driving north";
    // No wander step meanwhile: only running away can take it farther.
    scared->walkDelay = {100, 100};
    scared->CancelScheduled("Move");
    scared->agent.Get()->SetDestination(parked + Engine::Vec3(0, 0, 3));
    scared->GetTransform().SetPosition(parked + Engine::Vec3(0, 0, 3));
    Frames(1);
    float start = Flat(scared->GetTransform().Position(), mower->GetTransform().Position());
    Frames(60);
    EXPECT_GT(Flat(scared->GetTransform().Position(), mower->GetTransform().Position()), start + 0.5f)
        << "a second later it is farther from the mower";

    // Left alone, every other animal walks some way within twenty seconds. The scared one is
    // left out: it stays in reach of the parked mower and may be pinned in a corner of its pen.
    // A pen is small, so a wander step often ends at its fence, and ten seconds of steps that
    // all head into a corner happen about once in a hundred draws.
    std::erase(animals, scared);
    std::vector<float> walked(animals.size(), 0);
    std::vector<Engine::Vec3> last;
    for (auto* a : animals) last.push_back(a->GetTransform().Position());
    for (int i = 0; i < 1200; i++) {
        Frames(1);
        for (size_t k = 0; k < animals.size(); k++) {
            Engine::Vec3 now = animals[k]->GetTransform().Position();
            walked[k] += Flat(now, last[k]);
            last[k] = now;
        }
    }
    for (size_t k = 0; k < animals.size(); k++)
        EXPECT_GT(walked[k], 1.0f) << animals[k]->GetObject().Id() << " wandered";
    EXPECT_EQ(Engine::Log::ErrorCount(), 0);
}

}  // namespace
