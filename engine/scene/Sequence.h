// Sequences: C++20 coroutines that a component starts and owns. They read like the
// algorithm they run:
//   Engine::Sequence Factory::Produce() {
//       processing = true;
//       co_await Engine::WaitSeconds(processTime);
//       ...
//   }
//   StartSequence(Produce());
// - StartSequence runs the body at once up to its first wait.
// - The frame loop resumes waits after OnFrame; WaitFrameEnd after drawing.
// - A sequence ends when its owner's object is destroyed or hidden, or on StopSequence.
// - Awaiting another Sequence runs it as a child and resumes when it finishes.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace Engine {

class Component;
struct SequenceRecord;

enum class WaitKind { None, Seconds, RealSeconds, NextFrame, FrameEnd, Until, Child };

struct WaitState {
    WaitKind kind = WaitKind::None;
    double until = 0;   // game or real time for the timed kinds
    int64_t frame = 0;  // the frame the wait began in; never resumed in that same pass
    std::function<bool()> predicate;
    std::weak_ptr<SequenceRecord> child;
};

class Sequence {
public:
    struct promise_type {
        WaitState wait;
        SequenceRecord* record = nullptr;

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle(h) {}
    Sequence(Sequence&& o) noexcept : handle(o.handle) { o.handle = {}; }
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (handle) handle.destroy();
            handle = o.handle;
            o.handle = {};
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    ~Sequence() {
        if (handle) handle.destroy();
    }
    Handle Release() {
        Handle h = handle;
        handle = {};
        return h;
    }

    // Awaiting a sequence runs it as a child of the awaiting one.
    bool await_ready() const noexcept { return !handle; }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}

private:
    Handle handle;
};

// Shared by the frame loop and handles: one running sequence.
struct SequenceRecord {
    Sequence::Handle handle;
    Component* owner = nullptr;
    bool finished = false;
    bool running = false;  // inside resume(); its frame must not be destroyed now
    bool stopRequested = false;

    SequenceRecord() = default;
    SequenceRecord(const SequenceRecord&) = delete;
    SequenceRecord& operator=(const SequenceRecord&) = delete;
    ~SequenceRecord() {
        if (handle && !running) handle.destroy();
    }
};

// A handle to a started sequence, to test or stop it.
class SequenceHandle {
public:
    SequenceHandle() = default;
    explicit SequenceHandle(std::weak_ptr<SequenceRecord> r) : record(std::move(r)) {}
    bool Running() const {
        auto r = record.lock();
        return r && !r->finished && !r->stopRequested;
    }
    void Stop();

private:
    std::weak_ptr<SequenceRecord> record;
};

namespace detail {
template <typename F>
struct WaitAwaiter {
    F setup;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) { setup(h.promise().wait); }
    void await_resume() const noexcept {}
};
template <typename F>
WaitAwaiter<F> MakeWait(F f) {
    return WaitAwaiter<F>{std::move(f)};
}
double GameClock();
double RealClock();
int64_t FrameClock();
}  // namespace detail

// Seconds of game time (stands still while the time scale is 0); at least one frame.
inline auto WaitSeconds(float seconds) {
    return detail::MakeWait([seconds](WaitState& w) {
        w = {};
        w.kind = WaitKind::Seconds;
        w.until = detail::GameClock() + seconds;
        w.frame = detail::FrameClock();
    });
}
// Seconds of real time, whatever the time scale.
inline auto WaitRealSeconds(float seconds) {
    return detail::MakeWait([seconds](WaitState& w) {
        w = {};
        w.kind = WaitKind::RealSeconds;
        w.until = detail::RealClock() + seconds;
        w.frame = detail::FrameClock();
    });
}
inline auto NextFrame() {
    return detail::MakeWait([](WaitState& w) {
        w = {};
        w.kind = WaitKind::NextFrame;
        w.frame = detail::FrameClock();
    });
}
// After this frame has been drawn.
inline auto WaitFrameEnd() {
    return detail::MakeWait([](WaitState& w) {
        w = {};
        w.kind = WaitKind::FrameEnd;
        w.frame = detail::FrameClock();
    });
}
// Checked once a frame, after OnFrame; the first check is on the next frame.
inline auto WaitUntil(std::function<bool()> predicate) {
    return detail::MakeWait([p = std::move(predicate)](WaitState& w) mutable {
        w = {};
        w.kind = WaitKind::Until;
        w.predicate = std::move(p);
        w.frame = detail::FrameClock();
    });
}

}  // namespace Engine
