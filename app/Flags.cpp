#include "app/Flags.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <type_traits>

#include "engine/platform/Files.h"

namespace Verdalith::App {

namespace {
// No flag of ours means anything beyond a billion (seconds: 31 years; frames at 60 a second:
// 190 days); larger values only overflow where they are turned into frame counts.
constexpr double MaxFlagNumber = 1e9;

// Reads the whole text as one number. Floating and signed types are held to plus or minus
// MaxFlagNumber, while unsigned ones keep their full range. A value over the limit is still
// written to out before false comes back, which is why the rows parse into a local first.
template <typename T>
bool ParseNumber(const std::string& s, T& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    // from_chars stops at the first character it cannot use, so the end check is what rejects
    // "12abc", or "1.5" read as an integer. Empty text, a leading space and a leading plus fail
    // too.
    if (ec != std::errc() || p != end) return false;
    // from_chars accepts "inf" and "nan" for floating types, so a successful parse alone does not
    // mean a usable number.
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(out) && std::fabs(out) <= MaxFlagNumber;
    else if constexpr (std::is_signed_v<T>)
        return out >= -static_cast<T>(MaxFlagNumber) && out <= static_cast<T>(MaxFlagNumber);
    return true;
}

// One row per flag: its name, the value it takes (empty for a switch), one line of help, and
// how it lands in Flags. --help is printed from this table, so a flag cannot be missing there.
struct FlagRow {
    const char* name;
    const char* value;
    const char* help;
    // Returns false to reject the value. It may leave error empty, in which case ParseFlags words
    // the message from the row's value column.
    std::function<bool(const std::string& value, Flags& out, std::string& error)> apply;
};

// Stores a non-empty text. The empty case comes from "--scene=" or a quoted empty argument, and it
// is refused because main reads an empty field as a flag that was not given.
bool Text(const std::string& flag, const std::string& value, std::string& field, std::string& error) {
    if (value.empty()) {
        error = flag + " needs a value";
        return false;
    }
    field = value;
    return true;
}

// A file the run writes at its end: refused now, before the run, when the write could only
// fail there or replace something that is not a file (a pipe, a device, a folder).
bool OutputFile(const std::string& flag, const std::string& value, std::string& field, std::string& error) {
    if (!Text(flag, value, field, error)) return false;
    std::string why;
    if (!Engine::Files::Replaceable(value, &why)) {
        error = flag + ": " + why;
        return false;
    }
    return true;
}

const std::vector<FlagRow>& Table() {
    static const std::vector<FlagRow> rows = {
        {"--headless", "", "no window, no audio device; frames of 1/60 s",
         [](const std::string&, Flags& out, std::string&) {
             out.headless = true;
             return true;
         }},
        {"--frames", "N", "run N frames, then exit 0",
         [](const std::string& value, Flags& out, std::string& error) {
             int64_t n = 0;
             if (!ParseNumber(value, n) || n < 0) {
                 error = "--frames: expected a whole number of frames, got '" + value + "'";
                 return false;
             }
             out.frames = n;
             return true;
         }},
        {"--seconds", "S", "run S seconds of frame time, then exit 0",
         [](const std::string& value, Flags& out, std::string& error) {
             double s = 0;
             if (!ParseNumber(value, s) || !std::isfinite(s) || s < 0) {
                 error = "--seconds: expected a number of seconds, got '" + value + "'";
                 return false;
             }
             out.seconds = s;
             return true;
         }},
        {"--scene", "FILE", "run this scene file alone instead of the build list",
         [](const std::string& value, Flags& out, std::string& error) {
             return Text("--scene", value, out.scene, error);
         }},
        {"--data-dir", "DIR", "the folder for save files and event logs",
         [](const std::string& value, Flags& out, std::string& error) {
             return Text("--data-dir", value, out.dataDir, error);
         }},
        {"--assets", "DIR", "another asset folder (default: assets/ of the checkout)",
         [](const std::string& value, Flags& out, std::string& error) {
             return Text("--assets", value, out.assets, error);
         }},
        {"--seed", "N", "seed of the shared random source",
         [](const std::string& value, Flags& out, std::string& error) {
             uint64_t s = 0;
             if (!ParseNumber(value, s)) {
                 error = "--seed: expected a whole number, got '" + value + "'";
                 return false;
             }
             out.seed = s;
             return true;
         }},
        {"--log-level", "info|error", "which log lines are printed",
         [](const std::string& value, Flags& out, std::string& error) {
             if (value != "info" && value != "error") {
                 error = "--log-level: expected info or error, got '" + value + "'";
                 return false;
             }
             out.logLevel = value;
             return true;
         }},
        {"--report", "FILE", "at exit, write a JSON report of the run",
         [](const std::string& value, Flags& out, std::string& error) {
             return OutputFile("--report", value, out.report, error);
         }},
        {"--window", "WxH", "open the window this many points wide and high (default 540x960)",
         [](const std::string& value, Flags& out, std::string& error) {
             const size_t x = value.find('x');
             int64_t w = 0, h = 0;
             if (x == std::string::npos || !ParseNumber(value.substr(0, x), w) ||
                 !ParseNumber(value.substr(x + 1), h) || w < 1 || h < 1 || w > 16384 || h > 16384) {
                 error = "--window: expected a size such as 1280x720, got '" + value + "'";
                 return false;
             }
             out.windowWidth = static_cast<int>(w);
             out.windowHeight = static_cast<int>(h);
             return true;
         }},
        {"--input", "FILE", "play this input script (pointer, keys, stick) instead of a person",
         [](const std::string& value, Flags& out, std::string& error) {
             return Text("--input", value, out.input, error);
         }},
        {"--record", "FILE", "in a window, write what the player does as an --input script",
         [](const std::string& value, Flags& out, std::string& error) {
             return OutputFile("--record", value, out.record, error);
         }},
        {"--autopilot", "", "let the game play itself (default in headless runs without --input)",
         [](const std::string&, Flags& out, std::string&) {
             out.autopilot = true;
             return true;
         }},
        {"--no-autopilot", "", "never let the game play itself",
         [](const std::string&, Flags& out, std::string&) {
             out.autopilot = false;
             return true;
         }},
        {"--device", "SETTINGS", "the simulated phone, e.g. api=26,vibrator=1,amplitude=0,activity=1",
         [](const std::string& value, Flags& out, std::string&) {
             out.device = value;
             return true;
         }},
        {"--dev", "", "open the developer overlay (F1 toggles it) from the start",
         [](const std::string&, Flags& out, std::string&) {
             out.dev = true;
             return true;
         }},
        {"--capture", "FILE", "write the picture of one frame as a PNG file and exit 0",
         [](const std::string& value, Flags& out, std::string& error) {
             return OutputFile("--capture", value, out.capture, error);
         }},
        {"--capture-at", "S", "seconds of game time of the captured frame (default 0)",
         [](const std::string& value, Flags& out, std::string& error) {
             double s = 0;
             if (!ParseNumber(value, s) || !std::isfinite(s) || s < 0 || s > 86400) {
                 error = "--capture-at: expected seconds of game time from 0 to 86400, got '" + value + "'";
                 return false;
             }
             out.captureAt = s;
             return true;
         }},
        {"--capture-factor", "N", "capture at N times the window size, 1 to 8 (default 1)",
         [](const std::string& value, Flags& out, std::string& error) {
             int n = 0;
             if (!ParseNumber(value, n) || n < 1 || n > 8) {
                 error = "--capture-factor: expected a whole number from 1 to 8, got '" + value + "'";
                 return false;
             }
             out.captureFactor = n;
             return true;
         }},
        {"--help", "", "print this list (also -h) and exit 0",
         [](const std::string&, Flags& out, std::string&) {
             out.help = true;
             return true;
         }},
    };
    return rows;
}

// Names must match in full, with no abbreviations: "--frame" gives null. "-h" is an alias known
// only here, so FlagNames does not return it.
const FlagRow* Find(const std::string& name) {
    for (const FlagRow& row : Table())
        if (name == row.name || (name == "-h" && std::string(row.name) == "--help")) return &row;
    return nullptr;
}
}  // namespace

std::string Usage() {
    std::string text = "usage: verdalith [flags]\n";
    size_t width = 0;
    // The first pass finds the widest left column, counting the space between name and value:
    // "--log-level info|error" is 11 + 1 + 10 = 22.
    for (const FlagRow& row : Table())
        width = std::max(width,
                         std::string(row.name).size() + (*row.value ? std::string(row.value).size() + 1 : 0));
    for (const FlagRow& row : Table()) {
        std::string left = std::string(row.name) + (*row.value ? std::string(" ") + row.value : "");
        // width is at least left.size(), so the unsigned subtraction cannot wrap. With a width of
        // 22, "--dev" gets 22 - 5 + 2 = 19 spaces and the widest row gets 2.
        text += "  " + left + std::string(width - left.size() + 2, ' ') + row.help + "\n";
    }
    return text;
}

std::vector<std::string> FlagNames() {
    std::vector<std::string> names;
    for (const FlagRow& row : Table()) names.emplace_back(row.name);
    return names;
}

bool ParseFlags(const std::vector<std::string>& args, Flags& out, std::string& error) {
    for (size_t i = 0; i < args.size(); i++) {
        std::string flag = args[i], value;
        bool inlineValue = false;
        // Only the first equals sign splits, so "--device=api=26,vibrator=1" gives the value
        // "api=26,vibrator=1". Arguments without two leading dashes are left whole.
        if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
            inlineValue = true;
        }
        const FlagRow* row = Find(flag);
        if (!row) {
            error = "unknown flag '" + args[i] + "'";
            return false;
        }
        // The next argument is taken whatever it starts with, so the -1 of "--seconds -1" reaches
        // the row's own check. The increment keeps the loop from reading it again as a flag.
        if (*row->value && !inlineValue) {
            if (i + 1 >= args.size()) {
                error = flag + " needs a value (" + row->value + ")";
                return false;
            }
            value = args[++i];
        } else if (!*row->value && inlineValue) {
            error = flag + " takes no value, got '" + value + "'";
            return false;
        }
        // A repeated flag simply runs its row again: "--frames 5 --frames 9" leaves 9.
        if (!row->apply(value, out, error)) {
            if (error.empty()) error = flag + ": expected " + row->value + ", got '" + value + "'";
            return false;
        }
    }
    // Compares with the defaults, not with what was typed, so "--capture-at 0" alone passes.
    if (out.capture.empty() && (out.captureAt > 0 || out.captureFactor != 1)) {
        error = "--capture-at and --capture-factor need --capture FILE.png";
        return false;
    }
    // Equal times are allowed: --seconds 5 goes with --capture-at 5 but not with --capture-at 6.
    if (!out.capture.empty() && out.seconds && *out.seconds < out.captureAt) {
        error = "--capture-at: the run ends at --seconds " + std::to_string(*out.seconds) +
                ", before the capture";
        return false;
    }
    // Tests whether each was given, not its value, so "--frames 0 --seconds 5" is refused too.
    if (out.frames && out.seconds) {
        error = "--frames and --seconds cannot be used together";
        return false;
    }
    if (!out.record.empty() && out.headless) {
        error = "--record: records a person playing in a window; it cannot be used with --headless";
        return false;
    }
    return true;
}

}  // namespace Verdalith::App
