// VERDALITH_ASSERT: a passing check only evaluates its condition; a failing one names the place,
// the condition and how to fix the call, and stops the program. The core's entry points use it.
#include <gtest/gtest.h>

#include "engine/core/Assert.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"

namespace {

TEST(Assert, APassingCheckEvaluatesItsConditionOnceWhereChecksAreOn) {
    int evaluated = 0;
    VERDALITH_ASSERT(++evaluated == 1, "never shown");
    EXPECT_EQ(evaluated, VERDALITH_ASSERTS_ON ? 1 : 0);
}

#if VERDALITH_ASSERTS_ON

TEST(AssertDeathTest, AFailedCheckNamesThePlaceTheConditionAndTheFix) {
    EXPECT_DEATH(VERDALITH_ASSERT(1 + 1 == 3, "count again"),
                 "AssertTest\\.cpp:[0-9]+: check failed: 1 \\+ 1 == 3: count again");
}

struct Listener {
    void On(int) {}
};

TEST(AssertDeathTest, CoreEntryPointsStopOnWhatTheCallingCodeGotWrong) {
    const Engine::Vec3 v{1, 2, 3};
    EXPECT_EQ(v[2], 3);
    EXPECT_DEATH((void)v[3], "Vec3 has components 0, 1 and 2");
    EXPECT_DEATH((void)v[-1], "Vec3 has components 0, 1 and 2");
    Engine::Event<int> e;
    EXPECT_DEATH(e.Add(static_cast<Listener*>(nullptr), &Listener::On), "the listening object");
    EXPECT_DEATH(e.Add(static_cast<void (*)(int)>(nullptr)), "given no function");
    EXPECT_TRUE(e.Empty());
}

#endif

}  // namespace
