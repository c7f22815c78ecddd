#include <gtest/gtest.h>

#include "engine/core/Event.h"

using Engine::Event;

namespace {

std::vector<std::string>* calls = nullptr;

struct Listener {
    std::string name;
    Event<int>* event = nullptr;
    void On(int v) { calls->push_back(name + std::to_string(v)); }
    void Other(int v) { calls->push_back(name + "-other" + std::to_string(v)); }
    void RemoveSelf(int v) {
        calls->push_back(name + "-leaves" + std::to_string(v));
        // Needs the event pointer, so a Listener built from a name alone must not be registered
        // with this method.
        event->Remove(this, &Listener::RemoveSelf);
    }
    void AddAnother(int v) {
        calls->push_back(name + "-adds" + std::to_string(v));
        event->Add(this, &Listener::On);
    }
};

void Free(int v) {
    calls->push_back("free" + std::to_string(v));
}

class Events : public ::testing::Test {
protected:
    void SetUp() override { calls = &log; }
    std::vector<std::string> log;
};

TEST_F(Events, InvokeCallsInOrderOfAddition) {
    Event<int> e;
    Listener a{"a"}, b{"b"};
    e.Add(&b, &Listener::On);
    e.Add(Free);
    e.Add(&a, &Listener::On);
    e.Invoke(1);
    EXPECT_EQ(log, (std::vector<std::string>{"b1", "free1", "a1"}));
}

TEST_F(Events, RemoveTakesTheMostRecentEqualEntryOnly) {
    Event<int> e;
    Listener a{"a"}, b{"b"};
    e.Add(&a, &Listener::On);
    e.Add(&b, &Listener::On);
    e.Add(&a, &Listener::Other);
    e.Add(&a, &Listener::On);
    e.Remove(&a, &Listener::On);     // the last one
    e.Remove(&b, &Listener::Other);  // not present: nothing happens
    e.Invoke(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a2", "b2", "a-other2"}));
    e.Remove(&a, &Listener::On);
    e.Remove(&a, &Listener::On);
    EXPECT_EQ(e.Count(), 2u);
    // Contains sees the same entries Remove would take: same object and same operation.
    EXPECT_TRUE(e.Contains(&a, &Listener::Other));
    EXPECT_FALSE(e.Contains(&a, &Listener::On));
    EXPECT_TRUE(e.Contains(&b, &Listener::On));
    EXPECT_FALSE(e.Contains(&b, &Listener::Other));
    EXPECT_FALSE(e.Contains(Free));
    e.Add(Free);
    EXPECT_TRUE(e.Contains(Free));
}

TEST_F(Events, ListenersMayChangeTheListWhileItIsInvoked) {
    Event<int> e;
    Listener a{"a", &e}, b{"b", &e};
    e.Add(&a, &Listener::RemoveSelf);
    e.Add(&b, &Listener::AddAnother);
    e.Add(Free);
    e.Invoke(1);
    // The running invoke walks the entries it started with.
    EXPECT_EQ(log, (std::vector<std::string>{"a-leaves1", "b-adds1", "free1"}));
    log.clear();
    e.Invoke(2);
    // a took itself out during the first invoke, and the On that b added then now runs last. The
    // On added by this invoke again has to wait for the next.
    EXPECT_EQ(log, (std::vector<std::string>{"b-adds2", "free2", "b2"}));
}

TEST_F(Events, EmptyListDoesNothing) {
    Event<int> e;
    e.Invoke(3);
    e.Remove(Free);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(e.Empty());
}

}  // namespace
