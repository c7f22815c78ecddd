// Settings: the player's preferences, read by the services that honour them.
#pragma once

namespace Zorvane::GameKit {

class Settings {
public:
    Settings() = delete;

    // Persistence joins when the settings file is wired up.
    static bool Vibration() { return vibration; }
    static void SetVibration(bool value) { vibration = value; }

private:
    static inline bool vibration = true;
};

}  // namespace Zorvane::GameKit
