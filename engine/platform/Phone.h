// PhoneMode: whether this run plays the phone (--device): developer tools are off on a phone,
// as they would be on the real device.
#pragma once

namespace Engine {

class PhoneMode {
public:
    static bool Active() { return Flag(); }
    static void Set(bool on) { Flag() = on; }

private:
    static bool& Flag() {
        static bool phone = false;
        return phone;
    }
};

}  // namespace Engine
