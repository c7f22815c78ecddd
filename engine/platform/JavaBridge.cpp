// The desktop side of the Java bridge: a tiny in-process model of the Java classes a game asks
// for (fields, overloaded methods with typed parameters, objects), filled with the Android
// classes of a simulated device. Sections: the model · calls · the device · settings text.
// An Android build replaces this file with one that goes through the real VM.
#include "engine/platform/JavaBridge.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "engine/core/Log.h"

namespace Engine {

// ---- the model ---------------------------------------------------------------------

namespace {

enum class Type { Void, Bool, Int, Long, LongArray, IntArray, Object, String };

struct ClassDef;
struct Instance;

// Acts as a tagged value: `type` says which one of the other fields counts, and the rest stay at
// their defaults. Readers such as GetStaticIntField take `.i` without looking at `type`, so the
// lookup before them must already have matched it.
struct Value {
    Type type = Type::Void;
    bool boolean = false;
    int32_t i = 0;
    int64_t l = 0;
    std::vector<int64_t> longs;
    std::vector<int32_t> ints;
    std::string text;
    // The pointer is shared because one object can be held by several handles, fields, arguments
    // and method bodies at once; it lives until the last of them lets go.
    std::shared_ptr<Instance> object;  // null: Java's null

    static Value Void() { return {}; }
    static Value Bool(bool b) {
        Value v;
        v.type = Type::Bool;
        v.boolean = b;
        return v;
    }
    static Value Int(int32_t x) {
        Value v;
        v.type = Type::Int;
        v.i = x;
        return v;
    }
    static Value Obj(std::shared_ptr<Instance> o) {
        Value v;
        v.type = Type::Object;
        v.object = std::move(o);
        return v;
    }
};

struct Instance {
    std::shared_ptr<ClassDef> cls;
    std::map<std::string, Value> fields;
    std::optional<VibrationRecord> effect;  // what a VibrationEffect object plays
};

// `params` and `paramClasses` run in parallel, one entry each per parameter. FindMethod indexes
// both with the same `i`, so a method has to be filled through Define, which pushes to both
// together.
struct Method {
    std::vector<Type> params;
    std::vector<std::string> paramClasses;  // per parameter; for objects, the class it takes
    Type returns = Type::Void;
    // `self` is null for a static call, so a static body must not touch it. FindMethod has checked
    // the number and types of `args` before the body runs, which is why bodies index them
    // directly.
    std::function<Value(Instance* self, const std::vector<Value>& args)> body;
};

struct ClassDef {
    explicit ClassDef(std::string n) : name(std::move(n)) {}
    std::string name;
    std::map<std::string, Value> staticFields;
    // A multimap holds overloads: `createWaveform` is stored twice under one name and told apart
    // by its parameter list.
    std::multimap<std::string, Method> staticMethods;
    std::multimap<std::string, Method> methods;
};

// A handle refers to a class or to an object.
struct Target {
    std::shared_ptr<ClassDef> cls;
    std::shared_ptr<Instance> object;
};

// Everything that belongs to one simulated device sits here, so assigning a new Device over
// State() drops handles, errors and pulses in one step. What must outlive a change of device, the
// id counter and the rumble event, is kept in function statics instead.
struct Device {
    SimulatedDevice::Profile profile;
    std::map<std::string, std::shared_ptr<ClassDef>> classes;
    std::unordered_map<uint64_t, Target> handles;
    std::vector<JavaError> errors;
    std::vector<VibrationRecord> vibrations;
    uint64_t vibrationCount = 0;
};

// A device that runs for days receives millions of pulses: the records keep the most recent
// ones (at least `keep`, at most twice that), dropping the oldest half at a time so that a
// pulse costs the same whatever the run's length.
template <typename T>
void KeepRecent(std::vector<T>& list, size_t keep) {
    // Callers trim before they push. With `keep` = 512 a list of 1024 loses its oldest 512 and the
    // push makes it 513; it then grows back to 1024 before the next trim.
    if (list.size() >= 2 * keep) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(keep));
}

Device Build(const SimulatedDevice::Profile& p, std::vector<std::string>* unmatched);

Device& State() {
    // The default device is built on the first call. Build and its helpers must not call State()
    // or Raise while they run, because re-entering a static that is still being initialised is
    // undefined. The method bodies they define may do so, since those run only on later calls.
    static Device device = Build(SimulatedDevice::Profile{}, nullptr);
    return device;
}

// Handle ids are never reused, not even across devices, so a stale handle can never reach
// a different object.
uint64_t NewId() {
    static uint64_t next = 0;
    // Incrementing before returning makes the first id 1, which keeps 0 free for the null handle.
    return ++next;
}

const char* TypeName(Type t) {
    switch (t) {
        case Type::Void:
            return "void";
        case Type::Bool:
            return "boolean";
        case Type::Int:
            return "int";
        case Type::Long:
            return "long";
        case Type::LongArray:
            return "long[]";
        case Type::IntArray:
            return "int[]";
        case Type::Object:
            return "Object";
        case Type::String:
            return "String";
    }
    return "?";
}

// Logs and stores the error before throwing, so it stays in Errors() even when the caller swallows
// the exception. FindMethod relies on [[noreturn]], as it ends in a Raise without a return value.
[[noreturn]] void Raise(std::string className, std::string message) {
    JavaError e{std::move(className), std::move(message)};
    KeepRecent(State().errors, JavaBridge::KeptErrors);
    State().errors.push_back(e);
    Log::Error("Java exception " + e.className + ": " + e.message);
    throw JavaException(std::move(e));
}

// Leaves the same trail as Raise but does not throw. Release needs this because it runs in the
// destructor of ScopedJavaHandle, where an escaping exception would end the program.
void Record(const JavaError& e) {
    KeepRecent(State().errors, JavaBridge::KeptErrors);
    State().errors.push_back(e);
    Log::Error("Java exception " + e.className + ": " + e.message);
}

// ---- calls -------------------------------------------------------------------------

Target Resolve(JavaHandle h, const std::string& what) {
    // `what` names the operation for the message, for example "call vibrate on a null reference".
    // Null is tested first so that it reports as Java's own exception and not as an invalid
    // handle.
    if (!h) Raise("java.lang.NullPointerException", what + " on a null reference");
    auto& handles = State().handles;
    auto it = handles.find(h.Id());
    if (it == handles.end())
        Raise("InvalidHandle",
              what + ": handle #" + std::to_string(h.Id()) + " was released or never issued");
    // The target is returned as a copy, so its shared pointers keep the class or object alive
    // through a call even if the handle is released or the device replaced meanwhile, for example
    // by a rumble listener.
    return it->second;
}

std::shared_ptr<ClassDef> ResolveClass(JavaHandle h, const std::string& what) {
    Target t = Resolve(h, what);
    if (!t.cls) Raise("java.lang.IllegalArgumentException", what + ": the handle is an object, not a class");
    return t.cls;
}

std::shared_ptr<Instance> ResolveObject(JavaHandle h, const std::string& what) {
    Target t = Resolve(h, what);
    if (!t.object)
        Raise("java.lang.IllegalArgumentException", what + ": the handle is a class, not an object");
    return t.object;
}

// Exactly one of the target's two pointers must be set: ResolveClass, ResolveObject and ClassOf
// tell classes from objects by which one is null. Two handles to the same object get different
// ids, and each needs its own release.
JavaHandle NewHandle(Target t) {
    uint64_t id = NewId();
    State().handles.emplace(id, std::move(t));
    return JavaHandle(id);
}

JavaHandle HandleFor(const Value& v) {
    // Java's null becomes the null handle without an entry in the table, so there is nothing to
    // release and LiveHandles does not rise.
    if (!v.object) return {};
    return NewHandle({nullptr, v.object});
}

std::vector<Value> Convert(const std::vector<JavaArg>& args, const std::string& what) {
    std::vector<Value> out;
    out.reserve(args.size());
    for (const JavaArg& a : args) {
        Value v;
        switch (a.kind) {
            case JavaArg::Kind::Long:
                v.type = Type::Long;
                v.l = a.longValue;
                break;
            case JavaArg::Kind::Int:
                v.type = Type::Int;
                v.i = a.intValue;
                break;
            case JavaArg::Kind::LongArray:
                v.type = Type::LongArray;
                v.longs = a.longs;
                break;
            case JavaArg::Kind::IntArray:
                v.type = Type::IntArray;
                v.ints = a.ints;
                break;
            case JavaArg::Kind::Object:
                v.type = Type::Object;
                // A null handle stays an Object value with a null pointer, which FindMethod
                // accepts for any object parameter. A stale handle, or one that refers to a class,
                // raises here, before the overloads are searched.
                if (a.object) v.object = ResolveObject(a.object, what + " argument");
                break;
            case JavaArg::Kind::String:
                v.type = Type::String;
                v.text = a.text;
                break;
        }
        out.push_back(std::move(v));
    }
    return out;
}

// Describes the call as it was attempted, naming the actual class of each object argument. Passing
// an Int to `vibrate` reads "android.os.Vibrator.vibrate(int) returning void", which shows that
// the argument type was what failed to match.
std::string Signature(const std::string& owner, const std::string& name, const std::vector<Value>& args,
                      Type returns) {
    std::string s = owner + "." + name + "(";
    for (size_t i = 0; i < args.size(); i++) {
        if (i) s += ", ";
        if (args[i].type == Type::Object)
            s += args[i].object ? args[i].object->cls->name : std::string("null");
        else
            s += TypeName(args[i].type);
    }
    return s + ") returning " + TypeName(returns);
}

// Finds the overload the arguments fit, as the VM resolves a method by its full signature.
Method FindMethod(const std::multimap<std::string, Method>& table, const std::string& owner,
                  const std::string& name, const std::vector<Value>& args, Type returns) {
    auto [from, to] = table.equal_range(name);
    for (auto it = from; it != to; ++it) {
        const Method& m = it->second;
        // The return type is part of the match, as in a JNI signature: asking for `hasVibrator`
        // through CallVoidMethod finds nothing, although the name and the arguments fit.
        if (m.returns != returns || m.params.size() != args.size()) continue;
        bool fits = true;
        // Types must be equal, with no widening from int to long. An object must be of exactly the
        // named class, as the model has no inheritance; an empty class name accepts any object,
        // and a null argument fits whatever class is named.
        for (size_t i = 0; i < args.size() && fits; i++) {
            if (m.params[i] != args[i].type)
                fits = false;
            else if (args[i].object && !m.paramClasses[i].empty() &&
                     args[i].object->cls->name != m.paramClasses[i])
                fits = false;
        }
        if (fits) return m;
    }
    Raise("java.lang.NoSuchMethodError", Signature(owner, name, args, returns));
}

// Failures surface in a fixed order: the receiver's handle, then the argument handles, then the
// overload. `cls` or `self`, the converted values and the copied Method are all locals, so the
// body has what it needs even if the device is replaced while it runs.
Value Invoke(JavaHandle h, bool isStatic, const std::string& name, const std::vector<JavaArg>& args,
             Type returns) {
    if (isStatic) {
        auto cls = ResolveClass(h, "static call " + name);
        auto values = Convert(args, name);
        Method m = FindMethod(cls->staticMethods, cls->name, name, values, returns);
        return m.body(nullptr, values);
    }
    auto self = ResolveObject(h, "call " + name);
    auto values = Convert(args, name);
    Method m = FindMethod(self->cls->methods, self->cls->name, name, values, returns);
    return m.body(self.get(), values);
}

Value StaticField(JavaHandle cls, const std::string& name, Type type) {
    auto c = ResolveClass(cls, "static field " + name);
    auto it = c->staticFields.find(name);
    // A field of another type counts as missing, because the type belongs to the lookup:
    // GetStaticIntField on "currentActivity" raises NoSuchFieldError although the name exists.
    if (it == c->staticFields.end() || it->second.type != type)
        Raise("java.lang.NoSuchFieldError", c->name + "." + name + " of type " + TypeName(type));
    return it->second;
}

// ---- the device --------------------------------------------------------------------

constexpr const char* EffectClass = "android.os.VibrationEffect";

// Each pulse is recorded, but only one with `hardware` reaches the listeners. Listeners get the
// local `r` and not the element in the list, because a listener that clears the records or
// triggers another pulse would invalidate a reference into the vector.
void Receive(VibrationRecord r, bool hardware) {
    Device& d = State();
    KeepRecent(d.vibrations, SimulatedDevice::KeptVibrations);
    d.vibrations.push_back(r);
    // Counted apart from the list, whose size falls back whenever old records are trimmed.
    d.vibrationCount++;
    if (hardware) SimulatedDevice::Rumble().Invoke(r);
}

// Creating an effect plays nothing. The finished record travels inside the object, and each
// `vibrate` call with it hands a copy to Receive, so one effect can be played repeatedly.
Value NewEffect(const std::shared_ptr<ClassDef>& cls, VibrationRecord r) {
    auto effect = std::make_shared<Instance>();
    effect->cls = cls;
    effect->effect = std::move(r);
    return Value::Obj(effect);
}

// A null `amplitudes` means the overload without amplitudes and skips those checks. A pointer to
// an empty array is a real argument and fails the length test, as `timings` is not empty by then.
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
    // -1 means no repetition; other values are an index into `timings`. Three timings allow -1 to
    // 2, and 3 raises.
    if (repeat < -1 || repeat >= static_cast<int32_t>(timings.size()))
        Raise("java.lang.ArrayIndexOutOfBoundsException", "repeat index " + std::to_string(repeat));
}

