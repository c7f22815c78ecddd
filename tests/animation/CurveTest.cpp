/*
 * Checks curve evaluation against hand-worked values, then key editing, then curves stored in
 * scene data. The evaluation cases come from one table, each built into a fresh curve. The scene
 * data tests put curve JSON into a small registered component, build and activate it, and inspect
 * the curve that arrives, its written form or its clone. Rejected curves are recognized by parts
 * of the error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/animation/Curve.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneData.h"
#include "tests/support/Probe.h"

using namespace Engine;

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();

// One row of the table: the keys as handed to the curve, which may be out of order or empty, and
// the time to sample.
struct HermiteCase {
    const char* what;
    std::vector<Keyframe> keys;
    float t;
    float expected;  // worked out by hand from the Hermite basis
};

// GoogleTest finds this overload by argument lookup, so it must stay in the namespace of
// HermiteCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const HermiteCase& c, std::ostream* os) {
    *os << c.what;
}

// The unequal tangents on both sides (and the decoy slopes on the unused sides) catch a
// swap of in and out, and the span of 2 catches tangents not scaled by the segment length.
const std::vector<Keyframe> Bent = {Keyframe(1, 2, 99, 3), Keyframe(3, 0, -1, 99)};

class CurveHermite : public ::testing::TestWithParam<HermiteCase> {};

TEST_P(CurveHermite, MatchesHandComputedValue) {
    const HermiteCase& c = GetParam();
    // Builds the curve anew for each row, so sorting the keys is part of what is tested.
    EXPECT_NEAR(Curve(c.keys).Evaluate(c.t), c.expected, 1e-5f) << c.what << " at t = " << c.t;
}

// On a segment of length L the value is h00 * v0 + L * out * h10 + h01 * v1 + L * in * h11, with s
// the fraction of the way through. The three-key row starts again at s = 0 on its second segment:
// time 1.25 is s = 0.25 on a fall from 1 to 0, so 1 - 0.15625 = 0.84375.
INSTANTIATE_TEST_SUITE_P(
    Table, CurveHermite,
    ::testing::Values(
        // Flat tangents: h01(s) = 3s^2 - 2s^3.
        HermiteCase{"flat, a quarter in", {Keyframe(0, 0), Keyframe(1, 1)}, 0.25f, 0.15625f},
        HermiteCase{"flat, half way", {Keyframe(0, 0), Keyframe(1, 1)}, 0.5f, 0.5f},
        HermiteCase{"flat, three quarters", {Keyframe(0, 0), Keyframe(1, 1)}, 0.75f, 0.84375f},
        // Tangents equal to the slope reproduce the straight line.
        HermiteCase{"line slope 1", {Keyframe(0, 0, 1, 1), Keyframe(1, 1, 1, 1)}, 0.3f, 0.3f},
        // 2*h00 + 2*3*h10 + 0*h01 + 2*(-1)*h11 at s = 0.5: 1 + 0.75 + 0.25.
        HermiteCase{"bent, half way", Bent, 2.0f, 2.0f},
        // s = 0.25: 2*0.84375 + 6*0.140625 + 2*0.046875.
        HermiteCase{"bent, a quarter in", Bent, 1.5f, 2.625f},
        // s = 0.75: h00 = 0.15625, h10 = 0.046875, h11 = -0.140625: 0.3125 + 0.28125 + 0.28125.
        HermiteCase{"bent, three quarters", Bent, 2.5f, 0.875f},
        HermiteCase{"bent, on the first key", Bent, 1.0f, 2.0f},
        HermiteCase{"bent, on the last key", Bent, 3.0f, 0.0f},
        HermiteCase{
            "three keys, second segment", {Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 0)}, 1.25f, 0.84375f},
        HermiteCase{
            "keys given out of order", {Keyframe(2, 0), Keyframe(0, 0), Keyframe(1, 1)}, 0.25f, 0.15625f},
        // Outside the keys the curve is clamped.
        HermiteCase{"before the first key", Bent, -10.0f, 2.0f},
        HermiteCase{"after the last key", Bent, 1e6f, 0.0f},
        HermiteCase{"one key is a constant, before", {Keyframe(5, 7, 3, 3)}, 0.0f, 7.0f},
        HermiteCase{"one key is a constant, after", {Keyframe(5, 7, 3, 3)}, 9.0f, 7.0f},
        HermiteCase{"no keys", {}, 0.5f, 0.0f},
        // An infinite tangent makes a step that holds the left value.
        HermiteCase{"step by out tangent", {Keyframe(0, 1, 0, Inf), Keyframe(1, 5)}, 0.99f, 1.0f},
        HermiteCase{"step by in tangent", {Keyframe(0, 1), Keyframe(1, 5, -Inf, 0)}, 0.5f, 1.0f},
        HermiteCase{"step reaches the right key", {Keyframe(0, 1, 0, Inf), Keyframe(1, 5)}, 1.0f, 5.0f},
        // Equal times make a jump; from the shared time on, the later key counts.
        HermiteCase{"jump, at the shared time",
                    {Keyframe(0, 0), Keyframe(1, 0), Keyframe(1, 5), Keyframe(2, 5)},
                    1.0f,
                    5.0f},
        HermiteCase{"jump, just before",
                    {Keyframe(0, 0), Keyframe(1, 0), Keyframe(1, 5), Keyframe(2, 5)},
                    0.999f,
                    0.0f}));

TEST(Curve, NotANumberTimeEvaluatesAsTheStart) {
    Curve c(Bent);
    // Comparisons with NaN are false, so ordinary range checks would not clamp it. The expected 2
    // is the first key's value.
    EXPECT_EQ(c.Evaluate(std::nanf("")), 2.0f);
}

TEST(Curve, HelpersSpanTheirRange) {
    // Runs from value 10 at time 2 to value 20 at time 4, so time 2.5 is a quarter of the way and
    // gives 12.5.
    Curve line = Curve::Linear(2, 10, 4, 20);
    EXPECT_NEAR(line.Evaluate(2.5f), 12.5f, 1e-5f);
    EXPECT_NEAR(line.Evaluate(3.0f), 15.0f, 1e-5f);

    Curve ease = Curve::EaseInOut();
    EXPECT_NEAR(ease.Evaluate(0.25f), 0.15625f, 1e-6f);
    EXPECT_NEAR(ease.Evaluate(0.5f), 0.5f, 1e-6f);
    // Flat at both ends: the first and last steps are much smaller than a straight line's.
    EXPECT_LT(ease.Evaluate(0.05f), 0.05f * 0.2f);
    EXPECT_GT(ease.Evaluate(0.95f), 1.0f - 0.05f * 0.2f);

    // The first two arguments are the time span and the third is the value.
    Curve flat = Curve::Constant(0, 3, 4);
    EXPECT_EQ(flat.Evaluate(1.7f), 4.0f);
}

// For the log reset around each test.
using CurveKeys = TestSupport::WorldTest;

TEST_F(CurveKeys, StayInTimeOrderAndBadKeysAreRefused) {
    Curve c;
    // AddKey returns the index where the key ended up, not the order of adding: the key at time 0
    // also gets 0 and pushes the first one to index 1. A refused key gives -1.
    EXPECT_EQ(c.AddKey(1, 10), 0);
    EXPECT_EQ(c.AddKey(0, 0), 0);
    EXPECT_EQ(c.AddKey(2, 20), 2);
    EXPECT_EQ(c.AddKey(Keyframe(std::nanf(""), 1)), -1);
    // The value must be finite too; infinity is accepted for tangents alone.
    EXPECT_EQ(c.AddKey(Keyframe(1.5f, Inf)), -1);
    ASSERT_EQ(c.Length(), 3);
    EXPECT_EQ(c.Keys()[1].value, 10.0f);
    EXPECT_EQ(c.EndTime(), 2.0f);

    // The constructor drops the bad key, keeps the rest and logs how many were lost.
    Curve dropped({Keyframe(0, 0), Keyframe(std::nanf(""), 3), Keyframe(1, 1)});
    EXPECT_EQ(dropped.Length(), 2);
    EXPECT_TRUE(Log::Contains("dropped 1 key"));

    // Indices outside the list are ignored on both sides.
    c.RemoveKey(7);
    c.RemoveKey(-1);
    EXPECT_EQ(c.Length(), 3);
    c.RemoveKey(0);
    // With the key at time 0 gone, the curve starts at the next one.
    EXPECT_EQ(c.StartTime(), 1.0f);
}

// ---- scene data ---------------------------------------------------------------------

class CurveHolder : public Component {
public:
    // Starts as a line, so a loaded curve must replace these keys rather than add to them.
    Curve curve = Curve::Linear();
    std::vector<Curve> more;
};
static Registration<CurveHolder> curveHolderType("CurveTestHolder", [](auto& t) {
    t.Field("curve", &CurveHolder::curve);
    t.Field("more", &CurveHolder::more);
});

class CurveData : public TestSupport::WorldTest {
protected:
    // Takes the JSON value of the "curve" field alone, which may be a list of keys or a shorthand
    // string. Parse and build errors both end up in the result's error text.
    BuildResult Build(const std::string& curveJson) {
        Json doc;
        std::string error;
        std::string text =
            R"({"objects": [{"id": "h", "components": [{"type": "CurveTestHolder", "curve": )" + curveJson +
            "}]}]}";
        if (!SceneData::Parse(text, "curves.json", doc, error)) {
            BuildResult r;
            r.error = error;
            return r;
        }
        return SceneData::Build(doc, "curves.json");
    }
    // Returns the component on the first root, or null after recording a failure.
    CurveHolder* Load(const std::string& curveJson) {
        BuildResult r = Build(curveJson);
        EXPECT_TRUE(r.ok) << r.error;
        if (!r.ok) return nullptr;
        for (Object* o : r.roots) world.Activate(o);
        return r.roots.front()->GetComponent<CurveHolder>();
    }
};

TEST_F(CurveData, LoadsKeysWithDefaultTangents) {
    CurveHolder* h =
        Load(R"([{"t": 0, "v": 0, "in": 0, "out": 1}, {"t": 1, "v": 1, "in": 1}, {"t": 2, "v": 0}])");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->curve.Length(), 3);
    // A tangent left out reads as 0. The middle key is given just "in", so it arrives with slope 1
    // and leaves flat.
    EXPECT_EQ(h->curve.Keys()[0], Keyframe(0, 0, 0, 1));
    EXPECT_EQ(h->curve.Keys()[1], Keyframe(1, 1, 1, 0));
    EXPECT_EQ(h->curve.Keys()[2], Keyframe(2, 0, 0, 0));
    // Slope 1 on both sides of the first segment: a straight line.
    EXPECT_NEAR(h->curve.Evaluate(0.4f), 0.4f, 1e-5f);
}

TEST_F(CurveData, ShorthandsAndInfiniteTangentsRoundTrip) {
    CurveHolder* h = Load(R"("easeInOut")");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->curve, Curve::EaseInOut());

    // JSON has no number for infinity, so such tangents are spelled as strings.
    h = Load(R"([{"t": 0, "v": 1, "out": "inf"}, {"t": 1, "v": 3, "in": "-inf"}])");
    ASSERT_NE(h, nullptr);
    // The step holds the left key's value, 1, for the whole segment.
    EXPECT_EQ(h->curve.Evaluate(0.5f), 1.0f);
    Json written = ValueTraits<Curve>::Write(h->curve);
    Curve back;
    // Read reports success with an empty string. The sign of each infinity is checked separately,
    // as either sign would evaluate to the same step.
    ASSERT_EQ(ValueTraits<Curve>::Read(back, written, {}), "");
    EXPECT_TRUE(std::isinf(back.Keys()[0].outTangent) && back.Keys()[0].outTangent > 0);
    EXPECT_TRUE(std::isinf(back.Keys()[1].inTangent) && back.Keys()[1].inTangent < 0);
    EXPECT_EQ(back.Evaluate(0.5f), 1.0f);
}

TEST_F(CurveData, ClonesCarryTheCurve) {
    CurveHolder* h = Load(R"([{"t": 0, "v": 2}, {"t": 1, "v": 4}])");
    ASSERT_NE(h, nullptr);
    Object* copy = Clone(&h->GetObject());
    CurveHolder* c = copy->GetComponent<CurveHolder>();
    EXPECT_EQ(c->curve, h->curve);
    // Changes the source after cloning: the clone must still have its two keys, which shows that
    // they are not shared.
    h->curve.AddKey(2, 9);
    EXPECT_EQ(c->curve.Length(), 2);
}

// Each row pairs a malformed curve with a piece of the message it must cause. "inf" is refused as
// a time although tangents accept it, and 1e300 is a valid JSON number but exceeds the range of a
// float.
TEST_F(CurveData, BadCurvesRefuseTheScene) {
    struct Bad {
        const char* json;
        const char* fragment;
    };
    const Bad cases[] = {
        {R"([{"t": 0}])", "needs both"},
        {R"([{"v": 0}])", "needs both"},
        {R"([{"t": 0, "v": "x"}])", "\"v\" must be a number"},
        {R"([{"t": 0, "v": 0, "in": "steep"}])", "\"in\" must be a number"},
        {R"([{"t": "inf", "v": 0}])", "\"t\" must be a number"},
        {R"([{"t": 0, "v": 0, "weight": 1}])", "unknown field 'weight'"},
        {R"([[0, 0]])", "expected an object"},
        {R"({"t": 0, "v": 0})", "expected a list of keys"},
        {R"("bouncy")", "unknown curve shorthand"},
        {R"([{"t": 0, "v": 1e300}])", "out of range"},
    };
    for (const Bad& b : cases) {
        BuildResult r = Build(b.json);
        EXPECT_FALSE(r.ok) << b.json;
        EXPECT_NE(r.error.find(b.fragment), std::string::npos) << b.json << " -> " << r.error;
        // The message must also lead back to the field in the scene, not just describe the bad
        // key.
        EXPECT_NE(r.error.find("curve"), std::string::npos) << "names the field: " << r.error;
    }
}

}  // namespace
