#include "app/Flags.h"

#include <charconv>
#include <cmath>
#include <type_traits>

namespace Verdalith::App {

namespace {
// No flag of ours means anything beyond a billion (seconds: 31 years; frames at 60 a second:
// 190 days); larger values only overflow where they are turned into frame counts.
constexpr double MaxFlagNumber = 1e9;

template <typename T>
bool ParseNumber(const std::string& s, T& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    if (ec != std::errc() || p != end) return false;
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(out) && std::fabs(out) <= MaxFlagNumber;
    else if constexpr (std::is_signed_v<T>)
        return out >= -static_cast<T>(MaxFlagNumber) && out <= static_cast<T>(MaxFlagNumber);
    return true;
}
}  // namespace

const char* Usage() {
    return "usage: verdalith [--headless] [--frames N | --seconds S] [--scene FILE] [--data-dir DIR]\n"
           "                 [--assets DIR] [--seed N] [--log-level info|error] [--report FILE]\n"
           "                 [--input FILE] [--autopilot|--no-autopilot] [--device "
           "api=N,vibrator=0|1,amplitude=0|1,activity=0|1,...]\n";
}

bool ParseFlags(const std::vector<std::string>& args, Flags& out, std::string& error) {
    for (size_t i = 0; i < args.size(); i++) {
        std::string flag = args[i], value;
        if (auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
            args[i].size();
        }
        auto needValue = [&]() -> bool {
            if (!value.empty() || args[i].find('=') != std::string::npos) return true;
            if (i + 1 >= args.size()) {
                error = flag + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        if (flag == "--headless") {
            out.headless = true;
        } else if (flag == "--autopilot" || flag == "--no-autopilot") {
            out.autopilot = flag == "--autopilot";
        } else if (flag == "--help" || flag == "-h") {
            out.help = true;
        } else if (flag == "--frames") {
            if (!needValue()) return false;
            int64_t n = 0;
            if (!ParseNumber(value, n) || n < 0) {
                error = "--frames: expected a whole number of frames, got '" + value + "'";
                return false;
            }
            out.frames = n;
        } else if (flag == "--seconds") {
            if (!needValue()) return false;
            double s = 0;
            if (!ParseNumber(value, s) || !std::isfinite(s) || s < 0) {
                error = "--seconds: expected a number of seconds, got '" + value + "'";
                return false;
            }
            out.seconds = s;
        } else if (flag == "--seed") {
            if (!needValue()) return false;
            uint64_t s = 0;
            if (!ParseNumber(value, s)) {
                error = "--seed: expected a whole number, got '" + value + "'";
                return false;
            }
            out.seed = s;
        } else if (flag == "--log-level") {
            if (!needValue()) return false;
            if (value != "info" && value != "error") {
                error = "--log-level: expected info or error, got '" + value + "'";
                return false;
            }
            out.logLevel = value;
        } else if (flag == "--device") {
            if (!needValue()) return false;
            out.device = value;
        } else if (flag == "--scene" || flag == "--data-dir" || flag == "--report" || flag == "--assets" ||
                   flag == "--input") {
            if (!needValue()) return false;
            if (value.empty()) {
                error = flag + " needs a value";
                return false;
            }
            (flag == "--scene"      ? out.scene
             : flag == "--data-dir" ? out.dataDir
             : flag == "--report"   ? out.report
             : flag == "--input"    ? out.input
                                    : out.assets) = value;
        } else {
            error = "unknown flag '" + args[i] + "'";
            return false;
        }
    }
    if (out.frames && out.seconds) {
        error = "--frames and --seconds cannot be used together";
        return false;
    }
    return true;
}

}  // namespace Verdalith::App
