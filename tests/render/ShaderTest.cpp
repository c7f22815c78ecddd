/*
 * Checks that global shader values set by name can be read back, and that clearing drops them. The
 * values are static state behind Shader, shared by the whole test program, so the fixture clears
 * them both before and after a test; otherwise one test's arrays would show up in the next. The
 * tests set a value, read it back and compare, first for vector arrays and then for the change
 * counter.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/render/Shader.h"

using namespace Engine;

namespace {

class ShaderGlobals : public ::testing::Test {
protected:
    void SetUp() override { Shader::ClearGlobals(); }
    void TearDown() override { Shader::ClearGlobals(); }
};

TEST_F(ShaderGlobals, VectorArraysAreStoredWholeByName) {
    EXPECT_TRUE(Shader::GetGlobalVectorArray("_GrassAffectors").empty());
    EXPECT_FALSE(Shader::HasGlobalVectorArray("_GrassAffectors"));

    std::vector<Vec4> affectors(10);
    affectors[0] = {1, 0, 2, 1};
    affectors[1] = {-3, 0, 4, 1};
    Shader::SetGlobalVectorArray("_GrassAffectors", affectors);
    std::vector<Vec4> read = Shader::GetGlobalVectorArray("_GrassAffectors");
    ASSERT_EQ(read.size(), 10u);
    EXPECT_EQ(read[0], Vec4(1, 0, 2, 1));
    EXPECT_EQ(read[1], Vec4(-3, 0, 4, 1));
    EXPECT_EQ(read[9], Vec4(0, 0, 0, 0));

    // The caller's array is copied, not referenced.
    affectors[0] = {9, 9, 9, 9};
    EXPECT_EQ(Shader::GetGlobalVectorArray("_GrassAffectors")[0], Vec4(1, 0, 2, 1));

    // A shorter array replaces the whole of the old one.
    std::array<Vec4, 2> two = {Vec4(5, 5, 5, 1), Vec4(6, 6, 6, 1)};
    Shader::SetGlobalVectorArray("_GrassAffectors", two);
    read = Shader::GetGlobalVectorArray("_GrassAffectors");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1], Vec4(6, 6, 6, 1));

    EXPECT_TRUE(Shader::GetGlobalVectorArray("_Other").empty()) << "names are separate";
}

TEST_F(ShaderGlobals, ChangesAreCountedAndClearingForgetsAll) {
    uint64_t v0 = Shader::GlobalsVersion();
    Shader::SetGlobalVectorArray("_A", std::vector<Vec4>{Vec4(1, 2, 3, 4)});
    Shader::SetGlobalVector("_B", {1, 1, 1, 1});
    Shader::SetGlobalFloat("_C", 0.5f);
    // Three set calls, one of each kind, add exactly three to the counter, so a reader that kept
    // v0 can tell that something changed.
    EXPECT_EQ(Shader::GlobalsVersion(), v0 + 3);
    EXPECT_EQ(Shader::GetGlobalVector("_B"), Vec4(1, 1, 1, 1));
    EXPECT_EQ(Shader::GetGlobalFloat("_C"), 0.5f);

    Shader::ClearGlobals();
    EXPECT_GT(Shader::GlobalsVersion(), v0 + 3);
    EXPECT_TRUE(Shader::GetGlobalVectorArray("_A").empty());
    EXPECT_EQ(Shader::GetGlobalVector("_B"), Vec4());
    EXPECT_EQ(Shader::GetGlobalFloat("_C"), 0.0f);
}

}  // namespace
