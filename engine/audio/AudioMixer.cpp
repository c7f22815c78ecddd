#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/audio/Audio.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/platform/Assets.h"
#include "engine/scene/Registry.h"

namespace Engine {

namespace {

// Holds loaded mixers by asset path, exactly as given, and the paths whose failure has been
// logged. A failed load leaves no entry in mixers, so it is tried again.
struct MixerCache {
    std::map<std::string, std::shared_ptr<AudioMixer>> mixers;
    std::set<std::string> reported;
};
MixerCache& Cache() {
    static MixerCache c;
    return c;
}

// Infinities land on the ends of the range, but not-a-number passes through clamp unchanged, so it
// has to be ruled out before the call.
float ClampDb(float dB) {
    return std::clamp(dB, AudioMixer::SilenceDb, AudioMixer::MaxDb);
}

}  // namespace

float AudioMixer::DbToGain(float dB) {
    if (std::isnan(dB)) return 0.0f;
    dB = ClampDb(dB);
    // The bottom of the range means true silence: without this line the power below would leave a
    // small gain above 0.
    if (dB <= SilenceDb) return 0.0f;
    // Decibels of amplitude: 0 gives 1, and -20 gives 10^-1 = 0.1.
    return std::pow(10.0f, dB / 20.0f);
}

std::shared_ptr<AudioMixer> AudioMixer::FromJson(const std::string& text, const std::string& source,
                                                 std::string& error) {
    using nlohmann::json;
    auto fail = [&](const std::string& what) {
        error = source + ": " + what;
        return std::shared_ptr<AudioMixer>();
    };
    json j;
    if (std::string parseError; !ParseJsonText(text, source, j, parseError)) {
        // "source:line:column: why" said as "source: line:column: why", like the mixer's other errors.
        error = parseError.rfind(source + ":", 0) == 0 ? source + ": " + parseError.substr(source.size() + 1)
                                                       : parseError;
        return std::shared_ptr<AudioMixer>();
    }
    if (!j.is_object()) return fail("expected an object with \"groups\"");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "name" && it.key() != "groups" && it.key() != "exposed")
            return fail("unknown key \"" + DescribeJsonKey(it.key()) + "\" (name, groups, exposed)");

    auto mixer = std::shared_ptr<AudioMixer>(new AudioMixer());
    mixer->name = std::filesystem::path(source).stem().string();
    if (j.contains("name")) {
        if (!j["name"].is_string() || j["name"].get<std::string>().empty())
            return fail("\"name\" must be a non-empty text");
        mixer->name = j["name"].get<std::string>();
    }

    if (!j.contains("groups") || !j["groups"].is_array() || j["groups"].empty())
        return fail("\"groups\" must be a non-empty list");
    const json& groups = j["groups"];
    for (size_t i = 0; i < groups.size(); i++) {
        const json& g = groups[i];
        std::string where = "group " + std::to_string(i);
        if (!g.is_object()) return fail(where + ": expected an object");
        if (!g.contains("name") || !g["name"].is_string() || g["name"].get<std::string>().empty())
            return fail(where + ": \"name\" must be a non-empty text");
        Group group;
        group.name = g["name"].get<std::string>();
        where += " ('" + group.name + "')";
        for (auto it = g.begin(); it != g.end(); ++it)
            if (it.key() != "name" && it.key() != "parent" && it.key() != "volume")
                return fail(where + ": unknown key \"" + DescribeJsonKey(it.key()) +
                            "\" (name, parent, volume)");
        if (mixer->FindGroup(group.name) >= 0) return fail(where + ": the name is used twice");
        if (g.contains("volume")) {
            float volume = 0;
            if (!g["volume"].is_number() || !detail::ReadFinite(g["volume"], volume).empty())
                return fail(where + ": \"volume\" must be a number of decibels, got " +
                            DescribeJson(g["volume"]));
            group.volume = ClampDb(volume);
        }
        if (i == 0) {
            if (g.contains("parent"))
                return fail(where + ": the first group is the root and takes no parent");
        } else {
            if (!g.contains("parent") || !g["parent"].is_string())
                return fail(where + ": \"parent\" must name a group listed before it");
            std::string parent = g["parent"].get<std::string>();
            group.parent = mixer->FindGroup(parent);
            if (group.parent < 0)
                return fail(where + ": parent '" + parent + "' is not a group listed before it");
        }
        mixer->groups.push_back(std::move(group));
    }

    if (j.contains("exposed")) {
        const json& exposed = j["exposed"];
        if (!exposed.is_array()) return fail("\"exposed\" must be a list");
        for (size_t i = 0; i < exposed.size(); i++) {
            const json& e = exposed[i];
            std::string where = "exposed parameter " + std::to_string(i);
            if (!e.is_object()) return fail(where + ": expected an object");
            if (!e.contains("name") || !e["name"].is_string() || e["name"].get<std::string>().empty())
                return fail(where + ": \"name\" must be a non-empty text");
            Parameter p;
            p.name = e["name"].get<std::string>();
            where += " ('" + p.name + "')";
            for (auto it = e.begin(); it != e.end(); ++it)
                if (it.key() != "name" && it.key() != "group" && it.key() != "default")
                    return fail(where + ": unknown key \"" + DescribeJsonKey(it.key()) +
                                "\" (name, group, default)");
            if (mixer->FindParameter(p.name)) return fail(where + ": the name is used twice");
            if (!e.contains("group") || !e["group"].is_string())
                return fail(where + ": \"group\" must name a group");
            std::string group = e["group"].get<std::string>();
            p.group = mixer->FindGroup(group);
            if (p.group < 0) return fail(where + ": no group '" + group + "'");
            for (const Parameter& other : mixer->parameters)
                if (other.group == p.group)
                    return fail(where + ": group '" + group + "' is already driven by '" + other.name + "'");
            p.defaultValue = mixer->groups[static_cast<size_t>(p.group)].volume;
            if (e.contains("default")) {
                float value = 0;
                if (!e["default"].is_number() || !detail::ReadFinite(e["default"], value).empty())
                    return fail(where + ": \"default\" must be a number of decibels, got " +
                                DescribeJson(e["default"]));
                p.defaultValue = ClampDb(value);
            }
            p.value = p.defaultValue;
            mixer->parameters.push_back(std::move(p));
        }
    }
    error.clear();
    return mixer;
}

