#include "src/tools/DevTools.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/desktop/DevDraw.h"
#include "engine/desktop/DevOverlay.h"
#include "engine/desktop/DevUI.h"
#include "engine/render/Camera.h"
#include "engine/scene/Object.h"
#include "engine/scene/World.h"
#include "src/shared/Bezier.h"
#include "src/tools/CompositionGrid.h"
#include "src/tools/Shotframe.h"

namespace Zorvane {

namespace {

Engine::Ref<Engine::Object>& ToolsRef() {
    static Engine::Ref<Engine::Object> tools;
    return tools;
}

// Handle of the DrawSplines registration; 0 means it has not been added yet.
int& SplineDrawer() {
    static int handle = 0;
    return handle;
}

void SettingsWindow() {
    Engine::Object* o = DevTools::ToolsObject();
    Shotframe* s = o ? o->GetComponent<Shotframe>() : nullptr;
    if (!s) {
        Engine::DevUI::Text("The screenshot tool is not in the scene.");
        return;
    }
    if (Engine::DevUI::SmallButton("Take screenshot")) s->TakeScreenshot();
    Engine::DevUI::Checkbox("Show the Take window", s->useGUI);
    Engine::DevUI::InputInt("factor", s->factor);
    s->factor = std::clamp(s->factor, 1, Shotframe::MaxFactor);
    Engine::DevUI::Checkbox("date stamp", s->dateStamp);
    Engine::DevUI::Checkbox("crop", s->crop);
    if (s->crop) {
        Engine::DevUI::InputInt("left", s->left);
        Engine::DevUI::InputInt("right", s->right);
        Engine::DevUI::InputInt("top", s->top);
        Engine::DevUI::InputInt("bottom", s->bottom);
    }
    Engine::DevUI::Checkbox("composition grid", s->compositionGrid);
    if (s->compositionGrid) {
        bool first = true;
        for (const std::string& g : CompositionGrid::AssetNames()) {
            std::string label = (g == s->grid ? "[" + g + "]" : g);
            if (!first) Engine::DevUI::SameLineIfRoom(label.c_str());
            first = false;
            if (Engine::DevUI::SmallButton(label.c_str())) s->grid = g;
        }
    }
    Engine::DevUI::Text("Enter takes a screenshot while the overlay is open.");
    if (!s->LastMessage().empty()) Engine::DevUI::Text(s->LastMessage());
}

}  // namespace

Engine::Object* DevTools::ToolsObject() {
    return ToolsRef().Get();
}

void DevTools::SetOverlayOpen(bool open) {
    Engine::Object* tools = ToolsObject();
    // Closing before the first opening makes nothing. The object is also made anew if the
    // reference has become null, which is why the drawer handle is checked separately: a second
    // registration would draw each spline twice.
    if (!tools && open) {
        tools = Engine::CreateObject("DevTools");
        tools->KeepAcrossLoads();
        auto* shot = tools->AddComponent<Shotframe>();
        shot->useGUI = true;
        ToolsRef().Reset(tools);
        if (!SplineDrawer()) SplineDrawer() = Engine::DevDrawers::Add(DrawSplines);
        if (Engine::DevOverlay* overlay = Engine::DevOverlay::Current()) AddWindows(*overlay);
    }
    if (tools) tools->SetShown(open);
}

void DevTools::AddWindows(Engine::DevOverlay& overlay) {
    overlay.AddWindow("Screenshot tool", SettingsWindow);
}

void DevTools::DrawSplines(Engine::GuiPainter& painter) {
    Engine::Camera* camera = Engine::Camera::Main();
    if (!camera) return;
    const Engine::Vec2 size = painter.Size();
    const Engine::Vec3 right = camera->GetTransform().Right();
    // Interface pixels from the top; the camera's screen points count from the bottom.
    auto project = [&](Engine::Vec3 world, float& radius) -> std::optional<Engine::Vec2> {
        Engine::Vec3 p = camera->WorldToScreenPoint(world, size);
        // A point behind the camera or in its plane has no usable screen position; the radius is
        // then left as it was.
        if (p.z <= 0) return std::nullopt;
        // The second point lies JointRadius to the camera's right, so the pixel distance between
        // the two is the sphere's size at that depth. Far joints keep at least 1.5 pixels: 0.4
        // becomes 1.5, 12 stays 12.
        Engine::Vec3 edge = camera->WorldToScreenPoint(world + right * JointRadius, size);
        radius = std::max(1.5f, Engine::Vec2::Distance({p.x, p.y}, {edge.x, edge.y}));
        return Engine::Vec2{p.x, size.y - p.y};
    };
    using GameKit::BezierSpline;
    for (BezierSpline* s : Engine::World::Get().FindComponents<BezierSpline>()) {
        float r = 0;
        if (auto at = project(s->GetTransform().Position(), r)) painter.Circle(*at, r, SplineColor);
        std::optional<Engine::Vec2> previous;
        // Steps over the two handles between joints: 7 points give joints 0, 3 and 6.
        for (int i = 0; i < s->ControlPointCount(); i += 3) {
            auto joint = project(s->GetTransform().TransformPoint(s->GetControlPoint(i)), r);
            if (joint) painter.Circle(*joint, r, SplineColor);
            if (joint && previous) painter.Line(*previous, *joint, 1, SplineColor);
            // Stored even when empty, so a joint behind the camera breaks the line on both sides
            // instead of linking its neighbours.
            previous = joint;
        }
    }
}

}  // namespace Zorvane
