// Tween: short designer-made property animations played on the tween's own object: local
// position and Euler angles relative to the pose taken at Init, local scale and colour to
// absolute targets, paced by an easing curve on game time. One animation plays at a time.
//
//   - Progress is the curve's value clamped into 0..1: a curve that overshoots shapes the pace
//     but never carries the object beyond its start or end values.
//   - Colour goes to `graphic` (an interface graphic) when set, else to `textMesh` (a 3D text).
//   - Scene data plays animations through the operations "Play" (index) and "PlayByName".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/Registry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextMesh.h"
#include "src/shared/Types.h"

namespace Zorvane::GameKit {

class Tween : public Engine::Component {
public:
    struct Animation {
        std::string name;
        bool animatePos = true;
        Vec3 targetPos;
        bool animateRot = true;
        Vec3 targetRot;
        bool animateScale = true;
        float targetScale = 1.0f;
        bool animateColor = true;
        Rgba targetColor = Rgba::White();
        float maxTime = 1.0f;
        Engine::Curve curve = Engine::Curve::Linear();

        const std::string& Name() const { return name; }
        bool AnimatePos() const { return animatePos; }
        void SetAnimatePos(bool on) { animatePos = on; }
        Vec3 TargetPos() const { return targetPos; }
        void SetTargetPos(Vec3 v) { targetPos = v; }
        bool AnimateRot() const { return animateRot; }
        void SetAnimateRot(bool on) { animateRot = on; }
        Vec3 TargetRot() const { return targetRot; }
        void SetTargetRot(Vec3 v) { targetRot = v; }
        bool AnimateScale() const { return animateScale; }
        void SetAnimateScale(bool on) { animateScale = on; }
        float TargetScale() const { return targetScale; }
        void SetTargetScale(float s) { targetScale = s; }
        // The colour switch's property keeps the name designers and scene tools know it by.
        bool AnimateColot() const { return animateColor; }
        void SetAnimateColot(bool on) { animateColor = on; }
        Rgba TargetColor() const { return targetColor; }
        void SetTargetColor(Rgba c) { targetColor = c; }
        float MaxTime() const { return maxTime; }
        void SetMaxTime(float seconds) { maxTime = seconds; }
        const Engine::Curve& Curve() const { return curve; }

        static void Fields(Engine::RecordFields<Animation>& f);
    };

    // ---- Main ----
    bool initOnAwake = false;
    Engine::Ref<Engine::Graphic> graphic;
    Engine::Ref<Engine::TextMesh> textMesh;
    bool playOnAwake = false;
    bool loop = false;
    std::vector<Animation> animations;

    // ---- run-time state ----
    Vec3 startPos, startRot, startScale;
    Rgba startColor{0, 0, 0, 0};
    Vec3 targetPos, targetRot, targetScale;
    Rgba targetColor{0, 0, 0, 0};
    float time = 0;
    // The running (or last played) animation, as its place in `animations`: changes made through
    // GetAnimation reach the run, and replacing the list never leaves a dangling entry.
    int32_t targetAnimation = -1;
    float t = 0;
    float td = 0;

    bool isPlaying() const { return playing; }
    // The animation at `targetAnimation`; none before the first Play or once the list is shorter.
    Animation* TargetAnimation();

    void Init();
    // An index outside the list is logged and ignored.
    void Play(int32_t index);
    // The first animation of that name; nothing when there is none.
    void Play(const std::string& name);
    // -1 when no animation has that name.
    int32_t AnimationByName(const std::string& name) const;
    // Null when no animation has that name; valid until `animations` changes.
    Animation* GetAnimation(const std::string& name);
    void Stop();
    void ToEnd();
    void SetScale(Vec3 scale);

    void OnCreate() override;
    void BeforeFirstFrame() override;
    void OnFrame() override;

private:
    std::optional<Rgba> ReadColor() const;
    void WriteColor(Rgba c);

    bool playing = false;
};

}  // namespace Zorvane::GameKit
