// Audio mixers: a tree of named groups, each with a volume in decibels, and exposed parameters
// that game code sets by name to drive a group's volume. A voice routed to a group is heard at
// its own volume times 10^(dB/20) of the group and of every parent up to the root.
//
// The asset is JSON (assets/Mixer.json):
//   {"name": "Mixer",
//    "groups": [{"name": "Master"}, {"name": "Music", "parent": "Master", "volume": -2}],
//    "exposed": [{"name": "volume", "group": "Master", "default": 0}]}
//   - the first group is the root and has no parent; every other names a parent listed before it,
//     so the groups always form a tree;
//   - "volume" is the group's own fader (default 0 dB); an exposed parameter, when set, replaces it;
//   - volumes are clamped to [-80, 20] dB, and -80 dB is silence (gain 0), not merely quiet.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine {

class AudioMixer {
public:
    static constexpr float SilenceDb = -80.0f;
    static constexpr float MaxDb = 20.0f;
    // 10^(dB/20), with dB clamped to [SilenceDb, MaxDb] and SilenceDb giving exactly 0.
    static float DbToGain(float dB);

    // The mixer asset at `path` ("Mixer" finds Mixer.json), loaded once and kept. Null without a
    // message when there is no such asset, so callers can fall back; a broken asset is logged once.
    // A failed load is not kept: the next call looks again.
    static std::shared_ptr<AudioMixer> Load(const std::string& path);
    // The same; `error` says why there is no mixer (missing or what is wrong with the file).
    static std::shared_ptr<AudioMixer> Load(const std::string& path, std::string& error);
    // Parses mixer JSON; `source` names it in the error. Null on error.
    static std::shared_ptr<AudioMixer> FromJson(const std::string& text, const std::string& source,
                                                std::string& error);
    static void ClearCache();

    const std::string& Name() const { return name; }

    // Sets an exposed parameter in decibels (clamped to [-80, 20]). False for an unknown name or a
    // value that is not a number; the mix does not change then.
    bool SetFloat(const std::string& parameter, float dB);
    // False (and `out` untouched) for an unknown name.
    bool GetFloat(const std::string& parameter, float& out) const;
    // Puts the parameter back to its default.
    bool ClearFloat(const std::string& parameter);
    std::vector<std::string> Parameters() const;

    bool HasGroup(const std::string& group) const;
    std::vector<std::string> Groups() const;
    // The gain of the group chain, from the group up to the root; none for an unknown group.
    std::optional<float> GroupGain(const std::string& group) const;

private:
    struct Group {
        std::string name;
        int parent = -1;
        float volume = 0;  // dB
    };
    struct Parameter {
        std::string name;
        int group = 0;
        float defaultValue = 0;
        float value = 0;
    };
    int FindGroup(const std::string& group) const;
    Parameter* FindParameter(const std::string& parameter);
    const Parameter* FindParameter(const std::string& parameter) const;

    std::string name;
    std::vector<Group> groups;
    std::vector<Parameter> parameters;
};

}  // namespace Engine
