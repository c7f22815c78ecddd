// The in-process model of the Java side that the desktop's JavaBridge talks to and the
// simulated device fills: classes with static fields and overloaded methods, objects, handles,
// and the record of what was raised. Shared by JavaBridge.cpp and SimulatedDevice.cpp only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/platform/JavaBridge.h"
#include "engine/platform/SimulatedDevice.h"

namespace Engine::JavaModel {

enum class Type { Void, Bool, Int, Long, LongArray, IntArray, Object, String };

struct ClassDef;
struct Instance;

struct Value {
    Type type = Type::Void;
    bool boolean = false;
    int32_t i = 0;
    int64_t l = 0;
    std::vector<int64_t> longs;
    std::vector<int32_t> ints;
    std::string text;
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

struct Method {
    std::vector<Type> params;
    std::vector<std::string> paramClasses;  // per parameter; for objects, the class it takes
    Type returns = Type::Void;
    std::function<Value(Instance* self, const std::vector<Value>& args)> body;
};

struct ClassDef {
    explicit ClassDef(std::string n) : name(std::move(n)) {}
    std::string name;
    std::map<std::string, Value> staticFields;
    std::multimap<std::string, Method> staticMethods;
    std::multimap<std::string, Method> methods;
};

// A handle refers to a class or to an object.
struct Target {
    std::shared_ptr<ClassDef> cls;
    std::shared_ptr<Instance> object;
};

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
    if (list.size() >= 2 * keep) list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(keep));
}

// The device in use, built from the default profile the first time it is asked for.
Device& State();
// Builds the device of a profile (SimulatedDevice.cpp); members the profile calls missing but
// the device never had go to `unmatched`.
Device Build(const SimulatedDevice::Profile& p, std::vector<std::string>* unmatched);
// Records a pulse the device received and raises it as rumble when `hardware`.
void Receive(VibrationRecord r, bool hardware);

const char* TypeName(Type t);
// Records the failure, logs it and throws it as a JavaException.
[[noreturn]] void Raise(std::string className, std::string message);
// Records and logs a failure that is not thrown.
void Record(const JavaError& e);

}  // namespace Engine::JavaModel
