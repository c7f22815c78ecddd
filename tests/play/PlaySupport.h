// Runs real scene files headless with a pointer script, frame by frame, the way the app
// does after start-up.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/platform/JavaBridge.h"
#include "engine/platform/Services.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/PointerScript.h"
#include "engine/ui/UIInput.h"
#include "src/feedback/Effects.h"
#include "src/feedback/Haptic.h"
#include "src/language/LanguageManager.h"
#include "src/mowing/GrassManager.h"
#include "src/mowing/GrassPlane.h"
#include "src/mowing/Lawnmower.h"
#include "src/save/SaveLoad.h"
#include "src/save/Settings.h"
#include "src/shared/GameMeshes.h"
#include "src/state/GameController.h"
#include "tests/support/Probe.h"

namespace PlaySupport {

class PlayTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ResetGame();
    }
    void TearDown() override {
        Engine::PointerScript::Stop();
        ResetGame();
        WorldTest::TearDown();
    }
    static void ResetGame() {
        Zorvane::GameKit::GameController::Reset();
        Zorvane::GameKit::Settings::Reset();
        Zorvane::GameKit::SaveLoad::Reset();
        Zorvane::GameKit::Haptic::Reset();
        Zorvane::GameKit::LanguageManager::Reset();
        Verdalith::Lawnmower::ResetShared();
        Verdalith::GrassPlane::ResetShared();
        Zorvane::GameKit::DataBase::Reset();
        Zorvane::GameKit::EffectSpawner::Reset();
        Engine::ResetServices();
        Engine::Audio::Reset();
        Engine::UIInput::Reset();
        Engine::SimulatedDevice::Configure(Engine::SimulatedDevice::Profile{});
    }
    // Loads the scene files as the build list and starts scene 0 with the kit's services.
    void Start(std::vector<std::string> scenes, const std::string& script = "") {
        Engine::SceneManager::SetBuildList(std::move(scenes));
        Verdalith::GameMeshes::Register();
        Zorvane::GameKit::DataBase::Init();
        Zorvane::GameKit::SaveLoad::Init();
        std::string error;
        ASSERT_TRUE(Engine::SceneManager::LoadNow(0, error)) << error;
        Zorvane::GameKit::GameController::Init();
        Zorvane::GameKit::LanguageManager::Init();
        Zorvane::GameKit::Settings::AdjustVolume();
        if (!script.empty()) {
            ASSERT_TRUE(Engine::PointerScript::Start(script, error)) << error;
        }
    }
    // Runs frames until `done` holds or `seconds` of frames have passed; true when it held.
    template <typename F>
    bool RunUntil(F done, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); i++) {
            if (done()) return true;
            Frames(1);
        }
        return done();
    }
};

inline std::string Fixture(const std::string& name) {
    return std::string(VERDALITH_FIXTURE_DIR) + "/play/" + name;
}

}  // namespace PlaySupport
