// Pointer scripts (--input): an accepted script is in time order with finite positions, and
// written back as JSON it reads as the same steps; a refused one gets one line naming the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/scene/Registry.h"
#include "engine/ui/PointerScript.h"
#include "fuzz/FuzzSupport.h"

using Engine::PointerScript;
using FuzzSupport::Check;

namespace {

// Presses, pauses and resumes carry no place; every other step has one (a screen: its size).
bool Positional(PointerScript::Type t) {
    return t != PointerScript::Type::Press && t != PointerScript::Type::Pause &&
           t != PointerScript::Type::Resume;
}

bool Same(const PointerScript::Step& a, const PointerScript::Step& b) {
    return a.t == b.t && a.type == b.type && a.id == b.id && a.position.x == b.position.x &&
           a.position.y == b.position.y && a.duration == b.duration;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Quiet();
    std::string text = FuzzSupport::Text(data, size);
    std::string error;
    auto script = PointerScript::Parse(text, "input.json", error);
    if (!script) {
        Check(error.rfind("input.json", 0) == 0, "the error does not start with the file: " + error);
        Check(error.find('\n') == std::string::npos, "the error is not one line: " + error);
        return 0;
    }
    Engine::Json out = Engine::Json::array();
    double last = 0;
    for (const auto& s : script->Steps()) {
        Check(std::isfinite(s.t) && s.t >= 0, "a step at a time that is not a time");
        Check(std::isfinite(s.position.x) && std::isfinite(s.position.y), "a position is not finite");
        Check(s.duration >= 0, "a negative glide");
        if (script->Recording()) continue;  // steps by recorded frame, not by time
        Check(s.t >= last, "steps out of time order");
        last = s.t;
        Engine::Json e{{"t", s.t}, {"type", PointerScript::TypeName(s.type)}};
        if (Positional(s.type)) {
            e["x"] = s.position.x;
            e["y"] = s.position.y;
            e["id"] = s.id;
        }
        if (s.type == PointerScript::Type::MoveTo) e["duration"] = s.duration;
        out.push_back(e);
    }
    if (script->Recording()) {
        const auto& run = *script->Recording();
        Check(run.realTimes.empty() || run.realTimes.size() == run.frameTimes.size(),
              "a recording's real lengths do not match its frames");
        return 0;
    }
    Check(script->Length() >= last, "the script ends before its last event");
    auto again = PointerScript::Parse(out.dump(), "again.json", error);
    Check(again.has_value(), "a written script is refused: " + error);
    Check(again->Steps().size() == script->Steps().size(), "a written script has other steps");
    for (size_t i = 0; i < again->Steps().size(); i++)
        Check(Same(again->Steps()[i], script->Steps()[i]), "step " + std::to_string(i) + " changed");
    return 0;
}
