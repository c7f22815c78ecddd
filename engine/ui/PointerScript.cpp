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

#include "engine/core/JsonText.h"
#include "engine/platform/Files.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneData.h"
#include "engine/scene/World.h"
#include "engine/time/Time.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIInput.h"

namespace Engine {

namespace {

// Frame times are sums of floats; an event at 0.5 s must not slip a frame for a rounding error.
constexpr double Slack = 1e-6;

// %g drops trailing zeros, so 0.5 prints as "0.5 s" and 2.0 as "2 s".
std::string Seconds(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", t);
    return buf;
}

// TypeNamed searches this list, so a type missing here is unknown to every script even when
// TypeName has a word for it.
constexpr PointerScript::Type AllTypes[] = {PointerScript::Type::Down,   PointerScript::Type::Move,
                                            PointerScript::Type::MoveTo, PointerScript::Type::Up,
                                            PointerScript::Type::Press,  PointerScript::Type::Pause,
                                            PointerScript::Type::Resume, PointerScript::Type::Screen};

// Inverts TypeName by trying each type, which keeps the spellings in one place. The match is
// exact: "moveTo" is found, "moveto" gives nullopt.
std::optional<PointerScript::Type> TypeNamed(const std::string& name) {
    for (PointerScript::Type t : AllTypes)
        if (name == PointerScript::TypeName(t)) return t;
    return std::nullopt;
}

// The types that carry x, y and may carry an id. Screen is among them although its position is a
// size, so code that tracks pointers has to exclude it, as Send and Parse do.
bool Positional(PointerScript::Type t) {
    using T = PointerScript::Type;
    return t == T::Down || t == T::Move || t == T::MoveTo || t == T::Up || t == T::Screen;
}

// Recordings reach hours of play at most; a bigger file is not one of ours.
constexpr size_t MaxFrames = 10'000'000;

// Reads one event's fields; the error is empty on success.
std::string ReadStep(const Json& e, PointerScript::Step& out) {
    if (!e.is_object())
        return "expected an object like {\"t\": 0.5, \"type\": \"down\", \"x\": 270, \"y\": 200}";
    for (auto it = e.begin(); it != e.end(); ++it) {
        static const std::set<std::string> known{"t", "type", "x", "y", "id", "duration", "frame"};
        // Quoted as JSON, so that a key holding a line break still gives a one-line error.
        if (!known.count(it.key()))
            return "unknown key " + Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    constexpr const char* types = "down, move, moveTo, up, press, pause, resume or screen";
    if (!e.contains("type") || !e["type"].is_string()) return std::string("needs a \"type\": ") + types;
    auto type = TypeNamed(e["type"].get<std::string>());
    if (!type) return "unknown type " + DescribeJson(e["type"]) + " (" + types + ")";
    out.type = *type;
    if (!e.contains("t") || !e["t"].is_number()) return "needs a time \"t\" in seconds";
    out.t = e["t"].get<double>();
    // The negated comparison also refuses a NaN, which t < 0 would let through.
    if (!(out.t >= 0)) return "the time " + DescribeJson(e["t"]) + " is negative";
    if (e.contains("frame")) {
        const Json& f = e["frame"];
        if (!f.is_number_integer() || f.get<long long>() < 0)
            return "the \"frame\" must be a whole number from 0, got " + DescribeJson(f);
        out.frame = f.get<long long>();
    }
    // Types without a place refuse x, y and id outright, so their Step keeps the default position
    // and pointer 0.
    if (!Positional(out.type)) {
        for (const char* key : {"x", "y", "id"})
            if (e.contains(key))
                return std::string("a ") + PointerScript::TypeName(out.type) + " takes no \"" + key + "\"";
    } else {
        for (const char* axis : {"x", "y"})
            if (!e.contains(axis) || !e[axis].is_number())
                return std::string("needs a number \"") + axis + "\" (screen pixels)";
        // A number too large for a float, such as 1e300, becomes infinite here, which is what the
        // next check refuses.
        out.position = {e["x"].get<float>(), e["y"].get<float>()};
        if (!std::isfinite(out.position.x) || !std::isfinite(out.position.y))
            return "the position is out of range";
        // Send cuts both sides to whole pixels, so the lower bound of 1 keeps the result at a size
        // Screen::SetSize accepts: 1.5 becomes 1.
        if (out.type == PointerScript::Type::Screen && !(out.position.x >= 1 && out.position.y >= 1 &&
                                                         out.position.x <= 16384 && out.position.y <= 16384))
            return "a screen of " + DescribeJson(e["x"]) + " x " + DescribeJson(e["y"]) +
                   " pixels is out of range (1 to 16384)";
    }
    if (e.contains("id")) {
        const Json& id = e["id"];
        // Compared as long long before the cast, so an id above INT_MAX is refused instead of
        // wrapping to another pointer's number.
        if (!id.is_number_integer() || id.get<long long>() < 0 || id.get<long long>() > INT_MAX)
            return "the pointer \"id\" must be a whole number from 0, got " + DescribeJson(id);
        out.id = static_cast<int>(id.get<long long>());
    }
    if (out.type == PointerScript::Type::MoveTo) {
        if (!e.contains("duration") || !e["duration"].is_number())
            return "a moveTo needs a \"duration\" in seconds";
        out.duration = e["duration"].get<double>();
        // Zero is allowed: Advance then puts the pointer on the target at once. Other types keep
        // duration 0, which lets Length add it for every step.
        if (!(out.duration >= 0)) return "the duration " + DescribeJson(e["duration"]) + " is negative";
    } else if (e.contains("duration")) {
        return "only a moveTo takes a \"duration\"";
    }
    return {};
}

// The object form's fields besides its events; the error is empty on success.
std::string ReadRun(const Json& doc, PointerScript::Run& run) {
    if (!doc.contains("recording"))
        return "expected a list of pointer events (or a recording, {\"recording\": 1, ...}), got an object";
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        static const std::set<std::string> known{"recording", "seed", "screen", "frames", "real", "events"};
        if (!known.count(it.key())) return "unknown key '" + DescribeJsonKey(it.key()) + "'";
    }
    if (doc["recording"] != 1)
        return "an object here must be a recording: {\"recording\": 1, \"frames\": [...], \"events\": [...]}";
    if (!doc.contains("frames") || !doc["frames"].is_array())
        return "a recording needs its \"frames\" (a list of seconds)";
    if (!doc.contains("events") || !doc["events"].is_array())
        return "a recording needs its \"events\" (a list)";
    const Json& frames = doc["frames"];
    if (frames.size() > MaxFrames) return "a recording of more than " + std::to_string(MaxFrames) + " frames";
    run.frameTimes.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); i++) {
        if (!frames[i].is_number() || !(frames[i].get<double>() >= 0) || frames[i].get<double>() > 1.0)
            return "frame " + std::to_string(i) + ": expected a frame time from 0 to 1 s, got " +
                   DescribeJson(frames[i]);
        run.frameTimes.push_back(frames[i].get<float>());
    }
    if (doc.contains("real")) {
        const Json& real = doc["real"];
        if (!real.is_array() || real.size() != frames.size())
            return "\"real\" must list one wall-clock length for each of the " +
                   std::to_string(frames.size()) + " frames";
        run.realTimes.reserve(real.size());
        for (size_t i = 0; i < real.size(); i++) {
            if (!real[i].is_number() || !(real[i].get<double>() >= 0) || real[i].get<double>() > 3600.0)
                return "real " + std::to_string(i) + ": expected a length from 0 to 3600 s, got " +
                       DescribeJson(real[i]);
            run.realTimes.push_back(real[i].get<float>());
        }
    }
    if (doc.contains("seed")) {
        if (!doc["seed"].is_number_unsigned()) return "the \"seed\" must be a whole number from 0";
        run.seed = doc["seed"].get<uint64_t>();
    }
    if (doc.contains("screen")) {
        const Json& sc = doc["screen"];
        if (!sc.is_array() || sc.size() != 2 || !sc[0].is_number_integer() || !sc[1].is_number_integer() ||
            sc[0].get<long long>() < 1 || sc[1].get<long long>() < 1 || sc[0].get<long long>() > 16384 ||
            sc[1].get<long long>() > 16384)
            return "the \"screen\" must be [width, height] in pixels (1 to 16384), got " + DescribeJson(sc);
        run.screen = Vec2{sc[0].get<float>(), sc[1].get<float>()};
    }
    return {};
}

}  // namespace