// Sums one pass through the pattern, so {100, 50, 200} gives 350 whatever the repeat index is.
// CheckWaveform must have run first, since the overflow test holds only for timings that are not
// negative.
int64_t TotalLength(const std::vector<int64_t>& timings) {
    int64_t total = 0;
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    // Tests before adding, because signed overflow is undefined. With `total` 10 below the
    // maximum, a timing of 25 exceeds the remaining 10 and the result stays at the maximum.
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
    // Inserting adds an overload and does not replace an earlier method of that name. FindMethod
    // takes the first fit in the order of definition, so two methods under one name should differ
    // in their parameters or return type.
    table.insert({name, std::move(m)});
}

// Fields that the caller does not set keep the header's defaults, which have a meaning of their
// own: `ms` 0 is a length the device chooses, `amplitude` -1 its own strength.
VibrationRecord Pulse(VibrationKind kind) {
    VibrationRecord r;
    r.kind = kind;
    return r;
}

VibrationRecord WaveformPulse(const std::vector<int64_t>& timings, const std::vector<int32_t>* amplitudes,
                              int32_t repeat) {
    // Validation comes first so that a bad waveform raises before any record exists. Both the
    // direct `vibrate(long[], int)` call and the `createWaveform` effects pass through here and so
    // obey the same rules.
    CheckWaveform(timings, amplitudes, repeat);
    VibrationRecord r = Pulse(VibrationKind::Waveform);
    r.ms = TotalLength(timings);
    r.timings = timings;
    if (amplitudes) r.amplitudes = *amplitudes;
    r.repeat = repeat;
    return r;
}

