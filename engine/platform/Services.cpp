// The local service clients.
// Sections: line format · file sink · queues · analytics · attribution · social · report.
#include "engine/platform/Services.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Report.h"
#include "engine/time/Time.h"

namespace Engine {

namespace {

// Ordered, so that parameters read back in the order they were reported.
using OJson = nlohmann::ordered_json;

// ---- line format -------------------------------------------------------------------

// A float widened to the double with the same shortest decimal form, so that 12.3f is
// written as 12.3 and reads back as the same float.
OJson FloatNumber(float f) {
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    double d = 0;
    std::from_chars(buf, end, d);
    return d;
}

// JSON has no NaN or infinities; they are written as text rather than lost as null.
template <typename F>
OJson Number(F v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if constexpr (std::is_same_v<F, float>)
        return FloatNumber(v);
    else
        return v;
}

OJson TypedValue(const ServiceValue& value) {
    static constexpr const char* TypeNames[] = {"int", "long", "float", "double", "bool", "string"};
    static_assert(std::size(TypeNames) == std::variant_size_v<ServiceValue>);
    OJson out = OJson::object();
    out["type"] = TypeNames[value.index()];
    out["value"] = std::visit(
        [](const auto& v) -> OJson {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_floating_point_v<V>)
                return Number(v);
            else
                return v;
        },
        value);
    return out;
}

std::string Line(const ServiceEvent& e) {
    OJson params = OJson::object();
    for (const auto& [name, value] : e.params) params[name] = TypedValue(value);
    OJson line = OJson::object();
    line["event"] = e.name;
    line["params"] = std::move(params);
    line["time"] = FloatNumber(e.time);
    // Texts from the game are not checked for UTF-8; a bad byte becomes U+FFFD instead of
    // an exception out of the writer.
    return line.dump(-1, ' ', false, OJson::error_handler_t::replace) + "\n";
}

// A name given twice keeps its first place and takes the last value, as in a map.
ServiceParams Normalised(ServiceParams params) {
    ServiceParams out;
    out.reserve(params.size());
    for (auto& param : params) {
        // Not a structured binding: clang 14 (the fuzz build) cannot capture one in a lambda.
        std::string& name = param.first;
        auto& value = param.second;
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == name; });
        if (it != out.end())
            it->second = std::move(value);
        else
            out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

// ---- file sink ---------------------------------------------------------------------

// True when the file exists and its last byte is not a line end: an earlier write was cut
// short, and the next line must not be glued to the torn one.
bool EndsInsideLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0) return false;
    in.seekg(-1, std::ios::end);
    char last = '\n';
    in.get(last);
    return in && last != '\n';
}

class Sink {
public:
    explicit Sink(const char* fileName) : fileName(fileName) {}

    bool Append(const std::string& text) {
        std::string folder = DataFolder::Path();
        std::string path = folder + "/" + fileName;
        std::string error;
        bool ok = false;
        try {
            ok = Files::CreateDir(folder, &error);
            if (ok) ok = Files::AppendText(path, EndsInsideLine(path) ? "\n" + text : text, &error);
        } catch (const std::exception& e) {
            ok = false;
            error = e.what();
        }
        if (!ok) {
            if (error.empty()) error = "cannot write '" + path + "'";
            // Every later try would fail the same way; one line in the log says it.
            if (error != lastError)
                Log::Error(std::string(fileName) + ": " + error + " (events are kept for the next try)");
            lastError = error;
            return false;
        }
        if (!lastError.empty()) Log::Info(std::string(fileName) + ": written again");
        lastError.clear();
        return true;
    }
    void Reset() { lastError.clear(); }

private:
    const char* fileName;
    std::string lastError;
};

// ---- queues ------------------------------------------------------------------------

template <typename T>
void PushCapped(std::vector<T>& list, T item, bool& warned, const char* fileName) {
    if (list.size() >= AnalyticsClient::MaxPending) {
        list.erase(list.begin());
        if (!warned) Log::Error(std::string(fileName) + ": too many unsent events; the oldest are dropped");
        warned = true;
    }
    list.push_back(std::move(item));
}

// Finished lines waiting for their file: written oldest first, and kept until a write succeeds.
class LineQueue {
public:
    explicit LineQueue(const char* fileName) : fileName(fileName), sink(fileName) {}

    void Write(const ServiceEvent& e) {
        PushCapped(pending, Line(e), capWarned, fileName);
        std::string text;
        for (const auto& l : pending) text += l;
        if (!sink.Append(text)) return;
        sent += static_cast<int64_t>(pending.size());
        pending.clear();
        capWarned = false;
    }
    size_t Pending() const { return pending.size(); }
    int64_t Sent() const { return sent; }
    void Reset() {
        pending.clear();
        sent = 0;
        capWarned = false;
        sink.Reset();
    }

private:
    const char* fileName;
    Sink sink;
    std::vector<std::string> pending;
    int64_t sent = 0;
    bool capWarned = false;
};