// These are the words used in script files, and TypeNamed reads them back through this function. A
// new type needs a case here and an entry in AllTypes.
const char* PointerScript::TypeName(Type type) {
    switch (type) {
        case Type::Down:
            return "down";
        case Type::Move:
            return "move";
        case Type::MoveTo:
            return "moveTo";
        case Type::Up:
            return "up";
        case Type::Press:
            return "press";
        case Type::Pause:
            return "pause";
        case Type::Resume:
            return "resume";
        case Type::Screen:
            return "screen";
    }
    return "?";
}

// Built on first use and returned by reference, so callers install a sink by assigning to it. It
// is empty until then, and has to be tested before a call.
PointerScript::EventSink& PointerScript::Sink() {
    static EventSink sink;
    return sink;
}

std::function<void()>& PointerScript::MainButton() {
    static std::function<void()> press;
    return press;
}

// Accepts a script whole or not at all: the first fault sets the error and returns nullopt.
// Besides each event's fields it checks the order between events, which Feed and FeedFrame rely on
// because they walk the steps with one forward-moving index.
std::optional<PointerScript> PointerScript::Parse(const std::string& text, const std::string& file,
                                                  std::string& error) {
    Json doc;
    if (!SceneData::Parse(text, file, doc, error)) return std::nullopt;
    PointerScript script;
    if (doc.is_object()) {
        // The run is created before it is read, and its presence marks the script as a recording
        // in the checks below.
        std::string why = ReadRun(doc, script.run.emplace());
        if (!why.empty()) {
            error = file + ": " + why;
            return std::nullopt;
        }
        // The events live inside doc, so they are copied out before doc is overwritten. From here
        // both forms are a plain list and share one loop.
        doc = Json(doc["events"]);
    } else if (!doc.is_array()) {
        error = file + ": expected a list of pointer events, got " + DescribeJson(doc);
        return std::nullopt;
    }
    // The pointers' state as it would be at the current event: which are down, and when each one's
    // latest moveTo ends.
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
        // A frame of -1 means that the event named none.
        if (script.run && s.frame < 0) return fail("an event of a recording needs its \"frame\"");
        if (!script.run && s.frame >= 0) return fail("only a recording's events take a \"frame\"");
        if (script.run && s.frame >= static_cast<int64_t>(script.run->frameTimes.size()))
            return fail("its frame " + std::to_string(s.frame) + " is past the recording's " +
                        std::to_string(script.run->frameTimes.size()) + " frames");
        // Outside a recording both frames are -1, so this never fires there.
        if (!script.steps.empty() && s.frame < script.steps.back().frame)
            return fail("its frame " + std::to_string(s.frame) + " is earlier than the event before it");
        // A recording is ordered by frame alone, so its times are left unchecked.
        if (!script.steps.empty() && s.t < script.steps.back().t && !script.run)
            return fail("its time " + Seconds(s.t) + " is earlier than the event before it (" +
                        Seconds(script.steps.back().t) + "); list events in time order");
        std::string pointer = "pointer " + std::to_string(s.id);
        // With a moveTo at 0.6 lasting 0.4, the end is 1.0: an event of that pointer at 0.8 is
        // refused, one at 1.0 accepted. The slack keeps a rounded sum from refusing the second.
        if (auto g = glideEnds.find(s.id); g != glideEnds.end() && s.t + Slack < g->second)
            return fail("at " + Seconds(s.t) + " " + pointer + " is still in the moveTo that ends at " +
                        Seconds(g->second));
        // A recording is what the window reported, which UIInput takes as it comes (a second
        // press of a pointer lifts the first); a hand-written script is held to its pointers.
        if (script.run && s.type == Type::MoveTo) return fail("a recording has no moveTo");
        // Recorded events, and those that belong to no pointer, skip the down and up bookkeeping.
        if (script.run || !Positional(s.type) || s.type == Type::Screen) {
            script.steps.push_back(s);
            continue;
        }
        if (s.type == Type::Down) {
            if (down.count(s.id)) return fail(pointer + " is already down");
            down.insert(s.id);
        } else {
            if (!down.count(s.id)) return fail(pointer + " is not down (a \"down\" must come first)");
            if (s.type == Type::Up) down.erase(s.id);
            // One end time per pointer is enough, since the check above refuses a second glide
            // that starts inside the first.
            if (s.type == Type::MoveTo) glideEnds[s.id] = s.t + s.duration;
        }
        script.steps.push_back(s);
    }
    return script;
}

