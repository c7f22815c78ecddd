// Interface test helpers: a fixture that resets the input, screen and pointer script around
// each test, element builders, and a component that records the pointer events it gets.
#pragma once

#include <string>
#include <vector>

#include "engine/ui/Canvas.h"
#include "engine/ui/PointerScript.h"
#include "engine/ui/Screen.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIInput.h"
#include "engine/ui/UIRect.h"
#include "tests/support/Probe.h"

namespace UITestSupport {

// Records "label:down@x,y" style lines into a shared log.
class PointerRecorder : public Engine::Component,
                        public Engine::IPointerDownHandler,
                        public Engine::IPointerUpHandler,
                        public Engine::IPointerClickHandler,
                        public Engine::IBeginDragHandler,
                        public Engine::IDragHandler,
                        public Engine::IEndDragHandler {
public:
    // Prefix of this recorder's log lines; give each element its own to tell them apart.
    std::string label = "r";
    // Full copies of the events this one recorder got, for tests that need more than the order.
    std::vector<Engine::PointerEvent> events;

    // One list for all recorders in the process, so the order of events across different elements
    // can be compared. It outlives a test, which is why the fixture clears it.
    static std::vector<std::string>& Log() {
        static std::vector<std::string> log;
        return log;
    }
    void OnPointerDown(Engine::PointerEvent& e) override { Note("down", e); }
    void OnPointerUp(Engine::PointerEvent& e) override { Note("up", e); }
    void OnPointerClick(Engine::PointerEvent& e) override { Note("click", e); }
    void OnBeginDrag(Engine::PointerEvent& e) override { Note("begin", e); }
    void OnDrag(Engine::PointerEvent& e) override { Note("drag", e); }
    void OnEndDrag(Engine::PointerEvent& e) override { Note("end", e); }

private:
    // Keeps the whole event locally and adds a short line such as "pad:down" to the shared log.
    void Note(const char* what, const Engine::PointerEvent& e) {
        events.push_back(e);
        Log().push_back(label + ":" + what);
    }
};

// Only pointer down and up: an element that cannot be dragged.
class PressRecorder : public Engine::Component,
                      public Engine::IPointerDownHandler,
                      public Engine::IPointerUpHandler,
                      public Engine::IPointerClickHandler {
public:
    std::string label = "p";
    // Writes to PointerRecorder's log, so presses here and events of draggable elements end up in
    // one sequence.
    void OnPointerDown(Engine::PointerEvent&) override { PointerRecorder::Log().push_back(label + ":down"); }
    void OnPointerUp(Engine::PointerEvent&) override { PointerRecorder::Log().push_back(label + ":up"); }
    void OnPointerClick(Engine::PointerEvent&) override {
        PointerRecorder::Log().push_back(label + ":click");
    }
};

class UITest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Runs before the test as well as after it, so state left by tests outside this fixture
        // has no effect.
        Clean();
    }
    void TearDown() override {
        // Stops the script and resets the input while the world's objects still exist, then lets
        // the base class take the world down.
        Clean();
        WorldTest::TearDown();
    }
    // These are process-wide states that a new world does not reset by itself.
    static void Clean() {
        Engine::PointerScript::Stop();
        Engine::UIInput::Reset();
        Engine::Screen::ResetSize();
        PointerRecorder::Log().clear();
    }

    // The canvas has no parent, so its rectangle is the whole screen until a test attaches it to
    // something.
    Engine::Object* MakeCanvas(const std::string& name = "Canvas", int sortOrder = 0) {
        Engine::Object* o = world.CreateObject(name);
        o->AddComponent<Engine::Canvas>()->sortOrder = sortOrder;
        o->AddComponent<Engine::UIRect>();
        return o;
    }
    // An element of `size` centred on the screen point `center`, anchored to the bottom-left
    // corner of its parent.
    Engine::Object* Box(const std::string& name, Engine::Object* parent, Engine::Vec2 center,
                        Engine::Vec2 size, bool image = true) {
        Engine::Object* o = world.CreateObject(name);
        auto* r = o->AddComponent<Engine::UIRect>();
        // Both anchors at zero make the offset count from the parent's bottom-left corner;
        // centring relies on the default pivot.
        r->anchorMin = r->anchorMax = {0, 0};
        auto* pr = parent ? parent->GetComponent<Engine::UIRect>() : nullptr;
        // Turns a screen point into that offset: centre (100, 100) in a parent starting at (36,
        // 36) gives (64, 64). It is computed once, so lay out the parent before calling. With no
        // parent, or one without a UIRect, the point is used as it is.
        r->anchoredPosition = center - (pr ? pr->ScreenRect().min : Engine::Vec2{});
        r->sizeDelta = size;
        if (image) o->AddComponent<Engine::UIImage>();
        if (parent) o->SetParent(parent, false);
        return o;
    }
    // T needs a label and must be a component; pass PressRecorder for an element that takes no
    // drags.
    template <typename T = PointerRecorder>
    T* Recorder(Engine::Object* o, const std::string& label) {
        T* r = o->AddComponent<T>();
        r->label = label;
        return r;
    }
    // The live log, not a copy: it keeps growing as events arrive.
    static std::vector<std::string>& Events() { return PointerRecorder::Log(); }
    // These feed the input directly; give different ids to act as several pointers at once.
    static void Down(Engine::Vec2 p, int id = 0) { Engine::UIInput::PointerDown(id, p); }
    static void Move(Engine::Vec2 p, int id = 0) { Engine::UIInput::PointerMove(id, p); }
    static void Up(Engine::Vec2 p, int id = 0) { Engine::UIInput::PointerUp(id, p); }
};

}  // namespace UITestSupport