std::shared_ptr<AudioMixer> AudioMixer::Load(const std::string& path, std::string& error) {
    MixerCache& cache = Cache();
    if (auto it = cache.mixers.find(path); it != cache.mixers.end()) {
        error.clear();
        return it->second;
    }
    std::string file = Assets::Resolve(path);
    if (file.empty()) {
        error = "no mixer asset '" + path + "'";
        return nullptr;
    }
    std::string readError;
    auto text = Assets::LoadText(path, &readError);
    if (!text) {
        error = readError.empty() ? file + ": cannot be read" : readError;
        return nullptr;
    }
    auto mixer = FromJson(*text, file, error);
    if (mixer) {
        cache.mixers[path] = mixer;
        cache.reported.erase(path);
    }
    return mixer;
}

std::shared_ptr<AudioMixer> AudioMixer::Load(const std::string& path) {
    if (auto it = Cache().mixers.find(path); it != Cache().mixers.end()) return it->second;
    // An asset that does not exist gives null without a log entry; only one that exists but cannot
    // be read or parsed is reported below, once per path.
    if (Assets::Resolve(path).empty()) return nullptr;
    std::string error;
    auto mixer = Load(path, error);
    if (!mixer && Cache().reported.insert(path).second) Log::Error("AudioMixer: " + error);
    return mixer;
}

// Mixers held elsewhere stay valid, but a later Load reads the asset anew, with its parameters at
// their defaults.
void AudioMixer::ClearCache() {
    Cache().mixers.clear();
    Cache().reported.clear();
}

// Exact, case-sensitive match; the index is the one stored as parent and in parameters, and -1
// means no such group.
int AudioMixer::FindGroup(const std::string& group) const {
    for (size_t i = 0; i < groups.size(); i++)
        if (groups[i].name == group) return static_cast<int>(i);
    return -1;
}

AudioMixer::Parameter* AudioMixer::FindParameter(const std::string& parameter) {
    for (Parameter& p : parameters)
        if (p.name == parameter) return &p;
    return nullptr;
}

const AudioMixer::Parameter* AudioMixer::FindParameter(const std::string& parameter) const {
    for (const Parameter& p : parameters)
        if (p.name == parameter) return &p;
    return nullptr;
}

// Sets the decibels that stand in for the volume of the parameter's group. False, with the mix
// unchanged, for an unknown parameter or for not-a-number; only the latter is logged.
bool AudioMixer::SetFloat(const std::string& parameter, float dB) {
    Parameter* p = FindParameter(parameter);
    if (!p) return false;
    if (std::isnan(dB)) {
        Log::Error("AudioMixer '" + name + "': SetFloat('" + parameter +
                   "') with a value that is not a number");
        return false;
    }
    // The clamped value is stored, so GetFloat can return something other than what was passed in.
    p->value = ClampDb(dB);
    // The value must be stored first, since the gains are recomputed during this call.
    Audio::MixChanged();
    return true;
}

// Leaves out untouched when the parameter is unknown.
bool AudioMixer::GetFloat(const std::string& parameter, float& out) const {
    const Parameter* p = FindParameter(parameter);
    if (!p) return false;
    out = p->value;
    return true;
}

bool AudioMixer::ClearFloat(const std::string& parameter) {
    Parameter* p = FindParameter(parameter);
    if (!p) return false;
    // Goes back to the parameter's default, which can differ from the group's own volume when the
    // asset gives a "default".
    p->value = p->defaultValue;
    Audio::MixChanged();
    return true;
}

std::vector<std::string> AudioMixer::Parameters() const {
    std::vector<std::string> out;
    for (const Parameter& p : parameters) out.push_back(p.name);
    return out;
}

bool AudioMixer::HasGroup(const std::string& group) const {
    return FindGroup(group) >= 0;
}

std::vector<std::string> AudioMixer::Groups() const {
    std::vector<std::string> out;
    for (const Group& g : groups) out.push_back(g.name);
    return out;
}

// Multiplies the gains from the group up to the root, which amounts to adding decibels: a group at
// -6 under a root at -6 gives about 0.501 * 0.501 = 0.251, or -12 dB. An unknown group gives no
// value, which keeps it apart from a silent one at 0.
std::optional<float> AudioMixer::GroupGain(const std::string& group) const {
    int i = FindGroup(group);
    if (i < 0) return std::nullopt;
    float gain = 1.0f;
    // Parents always come before their children, so this walk ends at the root.
    for (; i >= 0; i = groups[static_cast<size_t>(i)].parent) {
        float dB = groups[static_cast<size_t>(i)].volume;
        // A parameter replaces the group's volume instead of adding to it: a group at -10 whose
        // parameter is at -3 counts as -3.
        for (const Parameter& p : parameters)
            if (p.group == i) dB = p.value;
        // One silent group anywhere in the chain makes the whole product 0.
        gain *= DbToGain(dB);
    }
    return gain;
}

}  // namespace Engine