std::optional<PointerScript> PointerScript::Load(const std::string& path, std::string& error) {
    std::string readError;
    auto text = Files::ReadText(path, Files::ScriptCap, &readError);
    if (!text) {
        error = path + ": " + (Files::Present(path) ? readError : "no such file");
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

// A moveTo under way. Its start is the time written in the script, not the frame that noticed it,
// so progress does not depend on the frame rate.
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
};

Player& P() {
    static Player p;
    return p;
}

// Hands one event to the sink, UIInput, the main button, the world or the screen. The bookkeeping
// comes first because a handler may call Stop or Play: Stop must already find a pointer that just
// went down, and after the handover the script may be gone, so nothing below touches p.
void Send(PointerScript::Type type, int id, Vec2 at) {
    Player& p = P();
    // A screen's size must not be stored as a pointer's place, or a later moveTo would glide from
    // it.
    if (Positional(type) && type != PointerScript::Type::Screen) p.positions[id] = at;
    if (type == PointerScript::Type::Down) p.down.insert(id);
    if (type == PointerScript::Type::Up) p.down.erase(id);
    // A recording bypasses the sink. For a clocked script, a sink that returns false leaves the
    // event to the switch below.
    if (!p.script->Recording() && PointerScript::Sink() && PointerScript::Sink()(type, id, at)) return;
    switch (type) {
        case PointerScript::Type::Down:
            UIInput::PointerDown(id, at);
            break;
        case PointerScript::Type::Up:
            UIInput::PointerUp(id, at);
            break;
        case PointerScript::Type::Move:
        case PointerScript::Type::MoveTo:
            UIInput::PointerMove(id, at);
            break;
        case PointerScript::Type::Press:
            if (auto& press = PointerScript::MainButton()) press();
            break;
        case PointerScript::Type::Pause:
        case PointerScript::Type::Resume:
            World::Get().SendAppPause(type == PointerScript::Type::Pause);
            break;
        case PointerScript::Type::Screen:
            Screen::SetSize(static_cast<int>(at.x), static_cast<int>(at.y));
            break;
    }
}

// Moves the glide's pointer to where it is at the current clock; true when it has arrived.
bool Advance(const Glide& g) {
    double now = P().elapsed;
    // Arrival sends the target itself, not an interpolated point, so no rounding is left over.
    // Testing the duration first also keeps zero out of the division below.
    if (g.duration <= 0 || now + Slack >= g.start + g.duration) {
        Send(PointerScript::Type::Move, g.id, g.to);
        return true;
    }
    // A glide from 0.6 lasting 0.4 is a quarter done at clock 0.7. The fraction is zero, or
    // slightly negative through the slack, when the glide has only just begun; the pointer is then
    // still at its start and no move is sent.
    float f = static_cast<float>((now - g.start) / g.duration);
    if (f > 0) Send(PointerScript::Type::Move, g.id, Vec2::Lerp(g.from, g.to, f));
    return false;
}

void FeedThisFrame() {
    PointerScript::Feed(Time::UnscaledDeltaTime());
}

// Fed from the world's frame-start hooks, in turn with the other layers there; Play adds the
// feeder again when someone cleared the list.
void EnsureFeeding() {
    auto& hooks = World::Get().frameStartHooks;
    if (!hooks.Contains(&FeedThisFrame)) hooks.Add(&FeedThisFrame);
}

}  // namespace

