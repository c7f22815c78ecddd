#include "app/Flags.h"

#include <charconv>
#include <cmath>

namespace Verdalith::App {

namespace {
template <typename T>
bool ParseNumber(const std::string& s, T& out) {
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}
}  // namespace

const char* Usage() {
    return "usage: verdalith [--headless] [--frames N | --seconds S] [--scene FILE] [--data-dir DIR]\n"
           "                 [--assets DIR] [--seed N] [--log-level info|error] [--report FILE]\n"
           "                 [--input FILE] [--autopilot|--no-autopilot] [--device "
           "api=N,vibrator=0|1,amplitude=0|1,activity=0|1,...]\n"
           "                 [--dev] [--capture FILE.png [--capture-at SECONDS] [--capture-factor 1-8]]\n";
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
        } else if (flag == "--dev") {
            out.dev = true;
        } else if (flag == "--capture-at") {
            if (!needValue()) return false;
            double s = 0;
            if (!ParseNumber(value, s) || !std::isfinite(s) || s < 0 || s > 86400) {
                error = "--capture-at: expected seconds of game time from 0 to 86400, got '" + value + "'";
                return false;
            }
            out.captureAt = s;
        } else if (flag == "--capture-factor") {
            if (!needValue()) return false;
            int n = 0;
            if (!ParseNumber(value, n) || n < 1 || n > 8) {
                error = "--capture-factor: expected a whole number from 1 to 8, got '" + value + "'";
                return false;
            }
            out.captureFactor = n;
        } else if (flag == "--capture") {
            if (!needValue()) return false;
            if (value.empty()) {
                error = "--capture needs a value";
                return false;
            }
            out.capture = value;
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
    if (out.capture.empty() && (out.captureAt > 0 || out.captureFactor != 1)) {
        error = "--capture-at and --capture-factor need --capture FILE.png";
        return false;
    }
    if (!out.capture.empty() && out.seconds && *out.seconds < out.captureAt) {
        error = "--capture-at: the run ends at --seconds " + std::to_string(*out.seconds) +
                ", before the capture";
        return false;
    }
    if (out.frames && out.seconds) {
        error = "--frames and --seconds cannot be used together";
        return false;
    }
    return true;
}

}  // namespace Verdalith::App