// ---- analytics ---------------------------------------------------------------------

struct AnalyticsState {
    std::vector<ServiceEvent> buffer;
    int64_t sent = 0;
    bool capWarned = false;
    Sink sink{AnalyticsClient::FileName};
};
AnalyticsState& Analytics() {
    static AnalyticsState s;
    return s;
}

// ---- attribution -------------------------------------------------------------------

LineQueue& Attribution() {
    static LineQueue q(AttributionClient::FileName);
    return q;
}

// ---- social ------------------------------------------------------------------------

struct SocialState {
    LineQueue lines{SocialClient::FileName};
    bool initialised = false;
    bool initialising = false;
    int activations = 0;
    // Each callback with the frame it was given in; it runs on any other frame.
    std::vector<std::pair<int64_t, std::function<void()>>> callbacks;
};
SocialState& Social() {
    static SocialState s;
    return s;
}

ServiceEvent Plain(std::string name) {
    return {std::move(name), {}, Time::TimeSinceStart()};
}

void PumpSocial() {
    SocialState& s = Social();
    if (s.callbacks.empty()) return;
    int64_t frame = Time::FrameCount();
    std::vector<std::function<void()>> due;
    std::erase_if(s.callbacks, [&](auto& c) {
        if (c.first == frame) return false;
        due.push_back(std::move(c.second));
        return true;
    });
    if (due.empty()) return;
    if (s.initialising) {
        s.initialising = false;
        s.initialised = true;
    }
    // Taken out first: a callback may start another initialisation or report.
    for (auto& f : due)
        if (f) f();
}

// Due callbacks run at the start of the frame after the one they were asked in; the pump
// stays registered for the process (it does nothing while none are waiting).
void InstallSocialPump() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    Time::FrameStarted().Add(&PumpSocial);
}

// ---- report ------------------------------------------------------------------------

ReportProvider servicesReport([](nlohmann::json& j) {
    j["analyticsEventsSent"] = AnalyticsClient::SentCount();
    j["analyticsEventsBuffered"] = AnalyticsClient::Buffered().size();
});

}  // namespace

void AnalyticsClient::Report(std::string eventName, ServiceParams params) {
    AnalyticsState& s = Analytics();
    PushCapped(s.buffer,
               ServiceEvent{std::move(eventName), Normalised(std::move(params)), Time::TimeSinceStart()},
               s.capWarned, FileName);
}

bool AnalyticsClient::SendBuffered() {
    AnalyticsState& s = Analytics();
    if (s.buffer.empty()) return true;
    std::string text;
    for (const auto& e : s.buffer) text += Line(e);
    if (!s.sink.Append(text)) return false;
    s.sent += static_cast<int64_t>(s.buffer.size());
    s.buffer.clear();
    s.capWarned = false;
    return true;
}

const std::vector<ServiceEvent>& AnalyticsClient::Buffered() {
    return Analytics().buffer;
}
int64_t AnalyticsClient::SentCount() {
    return Analytics().sent;
}

void AnalyticsClient::Reset() {
    AnalyticsState& s = Analytics();
    s.buffer.clear();
    s.sent = 0;
    s.capWarned = false;
    s.sink.Reset();
}

void AttributionClient::Send(std::string eventName, const TextParams& params) {
    ServiceParams typed;
    typed.reserve(params.size());
    for (const auto& [name, value] : params) typed.emplace_back(name, value);
    Attribution().Write({std::move(eventName), Normalised(std::move(typed)), Time::TimeSinceStart()});
}

size_t AttributionClient::PendingCount() {
    return Attribution().Pending();
}
int64_t AttributionClient::SentCount() {
    return Attribution().Sent();
}
void AttributionClient::Reset() {
    Attribution().Reset();
}

void SocialClient::Init(std::function<void()> onComplete) {
    SocialState& s = Social();
    InstallSocialPump();
    if (!s.initialised && !s.initialising) {
        s.initialising = true;
        s.lines.Write(Plain("init"));
    }
    s.callbacks.emplace_back(Time::FrameCount(), std::move(onComplete));
}

bool SocialClient::Initialised() {
    return Social().initialised;
}
bool SocialClient::Initialising() {
    return Social().initialising;
}

void SocialClient::ActivateApp() {
    SocialState& s = Social();
    s.activations++;
    s.lines.Write(Plain("activate_app"));
}

int SocialClient::ActivationCount() {
    return Social().activations;
}
size_t SocialClient::PendingCount() {
    return Social().lines.Pending();
}

void SocialClient::Reset() {
    SocialState& s = Social();
    s.lines.Reset();
    s.initialised = false;
    s.initialising = false;
    s.activations = 0;
    s.callbacks.clear();
}

void ResetServices() {
    AnalyticsClient::Reset();
    AttributionClient::Reset();
    SocialClient::Reset();
}

}  // namespace Engine