bool PointerScript::Start(const std::string& path, std::string& error) {
    auto script = Load(path, error);
    if (!script) {
        // A failed load also ends whatever was playing before.
        Stop();
        return false;
    }
    Play(std::move(*script));
    return true;
}

void PointerScript::Play(PointerScript script) {
    // Clears the clock, the index and the glides, and lifts pointers the previous script still
    // held, before the new one moves in.
    Stop();
    Player& p = P();
    p.script = std::move(script);
    if (p.script->run) {
        // The window's size at the start; the frames are fed by whoever steps them (FeedFrame).
        if (p.script->run->screen)
            Screen::SetSize(static_cast<int>(p.script->run->screen->x),
                            static_cast<int>(p.script->run->screen->y));
        return;
    }
    EnsureFeeding();
}

// Sends the steps up to and including this frame, so events of a frame number that was skipped go
// out late instead of being lost. With steps at frames 2, 2 and 5, a call for 2 sends the first
// two and leaves the third.
void PointerScript::FeedFrame(int64_t frame) {
    Player& p = P();
    if (!p.script || !p.script->run) return;
    const unsigned generation = p.generation;
    // The generation must be tested first: after a handler has called Stop there is no script to
    // look into.
    while (p.generation == generation && p.next < p.script->steps.size() &&
           p.script->steps[p.next].frame <= frame) {
        // Copied, and the index advanced, before sending, because a handler may replace the script
        // the step lives in.
        Step s = p.script->steps[p.next++];
        Send(s.type, s.id, s.position);
    }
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
    // Send would read the script, which is already gone, so the sink and UIInput are called
    // directly, with the pointer's last known place.
    for (int id : held)
        if (!Sink() || !Sink()(Type::Up, id, at[id])) UIInput::PointerUp(id, at[id]);
}

