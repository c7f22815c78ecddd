// AdManager: the one place where the game talks to the outside services — analytics,
// attribution and the social network — by forwarding to their clients. Adverts are
// switched off in this build: their operations do nothing and never call back.
//
//   - One instance per run: the first sets Instance and is kept across scene loads; a
//     later one destroys its own object on creation. Instance is never cleared; it reads
//     as none only once the object is gone.
//   - The event operations are static, so code reports without holding the component.
//     GameController builds the game's level events on them.
//   - Buffered analytics are sent every 5 seconds of game time, so never while time
//     stands still; resuming the app reports one more activation to the social network.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/Services.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace Zorvane::GameKit {

class AdManager : public Engine::Component {
public:
    // Name → value in the order given; the value's own type (int, float, text...) goes along.
    using Parameters = Engine::ServiceParams;
    using TextParameters = Engine::TextParams;

    static constexpr float FlushInterval = 5.0f;

    // Install-tracker app tokens; the real ones come from scene data, and no operation uses
    // them in this build.
    std::string trackerAndroidToken = "dummy";
    std::string trackerIosToken = "dummy";

    // Adverts are off; nothing changes this.
    static inline bool disabled = true;
    // The receiver of a rewarded advert's result; nothing stores one in this build.
    static inline std::function<void(bool)> rewardedCallback;

    static AdManager* Instance() { return instance.Get(); }

    static void AnalyticsEvent(const std::string& eventName, const Parameters& parameters);
    static void AttributionEvent(const std::string& eventName, const TextParameters& parameters);

    void SendAnalyticsBuffer();
    void InitSocial();
    void InitTracker(std::string token);
    void InitStats();

    static bool IsEnabled() { return !disabled; }
    static void ShowBanner();
    static void ShowInterstitial();
    static bool IsRewardedReady();
    static void ShowRewarded(std::function<void(bool)> callback);
    void SkipRewarded();
    void RewardedComplete();

    void OnCreate() override;
    void OnAppPause(bool paused) override;

private:
    static inline Engine::Ref<AdManager> instance;
};

// Push notifications are not part of this build; the component only carries its id so
// that scenes which place it load.
class NotificationManager : public Engine::Component {
public:
    std::string id;
};

}  // namespace Zorvane::GameKit