void BuildVibrator(ClassDef& vibrator, const SimulatedDevice::Profile& p) {
    // The service can exist without a motor. With `hasvibrator=0` the calls still succeed and are
    // recorded, but no rumble is raised.
    const bool hardware = p.vibrator && p.hasVibrator;
    // Copied into locals so that the bodies can capture them by value. `p` is a reference from
    // Build's caller and may be gone when a method is called.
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
    // Leaving early is how the API level shows: on `api=25` these members are never defined, and
    // calling them raises NoSuchMethodError just as on an old system.
    if (p.api < 26) return;
    Define(
        vibrator.methods, "hasAmplitudeControl", {}, Type::Bool,
        [amplitudeControl](Instance*, const std::vector<Value>&) { return Value::Bool(amplitudeControl); });
    Define(vibrator.methods, "vibrate", {{Type::Object, EffectClass}}, Type::Void,
           [hardware](Instance*, const std::vector<Value>& a) {
               // Null passes the overload search, so the body has to refuse it itself before
               // following the pointer.
               if (!a[0].object) Raise("java.lang.NullPointerException", "vibrate(null)");
               if (!a[0].object->effect) Raise("java.lang.IllegalArgumentException", "not a playable effect");
               Receive(*a[0].object->effect, hardware);
               return Value::Void();
           });
}

