#include "engine/desktop/InputRecorder.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/core/Random.h"
#include "engine/platform/Files.h"
#include "engine/ui/Screen.h"

namespace Engine {

namespace {
InputRecorder*& CurrentRecorder() {
    static InputRecorder* current = nullptr;
    return current;
}
}  // namespace

struct InputRecorder::State {
    std::vector<float> frames;
    std::vector<float> real;  // each frame's wall-clock length
    // Once set it stays set, and Text then writes the whole of `real`, one entry for each entry in
    // `frames`.
    bool realDiffers = false;
    nlohmann::json events = nlohmann::json::array();
    // The replay's clock: the same float frame times summed the same way as a script's clock.
    double elapsed = 0;
    int width = 0, height = 0;  // the screen last written
    // The size at construction, written as the document's "screen"; later sizes appear only as
    // events.
    int startWidth = 0, startHeight = 0;
    uint64_t seed = 0;
};

// Seed and screen size are taken as they stand now, so both must be settled before the recorder is
// made.
InputRecorder::InputRecorder(std::string path_) : path(std::move(path_)), s(std::make_unique<State>()) {
    s->seed = Random::CurrentSeed();
    s->width = s->startWidth = Screen::Width();
    s->height = s->startHeight = Screen::Height();
    CurrentRecorder() = this;
}

InputRecorder::~InputRecorder() {
    // A recorder made later may have taken the slot, and must keep it.
    if (CurrentRecorder() == this) CurrentRecorder() = nullptr;
}

InputRecorder* InputRecorder::Current() {
    return CurrentRecorder();
}

void InputRecorder::NoteScreen() {
    // A resize changes the layout the next pointer lands on, so it goes in at its place.
    if (Screen::Width() == s->width && Screen::Height() == s->height) return;
    s->width = Screen::Width();
    s->height = Screen::Height();
    // Here x and y carry the new width and height, not a point.
    s->events.push_back({{"t", s->elapsed},
                         {"frame", static_cast<int64_t>(s->frames.size())},
                         {"type", "screen"},
                         {"x", s->width},
                         {"y", s->height}});
}

void InputRecorder::Add(PointerScript::Type type, int id, Vec2 at) {
    // Must run before the event is built and pushed, so that a resize stands ahead of the pointer
    // that landed on the new layout.
    NoteScreen();
    nlohmann::json e = {{"t", s->elapsed},
                        {"frame", static_cast<int64_t>(s->frames.size())},
                        {"type", PointerScript::TypeName(type)}};
    if (type == PointerScript::Type::Down || type == PointerScript::Type::Move ||
        type == PointerScript::Type::Up) {
        e["x"] = at.x;
        e["y"] = at.y;
        if (id != 0) e["id"] = id;
    }
    s->events.push_back(std::move(e));
}

void InputRecorder::Pointer(PointerScript::Type type, int id, Vec2 at) {
    Add(type, id, at);
}

void InputRecorder::Press() {
    Add(PointerScript::Type::Press, 0, {});
}

void InputRecorder::Pause(bool paused) {
    Add(paused ? PointerScript::Type::Pause : PointerScript::Type::Resume, 0, {});
}

void InputRecorder::FrameDone(float frameTime, float realTime) {
    // Before the push, so a resize in a frame without input still gets this frame's number.
    NoteScreen();
    s->frames.push_back(frameTime);
    s->real.push_back(realTime);
    s->realDiffers = s->realDiffers || realTime != frameTime;
    // After two frames of 0.5 the next event gets t 1.0 and frame 2.
    s->elapsed += static_cast<double>(frameTime);
}

int64_t InputRecorder::Frames() const {
    return static_cast<int64_t>(s->frames.size());
}

std::string InputRecorder::Text() const {
    nlohmann::json doc = {{"recording", 1},
                          {"seed", s->seed},
                          {"screen", {s->startWidth, s->startHeight}},
                          {"frames", s->frames},
                          {"events", s->events}};
    // Only a run that stalled somewhere needs its real lengths apart from its frame times.
    if (s->realDiffers) doc["real"] = s->real;
    return doc.dump() + "\n";
}

bool InputRecorder::Finish() {
    std::string error;
    const std::string text = Text();
    // Written all the same, since it holds the run; but --input will refuse it.
    if (text.size() > Files::ScriptCap)
        std::fprintf(stderr, "verdalith: --record: %s holds more than the %s that --input reads\n",
                     path.c_str(), Files::SizeText(Files::ScriptCap).c_str());
    if (!Files::WriteText(path, text, &error)) {
        std::fprintf(stderr, "verdalith: --record: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace Engine
