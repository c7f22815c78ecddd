/*
 * Queues two camera visits in a world without a camera and checks that they keep their order and
 * values, and that a destroyed target reads as null.
 */
#include <gtest/gtest.h>

#include "src/farm/CameraAttention.h"
#include "tests/support/Probe.h"

namespace {

class CameraAttentionTest : public TestSupport::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The queue is static and outlives the world, so leftovers would spoil the count.
        Verdalith::CameraScript::attentionRequests.clear();
    }
};

TEST_F(CameraAttentionTest, RequestsQueueInOrderWithoutACamera) {
    Engine::Object* a = Engine::CreateObject("a");
    Engine::Object* b = Engine::CreateObject("b");
    Verdalith::CameraScript::Attention(&a->GetTransform(), 0.5f, 0.5f, 2.0f);
    Verdalith::CameraScript::Attention(&b->GetTransform(), 1.0f, 0.0f, 3.0f);
    // Requests are taken by a camera, so these frames must leave both in place.
    Frames(10);
    auto& q = Verdalith::CameraScript::attentionRequests;
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q.front().Target(), &a->GetTransform());
    EXPECT_FLOAT_EQ(q.front().DampMultiplier(), 0.5f);
    EXPECT_FLOAT_EQ(q.front().Delay(), 0.5f);
    EXPECT_FLOAT_EQ(q.front().Time(), 2.0f);
    EXPECT_EQ(q.back().Target(), &b->GetTransform());
    // A request outlives its target safely.
    Engine::DestroyNow(a);
    EXPECT_EQ(q.front().Target(), nullptr);
}

}  // namespace
