// The desktop side of the Java bridge: handles, typed calls and the overload a call's
// arguments fit, over the in-process model of JavaModel.h that the simulated device fills
// (SimulatedDevice.cpp). Sections: the model's state · calls · public.
// An Android build replaces this file with one that goes through the real VM.
#include "engine/platform/JavaBridge.h"

#include <string>
#include <utility>

#include "engine/core/Log.h"
#include "engine/platform/JavaModel.h"

namespace Engine {

namespace JavaModel {

// ---- the model's state --------------------------------------------------------------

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

}  // namespace JavaModel

namespace {

using namespace JavaModel;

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

}  // namespace Engine
