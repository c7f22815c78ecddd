// SimulatedDevice: the desktop's Android device behind the Java bridge: the classes a game
// asks for at the API level of the profile (Build$VERSION, Vibrator, VibrationEffect, Activity,
// the host's player class), the pulses its vibrator receives, and the profile's settings text.
// Sections: the device · settings text · the device put together · public.
#include "engine/platform/SimulatedDevice.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "engine/platform/JavaModel.h"

namespace Engine {

namespace JavaModel {

void Receive(VibrationRecord r, bool hardware) {
    Device& d = State();
    KeepRecent(d.vibrations, SimulatedDevice::KeptVibrations);
    d.vibrations.push_back(r);
    d.vibrationCount++;
    if (hardware) SimulatedDevice::Rumble().Invoke(r);
}

}  // namespace JavaModel

namespace {

using namespace JavaModel;

// ---- the device --------------------------------------------------------------------

constexpr const char* EffectClass = "android.os.VibrationEffect";

Value NewEffect(const std::shared_ptr<ClassDef>& cls, VibrationRecord r) {
    auto effect = std::make_shared<Instance>();
    effect->cls = cls;
    effect->effect = std::move(r);
    return Value::Obj(effect);
}

void CheckWaveform(const std::vector<int64_t>& timings, const std::vector<int32_t>* amplitudes,
                   int32_t repeat) {
    if (timings.empty()) Raise("java.lang.IllegalArgumentException", "a waveform needs at least one timing");
    if (amplitudes && amplitudes->size() != timings.size())
        Raise("java.lang.IllegalArgumentException", "timing and amplitude arrays must be of equal length");
    for (int64_t t : timings)
        if (t < 0) Raise("java.lang.IllegalArgumentException", "timings must all be >= 0");
    if (amplitudes)
        for (int32_t a : *amplitudes)
            if (a < -1 || a > 255)
                Raise("java.lang.IllegalArgumentException", "amplitudes must be -1 or within 0..255");
    if (repeat < -1 || repeat >= static_cast<int32_t>(timings.size()))
        Raise("java.lang.ArrayIndexOutOfBoundsException", "repeat index " + std::to_string(repeat));
}

int64_t TotalLength(const std::vector<int64_t>& timings) {
    int64_t total = 0;
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    for (int64_t t : timings) total = t > most - total ? most : total + t;
    return total;
}

using Body = std::function<Value(Instance* self, const std::vector<Value>& args)>;

// One parameter of a simulated method; an object parameter may insist on a class.
struct Param {
    Type type;
    std::string cls;
};

void Define(std::multimap<std::string, Method>& table, const std::string& name,
            const std::vector<Param>& params, Type returns, Body body) {
    Method m;
    for (const Param& q : params) {
        m.params.push_back(q.type);
        m.paramClasses.push_back(q.cls);
    }
    m.returns = returns;
    m.body = std::move(body);
    table.insert({name, std::move(m)});
}

VibrationRecord Pulse(VibrationKind kind) {
    VibrationRecord r;
    r.kind = kind;
    return r;
}

VibrationRecord WaveformPulse(const std::vector<int64_t>& timings, const std::vector<int32_t>* amplitudes,
                              int32_t repeat) {
    CheckWaveform(timings, amplitudes, repeat);
    VibrationRecord r = Pulse(VibrationKind::Waveform);
    r.ms = TotalLength(timings);
    r.timings = timings;
    if (amplitudes) r.amplitudes = *amplitudes;
    r.repeat = repeat;
    return r;
}

void BuildVibrator(ClassDef& vibrator, const SimulatedDevice::Profile& p) {
    const bool hardware = p.vibrator && p.hasVibrator;
    const bool hasVibrator = p.hasVibrator, amplitudeControl = p.amplitudeControl;
    Define(vibrator.methods, "hasVibrator", {}, Type::Bool,
           [hasVibrator](Instance*, const std::vector<Value>&) { return Value::Bool(hasVibrator); });
    Define(vibrator.methods, "vibrate", {{Type::Long, ""}}, Type::Void,
           [hardware](Instance*, const std::vector<Value>& a) {
               VibrationRecord r = Pulse(VibrationKind::Legacy);
               r.ms = a[0].l;
               Receive(r, hardware);
               return Value::Void();
           });
    Define(vibrator.methods, "vibrate", {{Type::LongArray, ""}, {Type::Int, ""}}, Type::Void,
           [hardware](Instance*, const std::vector<Value>& a) {
               Receive(WaveformPulse(a[0].longs, nullptr, a[1].i), hardware);
               return Value::Void();
           });
    if (p.api < 26) return;
    Define(
        vibrator.methods, "hasAmplitudeControl", {}, Type::Bool,
        [amplitudeControl](Instance*, const std::vector<Value>&) { return Value::Bool(amplitudeControl); });
    Define(vibrator.methods, "vibrate", {{Type::Object, EffectClass}}, Type::Void,
           [hardware](Instance*, const std::vector<Value>& a) {
               if (!a[0].object) Raise("java.lang.NullPointerException", "vibrate(null)");
               if (!a[0].object->effect) Raise("java.lang.IllegalArgumentException", "not a playable effect");
               Receive(*a[0].object->effect, hardware);
               return Value::Void();
           });
}

void BuildVibrationEffect(const std::shared_ptr<ClassDef>& effects, const SimulatedDevice::Profile& p) {
    // The class's own methods make its objects; holding the class strongly would be a cycle.
    std::weak_ptr<ClassDef> self = effects;
    effects->staticFields["DEFAULT_AMPLITUDE"] = Value::Int(p.defaultAmplitude);
    Define(effects->staticMethods, "createOneShot", {{Type::Long, ""}, {Type::Int, ""}}, Type::Object,
           [self](Instance*, const std::vector<Value>& a) {
               int64_t ms = a[0].l;
               int32_t amplitude = a[1].i;
               if (ms <= 0)
                   Raise("java.lang.IllegalArgumentException",
                         "duration must be positive (" + std::to_string(ms) + ")");
               // Android takes its DEFAULT_AMPLITUDE value (-1) or a strength, nothing else.
               if (amplitude != -1 && (amplitude < 1 || amplitude > 255))
                   Raise("java.lang.IllegalArgumentException",
                         "amplitude must be DEFAULT_AMPLITUDE or within 1..255 (" +
                             std::to_string(amplitude) + ")");
               VibrationRecord r = Pulse(VibrationKind::OneShot);
               r.ms = ms;
               r.amplitude = amplitude;
               return NewEffect(self.lock(), r);
           });
    Define(effects->staticMethods, "createWaveform", {{Type::LongArray, ""}, {Type::Int, ""}}, Type::Object,
           [self](Instance*, const std::vector<Value>& a) {
               return NewEffect(self.lock(), WaveformPulse(a[0].longs, nullptr, a[1].i));
           });
    Define(effects->staticMethods, "createWaveform",
           {{Type::LongArray, ""}, {Type::IntArray, ""}, {Type::Int, ""}}, Type::Object,
           [self](Instance*, const std::vector<Value>& a) {
               return NewEffect(self.lock(), WaveformPulse(a[0].longs, &a[1].ints, a[2].i));
           });
    if (p.api < 29) return;
    effects->staticFields["EFFECT_CLICK"] = Value::Int(p.effectClick);
    effects->staticFields["EFFECT_DOUBLE_CLICK"] = Value::Int(p.effectDoubleClick);
    effects->staticFields["EFFECT_HEAVY_CLICK"] = Value::Int(p.effectHeavyClick);
    effects->staticFields["EFFECT_TICK"] = Value::Int(p.effectTick);
    std::vector<int32_t> known{p.effectClick, p.effectDoubleClick, p.effectHeavyClick, p.effectTick};
    Define(effects->staticMethods, "createPredefined", {{Type::Int, ""}}, Type::Object,
           [self, known](Instance*, const std::vector<Value>& a) {
               if (std::find(known.begin(), known.end(), a[0].i) == known.end())
                   Raise("java.lang.IllegalArgumentException",
                         "unknown predefined effect id " + std::to_string(a[0].i));
               VibrationRecord r = Pulse(VibrationKind::Predefined);
               r.effectId = a[0].i;
               return NewEffect(self.lock(), r);
           });
}

// Takes away what the profile lists as missing; names that match nothing are reported.
void RemoveMissing(Device& d, const std::vector<std::string>& missing, std::vector<std::string>* unmatched) {
    for (const std::string& name : missing) {
        bool matched = d.classes.erase(name) > 0;
        auto dot = name.rfind('.');
        if (!matched && dot != std::string::npos) {
            auto it = d.classes.find(name.substr(0, dot));
            if (it != d.classes.end()) {
                std::string member = name.substr(dot + 1);
                ClassDef& c = *it->second;
                matched =
                    c.staticFields.erase(member) + c.staticMethods.erase(member) + c.methods.erase(member) >
                    0;
            }
        }
        if (!matched && unmatched) unmatched->push_back(name);
    }
}

// ---- settings text -----------------------------------------------------------------

std::string Trim(std::string s) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

bool ParseInt(const std::string& text, int32_t& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool ParseBool(const std::string& text, bool& out) {
    if (text == "1" || text == "true")
        out = true;
    else if (text == "0" || text == "false")
        out = false;
    else
        return false;
    return true;
}

}  // namespace

// The device of a profile, put together from the classes above.
Device JavaModel::Build(const SimulatedDevice::Profile& p, std::vector<std::string>* unmatched) {
    Device d;
    d.profile = p;
    auto add = [&d](const std::string& name) {
        auto c = std::make_shared<ClassDef>(name);
        d.classes[name] = c;
        return c;
    };

    add("android.os.Build$VERSION")->staticFields["SDK_INT"] = Value::Int(p.api);
    auto vibratorClass = add("android.os.Vibrator");
    BuildVibrator(*vibratorClass, p);
    if (p.api >= 26) BuildVibrationEffect(add(EffectClass), p);

    std::shared_ptr<Instance> vibrator;
    if (p.vibrator) {
        vibrator = std::make_shared<Instance>();
        vibrator->cls = vibratorClass;
    }
    auto activityClass = add("android.app.Activity");
    Define(activityClass->methods, "getSystemService", {{Type::String, ""}}, Type::Object,
           [vibrator](Instance*, const std::vector<Value>& a) {
               return Value::Obj(a[0].text == "vibrator" ? vibrator : nullptr);
           });
    std::shared_ptr<Instance> activity;
    if (p.activity) {
        activity = std::make_shared<Instance>();
        activity->cls = activityClass;
    }
    add(JavaBridge::PlayerClass)->staticFields["currentActivity"] = Value::Obj(activity);

    RemoveMissing(d, p.missing, unmatched);
    return d;
}

// ---- public ------------------------------------------------------------------------

bool SimulatedDevice::Configure(const std::string& settings, std::string& error) {
    Profile p;
    size_t start = 0;
    while (start <= settings.size()) {
        size_t comma = settings.find(',', start);
        if (comma == std::string::npos) comma = settings.size();
        std::string item = Trim(settings.substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) continue;
        auto eq = item.find('=');
        if (eq == std::string::npos) {
            error = "device setting '" + item + "' needs the form key=value";
            return false;
        }
        std::string key = Trim(item.substr(0, eq)), value = Trim(item.substr(eq + 1));
        bool ok = true;
        if (key == "api")
            ok = ParseInt(value, p.api) && p.api >= 1;
        else if (key == "activity")
            ok = ParseBool(value, p.activity);
        else if (key == "vibrator")
            ok = ParseBool(value, p.vibrator);
        else if (key == "hasvibrator")
            ok = ParseBool(value, p.hasVibrator);
        else if (key == "amplitude")
            ok = ParseBool(value, p.amplitudeControl);
        else if (key == "defaultamplitude")
            ok = ParseInt(value, p.defaultAmplitude);
        else if (key == "click")
            ok = ParseInt(value, p.effectClick);
        else if (key == "doubleclick")
            ok = ParseInt(value, p.effectDoubleClick);
        else if (key == "heavyclick")
            ok = ParseInt(value, p.effectHeavyClick);
        else if (key == "tick")
            ok = ParseInt(value, p.effectTick);
        else if (key == "missing") {
            ok = !value.empty();
            p.missing.push_back(value);
        } else {
            error = "unknown device setting '" + key + "'";
            return false;
        }
        if (!ok) {
            error = "device setting " + key + ": '" + value + "' is not a valid value";
            return false;
        }
    }
    std::vector<std::string> unmatched;
    Device d = Build(p, &unmatched);
    if (!unmatched.empty()) {
        error = "device setting missing: this device has no class or member '" + unmatched.front() + "'";
        return false;
    }
    State() = std::move(d);
    return true;
}

void SimulatedDevice::Configure(const Profile& profile) {
    State() = Build(profile, nullptr);
}

const SimulatedDevice::Profile& SimulatedDevice::Current() {
    return State().profile;
}

const std::vector<VibrationRecord>& SimulatedDevice::Vibrations() {
    return State().vibrations;
}
uint64_t SimulatedDevice::VibrationCount() {
    return State().vibrationCount;
}
void SimulatedDevice::ClearVibrations() {
    State().vibrations.clear();
    State().vibrationCount = 0;
}

Event<const VibrationRecord&>& SimulatedDevice::Rumble() {
    static Event<const VibrationRecord&> rumble;
    return rumble;
}

}  // namespace Engine
