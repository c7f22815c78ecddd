// Local stand-ins for the outside services the game reports to: analytics (typed events,
// buffered until asked to send), attribution (text events, sent at once) and a social
// network (initialised once, told about app activations). Each writes what it sends as
// JSON Lines in the data folder, one object a line:
//   {"event": name, "params": {name: {"type": "int", "value": 2}, ...}, "time": game seconds}
//
//   - Everything runs on the main thread; a write is a plain synchronous append.
//   - A write that fails is logged once per run of failures and kept for the next try, so
//     a full disk or a broken data folder loses nothing that was reported and never stops
//     the game. What waits in memory is capped (MaxPending); past it the oldest goes.
//   - The social client finishes its initialisation on a later frame, from the frame-start
//     hook of the world, as a real client would when its answer comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Engine {

// A parameter value; the alternative held is the type the service records ("int", "long",
// "float", "double", "bool", "string").
using ServiceValue = std::variant<int32_t, int64_t, float, double, bool, std::string>;
// Named parameters in the order they are given. A name given twice keeps its first place
// and takes the last value, as a map would.
using ServiceParams = std::vector<std::pair<std::string, ServiceValue>>;
using TextParams = std::vector<std::pair<std::string, std::string>>;

struct ServiceEvent {
    std::string name;
    ServiceParams params;
    float time = 0;  // game time when reported
};

class AnalyticsClient {
public:
    static constexpr const char* FileName = "analytics.jsonl";
    static constexpr size_t MaxPending = 10000;

    // Keeps the event in the buffer until the next SendBuffered.
    static void Report(std::string eventName, ServiceParams params);
    // Appends every buffered event, in order, to the file. True when the buffer is empty
    // afterwards; on a failed write the events stay buffered.
    static bool SendBuffered();

    static const std::vector<ServiceEvent>& Buffered();
    static int64_t SentCount();
    static void Reset();
};

class AttributionClient {
public:
    static constexpr const char* FileName = "attribution.jsonl";

    // Writes the event at once (after any that an earlier failed write still holds).
    static void Send(std::string eventName, const TextParams& params);
    static size_t PendingCount();
    static int64_t SentCount();
    static void Reset();
};

class SocialClient {
public:
    static constexpr const char* FileName = "social.jsonl";

    // Starts the initialisation; `onComplete` runs at the start of a later frame, never inside
    // this call. A call while one is under way joins it; once initialised, a call records no
    // second "init" and its callback still comes on a later frame.
    static void Init(std::function<void()> onComplete);
    static bool Initialised();
    static bool Initialising();
    // Records an app activation.
    static void ActivateApp();
    static int ActivationCount();
    static size_t PendingCount();
    static void Reset();
};

// Clears all three clients, as on a fresh launch (tests).
void ResetServices();

}  // namespace Engine
