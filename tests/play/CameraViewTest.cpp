// The levels' cameras on a phone held upright: whichever way the mower drives, at its own speed
// and at the upgraded one, the mower and the way some metres ahead of it stay on the screen.
#include <cmath>
#include <set>
#include <string>

#include "engine/platform/Assets.h"
#include "engine/render/Camera.h"
#include "engine/scene/Object.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIInput.h"
#include "src/shared/Utils.h"
#include "tests/play/PlaySupport.h"

using Engine::Vec2;
using Engine::Vec3;
using Verdalith::Lawnmower;

namespace {

class CameraView : public PlaySupport::PlayTest {
protected:
    void TearDown() override {
        Engine::Screen::ResetSize();
        PlayTest::TearDown();
    }
};

// About a second of driving at the mower's own speed.
constexpr float Ahead = 6.0f;
// Pixels inside the screen's edges both points must keep.
constexpr float Margin = 16.0f;

TEST_F(CameraView, TheWayAheadStaysInViewInPortraitWhicheverWayTheMowerDrives) {
    // Level 1 has the close camera the first six levels share, level 7 the wider one of the last
    // two, and the endless level its own.
    for (const char* scene : {"Level1", "Level7", "Endless"}) {
        for (bool upgraded : {false, true}) {
            SCOPED_TRACE(std::string(scene) + (upgraded ? ", upgraded" : ", own speed"));
            Start({Engine::Assets::Root() + "/scenes/" + scene + ".json"});
            Engine::Screen::SetSize(540, 960);
            // Only open ground: the test is the camera, not the level's walls and grass.
            const std::set<std::string> keep{"level", "camera", "listener", "sun", "ground", "hud", "mower"};
            for (Engine::Object* o : world.RootObjects())
                if (!keep.count(o->Id())) o->SetShown(false);
            Frames(2);
            Lawnmower* mower = Lawnmower::Player();
            ASSERT_NE(mower, nullptr);
            mower->SetSpeedUpgraded(upgraded);
            Engine::Camera* cam = Zorvane::GameKit::Utils::MainCamera();
            ASSERT_NE(cam, nullptr);

            const Vec2 press{270, 250};
            Engine::UIInput::PointerDown(7, press - Vec2(0, 12));
            Engine::UIInput::PointerMove(7, press);
            int measured = 0;
            for (int leg = 0; leg < 8; leg++) {
                float a = static_cast<float>(leg) * 3.14159265f / 4;
                Vec3 want(std::sin(a), 0, std::cos(a));  // up the screen first, then round clockwise
                // The camera looks along +z, so the stick's axes are the ground's x and z.
                Engine::UIInput::PointerMove(7, press + Vec2(want.x, want.z) * 80);
                Vec3 was = mower->GetTransform().Position();
                for (int f = 0; f < 100; f++) {
                    Frames(1);
                    Vec3 at = mower->GetTransform().Position();
                    Vec3 step = at - was;
                    step.y = 0;
                    was = at;
                    // Measured once the mower runs at speed along the leg's way.
                    if (step.Magnitude() * 60 < mower->MaxSpeed() * 0.8f) continue;
                    if (Vec3::Dot(step.Normalized(), want) < 0.97f) continue;
                    measured++;
                    for (Vec3 p : {at, at + step.Normalized() * Ahead}) {
                        Vec3 s = cam->WorldToScreenPoint(p);
                        bool inside = s.z > 0 && s.x >= Margin && s.x <= 540 - Margin && s.y >= Margin &&
                                      s.y <= 960 - Margin;
                        if (!inside) {
                            ADD_FAILURE() << "driving " << want.x << ", " << want.z << ": the point "
                                          << (p.x == at.x && p.z == at.z ? "under the mower" : "ahead")
                                          << " is at " << s.x << ", " << s.y;
                            leg = 8;
                            break;
                        }
                    }
                    if (leg == 8) break;
                }
            }
            Engine::UIInput::PointerUp(7, press);
            EXPECT_GE(measured, 8 * 40) << "every leg is driven at speed for most of its time";
            Engine::UIInput::Reset();
        }
    }
}

}  // namespace