void BuildVibrationEffect(const std::shared_ptr<ClassDef>& effects, const SimulatedDevice::Profile& p) {
    // The class's own methods make its objects; holding the class strongly would be a cycle.
    std::weak_ptr<ClassDef> self = effects;
    // The field reports the profile's value, while `createOneShot` tests against -1 itself. With
    // `defaultamplitude=0` a caller that reads the field and passes it on gets an
    // IllegalArgumentException.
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
               // The lock succeeds during a call because Invoke holds the class strongly until the
               // body returns.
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
    // The accepted ids come from the profile, so `tick=7` makes 7 valid in place of 2. They are
    // captured as values: listing EFFECT_TICK as missing removes the field, yet its id still
    // creates an effect.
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
        // A whole class is tried first, then a member. Erasing takes the class out of FindClass's
        // reach only; objects already built, such as the vibrator service, keep their definition
        // and still work.
        bool matched = d.classes.erase(name) > 0;
        // The last dot splits class from member: "android.os.VibrationEffect.EFFECT_TICK" becomes
        // "android.os.VibrationEffect" and "EFFECT_TICK".
        auto dot = name.rfind('.');
        if (!matched && dot != std::string::npos) {
            auto it = d.classes.find(name.substr(0, dot));
            if (it != d.classes.end()) {
                std::string member = name.substr(dot + 1);
                ClassDef& c = *it->second;
                // Adding the three counts erases the name from all three tables, where `||` would
                // stop at the first hit. Every overload of a method goes at once.
                matched =
                    c.staticFields.erase(member) + c.staticMethods.erase(member) + c.methods.erase(member) >
                    0;
            }
        }
        // A name listed twice is reported the second time, because the first pass has already
        // removed it.
        if (!matched && unmatched) unmatched->push_back(name);
    }
}

