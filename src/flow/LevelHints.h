// LevelHints: the levels after the first teach what they bring, each idea once per install. A
// hint is one short line at the foot of the screen and a marker over the thing it is about (an
// arrow at the screen's edge while the thing is out of view), shown at the moment the thing
// matters: a building first in view or first affordable, a farm just bought and waiting for
// grass, its first boxes, the first boxes carried. After the mower is upgraded, a line says
// what got better.
//   - It only draws: no pause, nothing that catches the pointer, so the autopilot and headless
//     runs play as without it.
//   - A hint counts as seen (in the settings, kept across restarts) once it has been up for
//     seenAfter seconds or its thing is done; a level lists every hint for what it holds, and
//     those seen on an earlier level are passed over.
//   - One at a time, in list order; a hint leaves when its thing is done or after showTime.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/FieldValues.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/UIText.h"
#include "src/farm/Buyable.h"

namespace Zorvane::GameKit {

class LevelHints : public Engine::Component {
public:
    enum class Moments {
        InView = 0,      // the building is on screen, not yet bought; done when bought
        Affordable = 1,  // the load pays the building's whole price; done when bought
        Bought = 2,      // a farm bought and still without boxes; done at its first box
        Boxes = 3,       // the farm's boxes wait on its strip; done when the mower holds one
        Carrying = 4,    // the mower holds the farm's boxes; done when it has paid them in
    };

    class Hint {
    public:
        std::string id;  // the text id, and the name the settings remember it by
        Moments moment = Moments::InView;
        Engine::Ref<Verdalith::Buyable> building;
        static void Fields(Engine::RecordFields<Hint>& f);
    };

    std::vector<Hint> hints;
    // The plate with the line, the group that fades plate and marker, and the marker (an
    // arrow that points up at zero turn).
    Engine::Ref<Engine::Object> plate;
    Engine::Ref<Engine::UIText> label;
    Engine::Ref<Engine::OpacityGroup> group;
    Engine::Ref<Engine::UIRect> marker;
    float showTime = 9.0f;
    float seenAfter = 2.0f;
    float fadeTime = 0.4f;
    float markerHeight = 0.0f;  // metres above the thing's ground point where the tip rests
    float edgeInset = 56.0f;    // pixels between an edge arrow and the screen's border
    float viewMargin = 0.08f;   // fraction of the screen a thing must be inside to be in view
    // The upgrade line: what the trailer holds now, how much faster the mower is.
    std::string trailerText = "better_trailer";
    std::string speedText = "better_speed";
    float lineTime = 4.5f;

    // Whether the game is playing itself (the autopilot installs this): such runs show the hints
    // as usual but leave them unspent for the player of the same install.
    static inline bool (*playingItself)() = nullptr;

    // The hint on screen (its index in hints), or -1.
    int Current() const { return upgradeLine ? -1 : current; }
    bool ShowingUpgradeLine() const { return upgradeLine && current >= 0; }
    // What the marker points at this frame, when it is up.
    std::optional<Engine::Vec3> PointerGoal() const { return goal; }
    // The line the plate shows, in the current language.
    std::string Line() const;

    void BeforeFirstFrame() override;
    void OnFrame() override;

private:
    struct Caps {
        int32_t bundles = 0;
        float speed = 0;
    };
    bool Starts(const Hint& h) const;
    bool Done(const Hint& h) const;
    std::optional<Engine::Vec3> GoalOf(const Hint& h) const;
    void Begin(int index, bool line);
    void End();
    void Draw();
    static Caps CapsNow();
    static void Remember(const std::string& id);

    int current = -1;
    bool upgradeLine = false;
    bool fading = false;
    float shownTime = 0;
    float fadeLeft = 0;
    int32_t upgradeAtStart = 0;  // a craft table's offer when its hint came up
    std::vector<bool> passed;    // hints over in this level, whether or not they ever showed
    Caps caps;
    int lineBundles = 0;  // what the upgrade line tells: bundles the trailer holds, 0 when unchanged
    int linePercent = 0;  // and how much faster the mower is, in percent
    std::optional<Engine::Vec3> goal;
};

}  // namespace Zorvane::GameKit

namespace Engine {
template <>
struct EnumNames<Zorvane::GameKit::LevelHints::Moments> {
    static const std::vector<std::pair<Zorvane::GameKit::LevelHints::Moments, std::string>>& Get() {
        using M = Zorvane::GameKit::LevelHints::Moments;
        static const std::vector<std::pair<M, std::string>> names{{M::InView, "InView"},
                                                                  {M::Affordable, "Affordable"},
                                                                  {M::Bought, "Bought"},
                                                                  {M::Boxes, "Boxes"},
                                                                  {M::Carrying, "Carrying"}};
        return names;
    }
};
}  // namespace Engine
