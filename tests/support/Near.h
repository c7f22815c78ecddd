// Closeness of vectors for assertions: EXPECT_TRUE(TestSupport::Near(actual, expected, 1e-3f))
// prints both vectors and the tolerance when they differ in any component by more than it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Math.h"

namespace TestSupport {

inline ::testing::AssertionResult Near(Engine::Vec2 actual, Engine::Vec2 expected, float tolerance) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not (" << expected.x
                                         << ", " << expected.y << ") within " << tolerance;
}

inline ::testing::AssertionResult Near(Engine::Vec3 actual, Engine::Vec3 expected, float tolerance) {
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x << ", "
           << expected.y << ", " << expected.z << ") within " << tolerance;
}

}  // namespace TestSupport
