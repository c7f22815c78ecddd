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
//   - type "press" presses the main button (Play / Next: the app points MainButton() at it);
//     "pause" and "resume" are the app losing and getting back the focus. They need no x, y.
//
// A recording (--record) is the object form of the same events, with what a replay needs to
// step the frames the person played:
//
//   {"recording": 1, "seed": 7, "screen": [960, 540], "frames": [0.016667, 0.0171, ...],
//    "events": [{"t": 0.0338, "frame": 2, "type": "down", "x": 480, "y": 200}, ...]}
//
//   - frames: the frame time of every frame of the run, in order; a replay runs exactly
//     these frames. screen: the interface's size; a "screen" event (x, y = width, height)
//     marks a resize. seed: the run's random seed, used when the replay names none.
//   - frame: the frame an event arrived before (from 0; the window's input is read before
//     the world's frame), in order; t is then only for reading. Keys and a gamepad's stick
//     arrive as the virtual stick pointer they drive (id 100, DesktopInput), Enter and the
//     gamepad's south button as "press".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace Engine {

class PointerScript {
public:
    enum class Type { Down, Move, MoveTo, Up, Press, Pause, Resume, Screen };
    struct Step {
        double t = 0;
        Type type = Type::Down;
        int id = 0;
        Vec2 position;        // for "screen", the width and height
        double duration = 0;  // moveTo only
        int64_t frame = -1;   // recordings only
    };
    // What a recording carries besides its events.
    struct Run {
        std::vector<float> frameTimes;
        std::vector<float> realTimes;  // empty when they equal the frame times
        std::optional<uint64_t> seed;
        std::optional<Vec2> screen;
    };
    static const char* TypeName(Type type);

    static std::optional<PointerScript> Parse(const std::string& text, const std::string& file,
                                              std::string& error);
    static std::optional<PointerScript> Load(const std::string& path, std::string& error);

    const std::vector<Step>& Steps() const { return steps; }
    // Set for a recording: it is replayed frame by frame (FeedFrame) rather than by the clock.
    const std::optional<Run>& Recording() const { return run; }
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
    // A recording's feeding, before world frame `frame` (from 0): its events of that frame.
    static void FeedFrame(int64_t frame);
    // Called by "press" events.
    static std::function<void()>& MainButton();
    // When set, takes the events of a script playing by the clock instead of UIInput (true
    // when it took one): a window plays a script through its own input, as a person's.
    using EventSink = std::function<bool(Type type, int id, Vec2 at)>;
    static EventSink& Sink();

private:
    std::vector<Step> steps;
    std::optional<Run> run;
};

}  // namespace Engine
