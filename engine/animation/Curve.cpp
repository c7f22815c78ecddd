#include "engine/animation/Curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"

namespace Engine {

namespace {

// A key whose time or value is not a number would break the time order the search relies on.
bool Usable(const Keyframe& k) {
    return std::isfinite(k.time) && std::isfinite(k.value);
}

bool EarlierThan(const Keyframe& a, const Keyframe& b) {
    return a.time < b.time;
}

}  // namespace

Curve::Curve(std::vector<Keyframe> list) {
    size_t before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), [](const Keyframe& k) { return !Usable(k); }),
               list.end());
    if (list.size() != before)
        Log::Error("Curve: dropped " + std::to_string(before - list.size()) +
                   " key(s) whose time or value is not a finite number");
    // The stable sort keeps keys of equal time in the order given, which decides the values on
    // either side of a jump.
    std::stable_sort(list.begin(), list.end(), EarlierThan);
    keys = std::move(list);
}

Curve Curve::Linear(float t0, float v0, float t1, float v1) {
    // With both tangents equal to the slope the cubic becomes a straight line: (2, 0) to (4, 1)
    // gives 0.5. Equal times would divide by zero, so they get slope 0 and form a jump.
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return Curve({Keyframe(t0, v0, slope, slope), Keyframe(t1, v1, slope, slope)});
}

// Zero slopes at both ends: on the default curve, time 0.25 gives 0.15625 and time 0.5 gives 0.5.
Curve Curve::EaseInOut(float t0, float v0, float t1, float v1) {
    return Curve({Keyframe(t0, v0, 0, 0), Keyframe(t1, v1, 0, 0)});
}

Curve Curve::Constant(float t0, float t1, float value) {
    return Curve({Keyframe(t0, value, 0, 0), Keyframe(t1, value, 0, 0)});
}

float Curve::Evaluate(float t) const {
    if (keys.empty()) return 0.0f;
    const Keyframe& first = keys.front();
    const Keyframe& last = keys.back();
    if (!(t > first.time)) return first.value;  // also catches not-a-number
    // Past these two checks t lies strictly between the first and last times, so the search below
    // can return neither begin() nor end(), and it - 1 is valid.
    if (t >= last.time) return last.value;

    // The segment [k0, k1) holding t; k1.time > t >= k0.time, so the span is never zero.
    auto it = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float time, const Keyframe& k) { return time < k.time; });
    const Keyframe& k1 = *it;
    const Keyframe& k0 = *(it - 1);
    // Must come before the arithmetic, where an infinite slope would turn the result into infinity
    // or not-a-number.
    if (!std::isfinite(k0.outTangent) || !std::isfinite(k1.inTangent)) return k0.value;

    float span = k1.time - k0.time;
    float s = (t - k0.time) / span;
    float s2 = s * s;
    float s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    // Tangents are slopes per unit of time, so they are scaled by the span. Halfway the weights
    // are 0.5, 0.125, 0.5 and -0.125: from (0, 0) leaving at slope 1 to (2, 4) arriving at slope
    // 0, time 1 gives 0.25 + 2 = 2.25.
    return h00 * k0.value + h10 * span * k0.outTangent + h01 * k1.value + h11 * span * k1.inTangent;
}

// A key whose time is already present goes after the existing ones: adding time 1 to keys at 0, 1,
// 1, 2 returns index 3. Indexes from there on move up by one. Tangents are not checked, since
// infinite ones are allowed.
int Curve::AddKey(Keyframe key) {
    if (!Usable(key)) {
        Log::Error("Curve: a key's time and value must be finite numbers");
        return -1;
    }
    auto it = std::upper_bound(keys.begin(), keys.end(), key, EarlierThan);
    it = keys.insert(it, key);
    return static_cast<int>(it - keys.begin());
}

void Curve::RemoveKey(int index) {
    if (index < 0 || index >= Length()) return;
    keys.erase(keys.begin() + index);
}

// ---- scene data ---------------------------------------------------------------------

namespace {

// Returns an empty string on success and otherwise the error text, leaving out unchanged.
std::string ReadNumber(const Json& v, const char* what, bool allowInfinite, float& out) {
    if (v.is_number()) {
        double d = v.get<double>();
        // Checked as a double before the cast: 1e39 is finite there but doesn't fit in a float.
        if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
            return std::string(what) + " is out of range";
        out = static_cast<float>(d);
        return {};
    }
    if (allowInfinite && v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == "inf" || s == "-inf") {
            out =
                s == "inf" ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
            return {};
        }
    }
    return std::string(what) + " must be a number" + (allowInfinite ? " (or \"inf\"/\"-inf\")" : "") +
           ", got " + DescribeJson(v);
}

// JSON has no number for infinity, so infinite slopes are written as the strings ReadNumber
// accepts.
Json WriteTangent(float t) {
    if (std::isinf(t)) return t > 0 ? "inf" : "-inf";
    if (std::isnan(t)) return "inf";  // a not-a-number slope evaluates as a step, as an infinite one does
    return t;
}

}  // namespace

std::string ValueTraits<Curve>::Read(Curve& out, const Json& v, const LoadContext&) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == "linear") {
            out = Curve::Linear();
            return {};
        }
        if (s == "easeInOut") {
            out = Curve::EaseInOut();
            return {};
        }
        return "unknown curve shorthand " + DescribeJson(v) + " (\"linear\" or \"easeInOut\")";
    }
    if (!v.is_array())
        return "expected a list of keys [{\"t\": 0, \"v\": 0, \"in\": 0, \"out\": 0}, ...], got " +
               DescribeJson(v);
    std::vector<Keyframe> keys;
    keys.reserve(v.size());
    for (size_t i = 0; i < v.size(); i++) {
        const Json& k = v[i];
        std::string where = "key " + std::to_string(i) + ": ";
        if (!k.is_object())
            return where + "expected an object {\"t\", \"v\", \"in\", \"out\"}, got " + DescribeJson(k);
        Keyframe key;
        bool hasTime = false, hasValue = false;
        for (auto it = k.begin(); it != k.end(); ++it) {
            std::string err;
            if (it.key() == "t") {
                err = ReadNumber(it.value(), "\"t\"", false, key.time);
                hasTime = true;
            } else if (it.key() == "v") {
                err = ReadNumber(it.value(), "\"v\"", false, key.value);
                hasValue = true;
            } else if (it.key() == "in") {
                err = ReadNumber(it.value(), "\"in\"", true, key.inTangent);
            } else if (it.key() == "out") {
                err = ReadNumber(it.value(), "\"out\"", true, key.outTangent);
            } else {
                err = "unknown field '" + DescribeJsonKey(it.key()) + "' (t, v, in, out)";
            }
            if (!err.empty()) return where + err;
        }
        if (!hasTime || !hasValue) return where + "needs both \"t\" and \"v\"";
        keys.push_back(key);
    }
    out = Curve(std::move(keys));
    return {};
}

// Always writes the full key list with both tangents; a curve read from a shorthand doesn't go
// back to that shorthand.
Json ValueTraits<Curve>::Write(const Curve& c) {
    Json a = Json::array();
    for (const Keyframe& k : c.Keys())
        a.push_back({{"t", k.time},
                     {"v", k.value},
                     {"in", WriteTangent(k.inTangent)},
                     {"out", WriteTangent(k.outTangent)}});
    return a;
}

}  // namespace Engine