Device Build(const SimulatedDevice::Profile& p, std::vector<std::string>* unmatched) {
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
               // Any other service name returns null and does not raise, so callers have to test
               // the handle they get. Repeated requests for "vibrator" return the same object
               // under new handles.
               return Value::Obj(a[0].text == "vibrator" ? vibrator : nullptr);
           });
    std::shared_ptr<Instance> activity;
    if (p.activity) {
        activity = std::make_shared<Instance>();
        activity->cls = activityClass;
    }
    // Without an activity the field still exists and holds null. CurrentActivity then returns a
    // null handle, whereas a field that is absent altogether would raise.
    add(JavaBridge::PlayerClass)->staticFields["currentActivity"] = Value::Obj(activity);

    // Runs last, once all classes and members are in place; anything defined after it could not be
    // removed or matched.
    RemoveMissing(d, p.missing, unmatched);
    return d;
}

// ---- settings text -----------------------------------------------------------------

std::string Trim(std::string s) {
    // The parameter is unsigned char because std::isspace is undefined for negative values, which
    // a plain char may hold for non-ASCII text.
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// The whole text must be one number in range: "26x", "+5", "" and "3000000000" all fail. `out` may
// already have changed on failure, as "26x" stores 26, so callers must discard it.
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

// ---- public ------------------------------------------------------------------------

JavaArg JavaArg::Long(int64_t v) {
    JavaArg a;
    a.kind = Kind::Long;
    a.longValue = v;
    return a;
}
JavaArg JavaArg::Int(int32_t v) {
    JavaArg a;
    a.kind = Kind::Int;
    a.intValue = v;
    return a;
}
JavaArg JavaArg::LongArray(std::vector<int64_t> v) {
    JavaArg a;
    a.kind = Kind::LongArray;
    a.longs = std::move(v);
    return a;
}
JavaArg JavaArg::IntArray(std::vector<int32_t> v) {
    JavaArg a;
    a.kind = Kind::IntArray;
    a.ints = std::move(v);
    return a;
}
JavaArg JavaArg::Object(JavaHandle v) {
    JavaArg a;
    a.kind = Kind::Object;
    // The handle is only borrowed. It must still be live when the call converts its arguments, and
    // the caller still has to release it afterwards.
    a.object = v;
    return a;
}
JavaArg JavaArg::String(std::string v) {
    JavaArg a;
    a.kind = Kind::String;
    a.text = std::move(v);
    return a;
}

JavaException::JavaException(JavaError e)
    : std::runtime_error(e.className + ": " + e.message), error(std::move(e)) {}

JavaHandle JavaBridge::FindClass(const std::string& name) {
    auto& classes = State().classes;
    auto it = classes.find(name);
    if (it == classes.end()) Raise("java.lang.ClassNotFoundException", name);
    return NewHandle({it->second, nullptr});
}

int32_t JavaBridge::GetStaticIntField(JavaHandle cls, const std::string& name) {
    return StaticField(cls, name, Type::Int).i;
}

JavaHandle JavaBridge::GetStaticObjectField(JavaHandle cls, const std::string& name) {
    return HandleFor(StaticField(cls, name, Type::Object));
}

JavaHandle JavaBridge::GetObjectField(JavaHandle object, const std::string& name) {
    auto o = ResolveObject(object, "field " + name);
    auto it = o->fields.find(name);
    if (it == o->fields.end() || it->second.type != Type::Object)
        Raise("java.lang.NoSuchFieldError", o->cls->name + "." + name + " of type Object");
    return HandleFor(it->second);
}

JavaHandle JavaBridge::CurrentActivity() {
    // The class handle is scoped, so it is released both after the field has been read and when
    // the lookup throws. Only the activity's handle passes to the caller.
    ScopedJavaHandle player(FindClass(PlayerClass));
    return GetStaticObjectField(player.Get(), "currentActivity");
}

void JavaBridge::CallVoidMethod(JavaHandle object, const std::string& name,
                                const std::vector<JavaArg>& args) {
    Invoke(object, false, name, args, Type::Void);
}

bool JavaBridge::CallBooleanMethod(JavaHandle object, const std::string& name,
                                   const std::vector<JavaArg>& args) {
    return Invoke(object, false, name, args, Type::Bool).boolean;
}

JavaHandle JavaBridge::CallObjectMethod(JavaHandle object, const std::string& name,
                                        const std::vector<JavaArg>& args) {
    return HandleFor(Invoke(object, false, name, args, Type::Object));
}

JavaHandle JavaBridge::CallStaticObjectMethod(JavaHandle cls, const std::string& name,
                                              const std::vector<JavaArg>& args) {
    return HandleFor(Invoke(cls, true, name, args, Type::Object));
}

void JavaBridge::Release(JavaHandle handle) {
    if (!handle) return;
    // Releasing a handle from before a Configure also ends here: the new device does not know the
    // id, so a ScopedJavaHandle kept across the switch leaves an InvalidHandle entry in the new
    // device's errors.
    if (State().handles.erase(handle.Id()) == 0)
        Record({"InvalidHandle",
                "release: handle #" + std::to_string(handle.Id()) + " was released or never issued"});
}

int JavaBridge::LiveHandles() {
    return static_cast<int>(State().handles.size());
}

// Looks the handle up directly and not through Resolve, so asking about a dead handle neither
// throws nor adds an error.
std::string JavaBridge::ClassOf(JavaHandle handle) {
    auto& handles = State().handles;
    auto it = handles.find(handle.Id());
    if (!handle || it == handles.end()) return {};
    return it->second.cls ? it->second.cls->name : it->second.object->cls->name;
}

void JavaBridge::HostVibrate() {
    const auto& p = State().profile;
    // Without a vibrator service nothing is recorded at all. With a service but no motor the pulse
    // is recorded and raises no rumble.
    if (!p.vibrator) return;
    VibrationRecord r;
    r.kind = VibrationKind::HostDefault;
    Receive(r, p.hasVibrator);
}

// The reference is to the live list, which the next failure may trim or reallocate. Copy what must
// survive further bridge calls.
const std::vector<JavaError>& JavaBridge::Errors() {
    return State().errors;
}
void JavaBridge::ClearErrors() {
    State().errors.clear();
}

ScopedJavaHandle& ScopedJavaHandle::operator=(ScopedJavaHandle&& other) noexcept {
    // Without this test, moving a handle onto itself would release it and then keep the dead id,
    // which the destructor would release a second time.
    if (this != &other) {
        JavaBridge::Release(handle);
        handle = other.Take();
    }
    return *this;
}

JavaHandle ScopedJavaHandle::Take() {
    JavaHandle h = handle;
    handle = {};
    return h;
}

bool SimulatedDevice::Configure(const std::string& settings, std::string& error) {
    // Starts from the defaults and not from the current device, so a setting left out returns to
    // its default.
    Profile p;
    size_t start = 0;
    // In "api=26,vibrator=1" the first comma is at 6, so the next item starts at 7; the last one
    // ends at 17 and sets `start` to 18, past the size. At `start` == size the remainder is empty
    // and is skipped, which lets empty text and a trailing comma through.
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
        // Splits at the first equals sign. A repeated key overwrites the earlier value, except
        // `missing`, which accumulates.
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
    // Missing names can be checked only against a built device, as its members depend on the API
    // level: "api=25,missing=android.os.VibrationEffect" is refused. Building aside leaves the
    // current device untouched until everything has passed.
    Device d = Build(p, &unmatched);
    if (!unmatched.empty()) {
        error = "device setting missing: this device has no class or member '" + unmatched.front() + "'";
        return false;
    }
    State() = std::move(d);
    return true;
}

void SimulatedDevice::Configure(const Profile& profile) {
    // Unlike the text form, this ignores missing names that match nothing. The new device is
    // complete before it replaces the old one, so passing Current() as the profile works.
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
    // Reset together with the list, so that the count never covers pulses from before the
    // clearing.
    State().vibrationCount = 0;
}

Event<const VibrationRecord&>& SimulatedDevice::Rumble() {
    // Kept outside Device so that replacing the device leaves the listeners subscribed.
    static Event<const VibrationRecord&> rumble;
    return rumble;
}

}  // namespace Engine
