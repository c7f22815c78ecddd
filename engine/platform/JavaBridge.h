// The bridge to the mobile OS's Java side, shaped like a Java VM's native interface: classes and
// objects are reached through handles that the caller releases, fields and methods by name, and
// arguments carry their Java types. A call that would raise a Java exception throws JavaException
// instead; the failure is also recorded and logged, and the bridge stays usable.
// On desktop the Java side is a simulated Android device (SimulatedDevice.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/platform/SimulatedDevice.h"

namespace Engine {

// A reference to a Java class or object. The null handle (Java's null) needs no release;
// every other handle returned by the bridge is the caller's until JavaBridge::Release.
class JavaHandle {
public:
    constexpr JavaHandle() = default;
    constexpr explicit JavaHandle(uint64_t id) : id(id) {}
    constexpr uint64_t Id() const { return id; }
    constexpr bool IsNull() const { return id == 0; }
    constexpr explicit operator bool() const { return id != 0; }
    friend constexpr bool operator==(JavaHandle, JavaHandle) = default;

private:
    uint64_t id = 0;
};

// One typed argument of a Java call. The type takes part in finding the method, as the
// signature does on the Java side: an int where a long is expected finds no method.
struct JavaArg {
    enum class Kind { Long, Int, LongArray, IntArray, Object, String };

    Kind kind = Kind::Int;
    int64_t longValue = 0;
    int32_t intValue = 0;
    std::vector<int64_t> longs;
    std::vector<int32_t> ints;
    JavaHandle object;
    std::string text;

    static JavaArg Long(int64_t v);
    static JavaArg Int(int32_t v);
    static JavaArg LongArray(std::vector<int64_t> v);
    static JavaArg IntArray(std::vector<int32_t> v);
    static JavaArg Object(JavaHandle v);
    static JavaArg String(std::string v);
};

// What the Java side raised: the exception's class ("java.lang.NoSuchMethodError") and message.
// "InvalidHandle" stands for a released or unknown handle, which a real VM would not survive.
struct JavaError {
    std::string className;
    std::string message;
};

class JavaException : public std::runtime_error {
public:
    explicit JavaException(JavaError error);
    const std::string& ClassName() const { return error.className; }
    const std::string& Message() const { return error.message; }

private:
    JavaError error;
};

class JavaBridge {
public:
    JavaBridge() = delete;

    // The host's own class through which it exposes the running activity (static field
    // "currentActivity").
    static constexpr const char* PlayerClass = "org.verdalith.engine.HostPlayer";

    static JavaHandle FindClass(const std::string& name);
    static int32_t GetStaticIntField(JavaHandle cls, const std::string& name);
    static JavaHandle GetStaticObjectField(JavaHandle cls, const std::string& name);
    static JavaHandle GetObjectField(JavaHandle object, const std::string& name);
    // The running activity (a new handle) or null: the player class's "currentActivity".
    static JavaHandle CurrentActivity();

    static void CallVoidMethod(JavaHandle object, const std::string& name,
                               const std::vector<JavaArg>& args = {});
    static bool CallBooleanMethod(JavaHandle object, const std::string& name,
                                  const std::vector<JavaArg>& args = {});
    static JavaHandle CallObjectMethod(JavaHandle object, const std::string& name,
                                       const std::vector<JavaArg>& args = {});
    static JavaHandle CallStaticObjectMethod(JavaHandle cls, const std::string& name,
                                             const std::vector<JavaArg>& args = {});

    // Releasing null does nothing; releasing a handle twice never throws (it is called from
    // clean-up paths) but is recorded and logged like any other failure.
    static void Release(JavaHandle handle);
    // Handles returned and not yet released.
    static int LiveHandles();
    // The Java class name of what a handle refers to, "" for null or a dead handle.
    static std::string ClassOf(JavaHandle handle);

    // The host's own default vibration, outside the Java calls.
    static void HostVibrate();

    // Every failure since the device was configured, oldest first.
    // The most recent failures (at least KeptErrors of them, at most twice that).
    static constexpr size_t KeptErrors = 256;
    static const std::vector<JavaError>& Errors();
    static void ClearErrors();
};

// Owns one handle and releases it when it goes out of scope, also when a call throws.
class ScopedJavaHandle {
public:
    explicit ScopedJavaHandle(JavaHandle handle = {}) : handle(handle) {}
    ScopedJavaHandle(const ScopedJavaHandle&) = delete;
    ScopedJavaHandle& operator=(const ScopedJavaHandle&) = delete;
    ScopedJavaHandle(ScopedJavaHandle&& other) noexcept : handle(other.Take()) {}
    ScopedJavaHandle& operator=(ScopedJavaHandle&& other) noexcept;
    ~ScopedJavaHandle() { JavaBridge::Release(handle); }

    JavaHandle Get() const { return handle; }
    explicit operator bool() const { return static_cast<bool>(handle); }
    // Gives the handle up without releasing it.
    JavaHandle Take();

private:
    JavaHandle handle;
};

}  // namespace Engine
