#include "src/screens/ScreenConfetti.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/scene/Registry.h"
#include "engine/time/Time.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIRect.h"

namespace Verdalith {

using Engine::Color;
using Engine::Vec2;

namespace {

Engine::Registration<ScreenConfetti> screenConfettiType("ScreenConfetti", [](auto& t) {
    t.Field("pieces", &ScreenConfetti::pieces, 0, 400);
    t.Field("flightTime", &ScreenConfetti::flightTime);
    t.Field("fadeTime", &ScreenConfetti::fadeTime);
    t.Field("seed", &ScreenConfetti::seed);
    t.Op("Burst", &ScreenConfetti::Burst);
});

// A small generator of its own: the burst looks the same on every run and takes nothing from the
// game's shared random source, whose sequence a replay depends on.
struct Dice {
    uint32_t state;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
    float Range(float a, float b) { return a + (b - a) * Next(); }
};

const Color Palette[] = {{1.0f, 0.82f, 0.2f, 1},   {0.96f, 0.36f, 0.42f, 1}, {0.33f, 0.75f, 0.98f, 1},
                         {0.55f, 0.88f, 0.36f, 1}, {1.0f, 1.0f, 1.0f, 1},    {0.78f, 0.5f, 0.96f, 1}};

}  // namespace

void ScreenConfetti::Make() {
    for (int32_t i = static_cast<int32_t>(flying.size()); i < pieces; i++) {
        Engine::Object* o = Engine::CreateObject("confetti" + std::to_string(i));
        o->SetParent(&GetObject(), false);
        auto* rect = o->AddComponent<Engine::UIRect>();
        rect->anchorMin = {0, 0};
        rect->anchorMax = {0, 0};
        auto* image = o->AddComponent<Engine::UIImage>();
        image->raycastTarget = false;
        Piece p;
        p.object = o;
        flying.push_back(p);
    }
}

void ScreenConfetti::Burst() {
    Make();
    const float w = static_cast<float>(Engine::Screen::Width()),
                h = static_cast<float>(Engine::Screen::Height());
    const float unit = std::min(w, h) / 540.0f;
    const float gravity = 1.8f * h;
    Dice dice{static_cast<uint32_t>(seed)};
    const size_t n = flying.size();
    for (size_t i = 0; i < n; i++) {
        Piece& p = flying[i];
        const int kind = static_cast<int>(i % 3);  // left cannon, right cannon, the spray from the top
        if (kind < 2) {
            // Up and inwards from a bottom corner, high enough to reach the top half or the top.
            const float apex = dice.Range(0.55f, 1.0f) * h;
            const float speed = std::sqrt(2.0f * gravity * apex);
            const float lean = dice.Range(0.12f, 0.75f) * (w / h);
            const float side = kind == 0 ? 1.0f : -1.0f;
            p.position = {kind == 0 ? 0.0f : w, dice.Range(-0.02f, 0.05f) * h};
            p.velocity = {side * speed * lean, speed};
        } else {
            p.position = {dice.Range(0.0f, 1.0f) * w, h + dice.Range(0.0f, 0.15f) * h};
            p.velocity = {dice.Range(-0.1f, 0.1f) * w, -dice.Range(0.05f, 0.3f) * h};
        }
        p.angle = dice.Range(0.0f, 360.0f);
        p.spin = dice.Range(-540.0f, 540.0f);
        p.sway = dice.Range(0.03f, 0.08f) * w;
        p.phase = dice.Range(0.0f, 6.2831853f);
        p.color = Palette[static_cast<size_t>(dice.Next() * 5.999f)];
        if (auto* rect = p.object->GetComponent<Engine::UIRect>())
            rect->sizeDelta = {dice.Range(9.0f, 15.0f) * unit, dice.Range(14.0f, 22.0f) * unit};
    }
    age = 0;
    GetObject().SetShown(true);
    Place();
}

void ScreenConfetti::OnFrame() {
    if (age < 0) return;
    const float dt = std::min(Engine::Time::UnscaledDeltaTime(), 0.1f);
    age += dt;
    const float h = static_cast<float>(Engine::Screen::Height());
    const float gravity = 1.8f * h, fall = 0.3f * h;
    for (Piece& p : flying) {
        p.velocity.y -= gravity * dt;
        // Paper: it soon stops rising fast and drifts down no quicker than it flutters.
        if (p.velocity.y < -fall) p.velocity.y = -fall;
        p.velocity.x *= std::exp(-1.4f * dt);
        p.position += p.velocity * dt;
        p.angle += p.spin * dt;
        p.phase += 7.0f * dt;
    }
    if (age >= flightTime + fadeTime) {
        age = -1;
        GetObject().SetShown(false);
        return;
    }
    Place();
}

void ScreenConfetti::Place() {
    const float fade =
        age <= flightTime || fadeTime <= 0 ? 1.0f : std::max(0.0f, 1.0f - (age - flightTime) / fadeTime);
    for (Piece& p : flying) {
        Engine::Object* o = p.object;
        if (auto* rect = o->GetComponent<Engine::UIRect>())
            rect->anchoredPosition =
                p.position + Vec2{std::sin(p.phase) * p.sway * (p.velocity.y < 0 ? 1.0f : 0.0f), 0};
        Engine::Transform& t = o->GetTransform();
        t.SetLocalEulerAngles({0, 0, p.angle});
        // The turn of the paper about its own long side.
        t.SetLocalScale({std::max(0.15f, std::abs(std::cos(p.phase))), 1, 1});
        if (auto* image = o->GetComponent<Engine::UIImage>()) {
            Color c = p.color;
            c.a = fade;
            image->color = c;
        }
    }
}

float ScreenConfetti::Coverage() const {
    if (age < 0) return 0;
    const float w = static_cast<float>(Engine::Screen::Width()),
                h = static_cast<float>(Engine::Screen::Height());
    bool cells[4][4] = {};
    for (const Piece& p : flying) {
        Vec2 at = p.position;
        if (const auto* rect = p.object->GetComponent<Engine::UIRect>()) at = rect->ScreenRect().Center();
        if (at.x < 0 || at.x >= w || at.y < 0 || at.y >= h) continue;
        cells[static_cast<int>(at.x / w * 4)][static_cast<int>(at.y / h * 4)] = true;
    }
    int filled = 0;
    for (auto& column : cells)
        for (bool c : column) filled += c ? 1 : 0;
    return static_cast<float>(filled) / 16.0f;
}

}  // namespace Verdalith
