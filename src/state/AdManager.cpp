#include "src/state/AdManager.h"

#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/Registry.h"
#include "src/shared/ApplicationWide.h"

namespace Zorvane::GameKit {

static Engine::Registration<AdManager> adManagerType("AdManager", [](auto& t) {
    t.Field("trackerAndroidToken", &AdManager::trackerAndroidToken);
    t.Field("trackerIosToken", &AdManager::trackerIosToken);
    t.Op("SendAnalyticsBuffer", &AdManager::SendAnalyticsBuffer);
    t.Op("InitSocial", &AdManager::InitSocial);
    t.Op("InitTracker", &AdManager::InitTracker);
    t.Op("InitStats", &AdManager::InitStats);
    t.Op("SkipRewarded", &AdManager::SkipRewarded);
    t.Op("RewardedComplete", &AdManager::RewardedComplete);
});

static Engine::Registration<NotificationManager> notificationManagerType("NotificationManager", [](auto& t) {
    t.Field("id", &NotificationManager::id);
});

void AdManager::OnCreate() {
    if (!ClaimApplicationWide(instance, this)) return;
    InitSocial();
    ScheduleRepeating("SendAnalyticsBuffer", FlushInterval, FlushInterval);
}

void AdManager::OnAppPause(bool paused) {
    if (!paused) InitSocial();
}

void AdManager::AnalyticsEvent(const std::string& eventName, const Parameters& parameters) {
    Engine::AnalyticsClient::Report(eventName, parameters);
}

void AdManager::AttributionEvent(const std::string& eventName, const TextParameters& parameters) {
    Engine::AttributionClient::Send(eventName, parameters);
}

void AdManager::SendAnalyticsBuffer() {
    Engine::AnalyticsClient::SendBuffered();
}

void AdManager::InitSocial() {
    // The completion reaches only the client, so it is safe after this object is gone.
    if (!Engine::SocialClient::Initialised())
        Engine::SocialClient::Init([] { Engine::SocialClient::ActivateApp(); });
    else
        Engine::SocialClient::ActivateApp();
}

void AdManager::InitTracker(std::string) {}
void AdManager::InitStats() {}

void AdManager::ShowBanner() {}
void AdManager::ShowInterstitial() {}
bool AdManager::IsRewardedReady() {
    return false;
}
void AdManager::ShowRewarded(std::function<void(bool)>) {}

void AdManager::SkipRewarded() {
    if (auto callback = rewardedCallback) callback(false);
}

void AdManager::RewardedComplete() {
    if (auto callback = rewardedCallback) callback(true);
}

}  // namespace Zorvane::GameKit
