// PointerScript: reading and checking a script, then playing it from the frame-start hook.
//   - Parse: JSON, event fields, the pointer's state from event to event
//   - Playing: the clock, glides under way, due events, the hook link
#include "engine/ui/PointerScript.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "engine/platform/Files.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "engine/ui/UIInput.h"

namespace Engine {

namespace {

// Frame times are sums of floats; an event at 0.5 s must not slip a frame for a rounding error.
constexpr double Slack = 1e-6;

std::string Seconds(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", t);
    return buf;
}

std::optional<PointerScript::Type> TypeNamed(const std::string& name) {
    if (name == "down") return PointerScript::Type::Down;
    if (name == "move") return PointerScript::Type::Move;
    if (name == "moveTo") return PointerScript::Type::MoveTo;
    if (name == "up") return PointerScript::Type::Up;
    return std::nullopt;
}

// Reads one event's fields; the error is empty on success.
std::string ReadStep(const Json& e, PointerScript::Step& out) {
    if (!e.is_object())
        return "expected an object like {\"t\": 0.5, \"type\": \"down\", \"x\": 270, \"y\": 200}";
    for (auto it = e.begin(); it != e.end(); ++it) {
        static const std::set<std::string> known{"t", "type", "x", "y", "id", "duration"};
        // Quoted as JSON, so that a key holding a line break still gives a one-line error.
        if (!known.count(it.key()))
            return "unknown key " + Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    if (!e.contains("type") || !e["type"].is_string()) return "needs a \"type\": down, move, moveTo or up";
    auto type = TypeNamed(e["type"].get<std::string>());
    if (!type) return "unknown type " + DescribeJson(e["type"]) + " (down, move, moveTo or up)";
    out.type = *type;
    if (!e.contains("t") || !e["t"].is_number()) return "needs a time \"t\" in seconds";
    out.t = e["t"].get<double>();
    if (!(out.t >= 0)) return "the time " + DescribeJson(e["t"]) + " is negative";
    for (const char* axis : {"x", "y"})
        if (!e.contains(axis) || !e[axis].is_number())
            return std::string("needs a number \"") + axis + "\" (screen pixels)";
    out.position = {e["x"].get<float>(), e["y"].get<float>()};
    if (!std::isfinite(out.position.x) || !std::isfinite(out.position.y))
        return "the position is out of range";
    if (e.contains("id")) {
        const Json& id = e["id"];
        if (!id.is_number_integer() || id.get<long long>() < 0 || id.get<long long>() > INT_MAX)
            return "the pointer \"id\" must be a whole number from 0, got " + DescribeJson(id);
        out.id = static_cast<int>(id.get<long long>());
    }
    if (out.type == PointerScript::Type::MoveTo) {
        if (!e.contains("duration") || !e["duration"].is_number())
            return "a moveTo needs a \"duration\" in seconds";
        out.duration = e["duration"].get<double>();
        if (!(out.duration >= 0)) return "the duration " + DescribeJson(e["duration"]) + " is negative";
    } else if (e.contains("duration")) {
        return "only a moveTo takes a \"duration\"";
    }
    return {};
}

}  // namespace

std::optional<PointerScript> PointerScript::Parse(const std::string& text, const std::string& file,
                                                  std::string& error) {
    Json doc;
    if (!SceneData::Parse(text, file, doc, error)) return std::nullopt;
    if (!doc.is_array()) {
        error = file + ": expected a list of pointer events, got " + DescribeJson(doc);
        return std::nullopt;
    }
    PointerScript script;
    std::set<int> down;
    std::map<int, double> glideEnds;
    for (size_t i = 0; i < doc.size(); i++) {
        auto fail = [&](const std::string& why) {
            error = file + ": event " + std::to_string(i) + ": " + why;
            return std::nullopt;
        };
        Step s;
        std::string why = ReadStep(doc[i], s);
        if (!why.empty()) return fail(why);
        if (!script.steps.empty() && s.t < script.steps.back().t)
            return fail("its time " + Seconds(s.t) + " is earlier than the event before it (" +
                        Seconds(script.steps.back().t) + "); list events in time order");
        std::string pointer = "pointer " + std::to_string(s.id);
        if (auto g = glideEnds.find(s.id); g != glideEnds.end() && s.t + Slack < g->second)
            return fail("at " + Seconds(s.t) + " " + pointer + " is still in the moveTo that ends at " +
                        Seconds(g->second));
        if (s.type == Type::Down) {
            if (down.count(s.id)) return fail(pointer + " is already down");
            down.insert(s.id);
        } else {
            if (!down.count(s.id)) return fail(pointer + " is not down (a \"down\" must come first)");
            if (s.type == Type::Up) down.erase(s.id);
            if (s.type == Type::MoveTo) glideEnds[s.id] = s.t + s.duration;
        }
        script.steps.push_back(s);
    }
    return script;
}

std::optional<PointerScript> PointerScript::Load(const std::string& path, std::string& error) {
    std::string readError;
    auto text = Files::ReadText(path, &readError);
    if (!text) {
        error = path + ": " + (Files::Exists(path) ? readError : "no such file");
        return std::nullopt;
    }
    return Parse(*text, path, error);
}

double PointerScript::Length() const {
    double end = 0;
    for (const Step& s : steps) end = std::max(end, s.t + s.duration);
    return end;
}

// ---- playing -----------------------------------------------------------------------

namespace {

struct Glide {
    int id;
    Vec2 from, to;
    double start, duration;
};

struct Player {
    std::optional<PointerScript> script;
    size_t next = 0;
    double elapsed = 0;
    std::vector<Glide> glides;
    std::map<int, Vec2> positions;  // where each pointer of the script is
    std::set<int> down;
    unsigned generation = 0;  // bumped by Play and Stop, so a feed notices a handler that did either
    std::weak_ptr<int> hookToken;
};

Player& P() {
    static Player p;
    return p;
}

void Send(PointerScript::Type type, int id, Vec2 at) {
    Player& p = P();
    p.positions[id] = at;
    switch (type) {
        case PointerScript::Type::Down:
            p.down.insert(id);
            UIInput::PointerDown(id, at);
            break;
        case PointerScript::Type::Up:
            p.down.erase(id);
            UIInput::PointerUp(id, at);
            break;
        case PointerScript::Type::Move:
        case PointerScript::Type::MoveTo:
            UIInput::PointerMove(id, at);
            break;
    }
}

// Moves the glide's pointer to where it is at the current clock; true when it has arrived.
bool Advance(const Glide& g) {
    double now = P().elapsed;
    if (g.duration <= 0 || now + Slack >= g.start + g.duration) {
        Send(PointerScript::Type::Move, g.id, g.to);
        return true;
    }
    float f = static_cast<float>((now - g.start) / g.duration);
    if (f > 0) Send(PointerScript::Type::Move, g.id, Vec2::Lerp(g.from, g.to, f));
    return false;
}

// The world has one frame-start hook that layers chain: ours runs after the one it finds. The
// token lives in every copy of our link, so it expires exactly when the chain no longer holds it
// (someone replaced or cleared the hook) and Play must link it in again.
void EnsureFeeding() {
    Player& p = P();
    if (!p.hookToken.expired()) return;
    auto token = std::make_shared<int>(0);
    p.hookToken = token;
    auto& hook = World::Get().frameStartHook;
    hook = [previous = hook, token] {
        (void)token;
        if (previous) previous();
        PointerScript::Feed(Time::UnscaledDeltaTime());
    };
}

}  // namespace

bool PointerScript::Start(const std::string& path, std::string& error) {
    auto script = Load(path, error);
    if (!script) {
        Stop();
        return false;
    }
    Play(std::move(*script));
    return true;
}

void PointerScript::Play(PointerScript script) {
    Stop();
    Player& p = P();
    p.script = std::move(script);
    EnsureFeeding();
}

void PointerScript::Stop() {
    Player& p = P();
    p.generation++;
    // A pointer the script left down would hold its control pressed for good: lift it.
    std::set<int> held = p.down;
    std::map<int, Vec2> at = p.positions;
    p.script.reset();
    p.next = 0;
    p.elapsed = 0;
    p.glides.clear();
    p.positions.clear();
    p.down.clear();
    for (int id : held) UIInput::PointerUp(id, at[id]);
}

bool PointerScript::Playing() {
    return P().script.has_value();
}

bool PointerScript::Finished() {
    const Player& p = P();
    return p.script && p.next >= p.script->steps.size() && p.glides.empty();
}

double PointerScript::Elapsed() {
    return P().elapsed;
}

void PointerScript::Feed(double unscaledDelta) {
    Player& p = P();
    if (!p.script) return;
    p.elapsed += std::max(0.0, unscaledDelta);
    const unsigned generation = p.generation;

    std::vector<Glide> under = std::move(p.glides);
    p.glides.clear();
    for (const Glide& g : under) {
        bool arrived = Advance(g);
        if (p.generation != generation) return;  // a handler stopped or replaced the script
        if (!arrived) p.glides.push_back(g);
    }

    while (p.generation == generation && p.next < p.script->steps.size() &&
           p.script->steps[p.next].t <= p.elapsed + Slack) {
        // A copy: a handler may replace the script. No glide of this pointer is under way: Parse
        // refuses events inside one, and a glide whose end is due has landed above or in Advance.
        Step s = p.script->steps[p.next++];
        if (s.type == Type::MoveTo) {
            Glide g{s.id, p.positions[s.id], s.position, s.t, s.duration};
            bool arrived = Advance(g);
            if (p.generation == generation && !arrived) p.glides.push_back(g);
        } else {
            Send(s.type, s.id, s.position);
        }
    }
}

}  // namespace Engine
