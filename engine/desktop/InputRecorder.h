// InputRecorder: writes what a person does in the window (--record) as an input script that
// `--input` replays headless to the same run. DesktopInput hands it every pointer event it
// sends UIInput (the virtual stick's included), every main-button press and focus pause; the
// real-time loop hands it each frame's time. The file is written whole at Finish.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Math.h"
#include "engine/ui/PointerScript.h"

namespace Engine {

class InputRecorder {
public:
    explicit InputRecorder(std::string path);
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // The recorder of the run (null when none): DesktopInput reports to it.
    static InputRecorder* Current();

    void Pointer(PointerScript::Type type, int id, Vec2 at);
    void Press();
    void Pause(bool paused);
    // After the world's frame: the frame time it was given.
    // `realTime` is the frame's wall-clock length, which the frame time clamps after a stall;
    // the replay needs both to reach the same report.
    void FrameDone(float frameTime, float realTime);

    int64_t Frames() const;
    // Writes the file; false with a line on stderr naming it when it cannot be written.
    bool Finish();
    // The recording as its file would hold it.
    std::string Text() const;

private:
    struct State;
    void Add(PointerScript::Type type, int id, Vec2 at);
    void NoteScreen();
    std::string path;
    std::unique_ptr<State> s;
};

}  // namespace Engine
