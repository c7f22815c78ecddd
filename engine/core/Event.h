// Ordered multicast listener lists.
// - Add appends; Remove takes out the most recently added equal entry (same object and
//   same member function, or the same free function).
// - Invoke calls the entries present when it started, in order of addition, so listeners
//   may add or remove themselves (or others) while it runs.
// - Contains tells whether an equal entry is present, for a layer that links itself in once.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Assert.h"

namespace Engine {

template <typename... Args>
class Event {
public:
    template <typename T>
    void Add(T* obj, void (T::*fn)(Args...)) {
        VERDALITH_ASSERT(obj && fn, "Event::Add takes the listening object and one of its operations");
        Entry e{obj, KeyOf(fn), [obj, fn](Args... a) { (obj->*fn)(a...); }};
        Mutate().push_back(std::move(e));
    }
    void Add(void (*fn)(Args...)) {
        VERDALITH_ASSERT(fn, "Event::Add was given no function");
        Entry e{nullptr, KeyOf(fn), [fn](Args... a) { fn(a...); }};
        Mutate().push_back(std::move(e));
    }
    template <typename T>
    void Remove(T* obj, void (T::*fn)(Args...)) {
        RemoveKey(obj, KeyOf(fn));
    }
    void Remove(void (*fn)(Args...)) { RemoveKey(nullptr, KeyOf(fn)); }
    template <typename T>
    bool Contains(T* obj, void (T::*fn)(Args...)) const {
        return Find(obj, KeyOf(fn)) >= 0;
    }
    bool Contains(void (*fn)(Args...)) const { return Find(nullptr, KeyOf(fn)) >= 0; }

    void Invoke(Args... args) const {
        auto snapshot = entries;
        if (!snapshot) return;
        for (const Entry& e : *snapshot) e.call(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

    size_t Count() const { return entries ? entries->size() : 0; }
    bool Empty() const { return Count() == 0; }
    void Clear() { entries.reset(); }

private:
    using Key = std::array<unsigned char, 16>;
    struct Entry {
        const void* obj;
        Key key;
        std::function<void(Args...)> call;
    };

    template <typename F>
    static Key KeyOf(F fn) {
        static_assert(sizeof(F) <= sizeof(Key), "function pointer too large for a listener key");
        Key k{};
        std::memcpy(k.data(), &fn, sizeof(F));
        return k;
    }

    // Copy on write: a running Invoke keeps its own snapshot alive.
    std::vector<Entry>& Mutate() {
        if (!entries)
            entries = std::make_shared<std::vector<Entry>>();
        else if (entries.use_count() > 1)
            entries = std::make_shared<std::vector<Entry>>(*entries);
        return *entries;
    }

    // The most recently added equal entry, or -1.
    long Find(const void* obj, const Key& key) const {
        if (!entries) return -1;
        for (size_t i = entries->size(); i-- > 0;) {
            const Entry& e = (*entries)[i];
            if (e.obj == obj && e.key == key) return static_cast<long>(i);
        }
        return -1;
    }

    void RemoveKey(const void* obj, const Key& key) {
        long i = Find(obj, key);
        if (i < 0) return;
        auto& list = Mutate();
        list.erase(list.begin() + i);
    }

    std::shared_ptr<std::vector<Entry>> entries;
};

}  // namespace Engine
