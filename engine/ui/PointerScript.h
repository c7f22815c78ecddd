// PointerScript: timed pointer events read from a JSON file, fed to UIInput frame by frame,
// so that tests and designers can drive the interface headless exactly as a finger would.
//
//   [{"t": 0.5, "type": "down", "x": 270, "y": 200},
//    {"t": 0.6, "type": "moveTo", "x": 330, "y": 200, "duration": 0.4},
//    {"t": 2.0, "type": "up", "x": 330, "y": 200, "id": 0}]
//
//   - t: seconds since the script started, on the unscaled frame clock (a paused game
//     still takes input), never earlier than the event before it.
//   - type: "down", "move", "up", or "moveTo", which glides the pointer from where it is to
//     (x, y) over "duration" seconds, one move a frame, ending exactly on the target.
//   - x, y: screen pixels, origin bottom-left (Screen.h). id: the pointer, 0 when left out.
//   - A pointer must be down before it moves or goes up, and may not go down twice; no
//     event of a pointer may fall inside that pointer's moveTo. Any fault refuses the whole
//     script with a message naming the file and the event's index (from 0).
//   - Feeding runs at the start of each world frame, before any component: every event due
//     by the frame's clock is sent, in order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {

class PointerScript {
public:
    enum class Type { Down, Move, MoveTo, Up };
    struct Step {
        double t = 0;
        Type type = Type::Down;
        int id = 0;
        Vec2 position;
        double duration = 0;  // moveTo only
    };

    static std::optional<PointerScript> Parse(const std::string& text, const std::string& file,
                                              std::string& error);
    static std::optional<PointerScript> Load(const std::string& path, std::string& error);

    const std::vector<Step>& Steps() const { return steps; }
    // When the last event (or glide) is over.
    double Length() const;

    // ---- playing ----
    // Loads `path` and plays it from the next frame; false (and nothing playing) on error.
    // The app's --input flag needs only this.
    static bool Start(const std::string& path, std::string& error);
    // Plays `script` from now on, replacing any script playing. Its clock starts at 0 and
    // advances by each frame's unscaled time.
    static void Play(PointerScript script);
    static void Stop();
    static bool Playing();
    // The script playing has sent every event.
    static bool Finished();
    // The clock of the script playing, in seconds.
    static double Elapsed();
    // One frame's feeding: called from the world's frame-start hook that Play links in;
    // public for loops that drive UIInput themselves.
    static void Feed(double unscaledDelta);

private:
    std::vector<Step> steps;
};

}  // namespace Engine