// Stays true after the last event, until Stop is called or a failed Start stops it.
bool PointerScript::Playing() {
    return P().script.has_value();
}

// Needs a script, so it is false after Stop. The last step being sent is not enough: a glide it
// started must also have landed.
bool PointerScript::Finished() {
    const Player& p = P();
    return p.script && p.next >= p.script->steps.size() && p.glides.empty();
}

// Keeps counting after the last event and returns to 0 on Stop. It stays 0 for a recording, which
// Feed ignores.
double PointerScript::Elapsed() {
    return P().elapsed;
}

// Moves the clock first, then glides already under way, then events now due. Glides go before
// events so that a pointer lands on its target before its next event, such as an up at the same
// time, is sent.
void PointerScript::Feed(double unscaledDelta) {
    Player& p = P();
    if (!p.script || p.script->run) return;
    p.elapsed += std::max(0.0, unscaledDelta);
    const unsigned generation = p.generation;

    // The list is moved out because a handler called from Advance may run Stop or Play, which
    // clear p.glides while this loop walks it. Glides that have not arrived are put back one by
    // one.
    std::vector<Glide> under = std::move(p.glides);
    p.glides.clear();
    for (const Glide& g : under) {
        bool arrived = Advance(g);
        if (p.generation != generation) return;  // a handler stopped or replaced the script
        if (!arrived) p.glides.push_back(g);
    }

    // A long frame sends all it has passed, in script order. The slack makes an event at 0.5 due
    // when the summed clock reads 0.4999999.
    while (p.generation == generation && p.next < p.script->steps.size() &&
           p.script->steps[p.next].t <= p.elapsed + Slack) {
        // A copy: a handler may replace the script. No glide of this pointer is under way: Parse
        // refuses events inside one, and a glide whose end is due has landed above or in Advance.
        Step s = p.script->steps[p.next++];
        if (s.type == Type::MoveTo) {
            // The start is the pointer's last sent place, known because Parse demands an earlier
            // down. Noticed at clock 0.7, a moveTo written for 0.6 over 0.4 s begins a quarter of
            // the way along.
            Glide g{s.id, p.positions[s.id], s.position, s.t, s.duration};
            bool arrived = Advance(g);
            // If a handler changed the script, this glide belongs to the old one and must not
            // enter the new list.
            if (p.generation == generation && !arrived) p.glides.push_back(g);
        } else {
            Send(s.type, s.id, s.position);
        }
    }
}

}  // namespace Engine
