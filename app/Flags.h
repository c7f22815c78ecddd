// Command-line flags of the verdalith executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Verdalith::App {

struct Flags {
    bool headless = false;
    std::optional<int64_t> frames;
    std::optional<double> seconds;
    std::string scene;
    std::string dataDir;
    std::string assets;
    std::optional<uint64_t> seed;
    std::string logLevel = "info";
    std::string report;
    std::string input;   // an input script, played as a finger, keys and a stick would
    std::string record;  // where a windowed run writes what the player did, as an input script
    std::string device;  // the simulated phone's profile, e.g. "api=26,amplitude=0"
    bool help = false;
    // Plays by itself; on by default in a headless run without a pointer script.
    std::optional<bool> autopilot;
    // Developer tools: the overlay open from the start, and a picture of one frame.
    bool dev = false;
    std::string capture;                    // a PNG file; the run ends once it is written
    double captureAt = 0;                   // seconds of game time
    int captureFactor = 1;                  // times the window's size
    int windowWidth = 0, windowHeight = 0;  // points; 0: the portrait default
};

// False with a one-line error naming the flag and what it expected.
bool ParseFlags(const std::vector<std::string>& args, Flags& out, std::string& error);
// Every flag with its value and one line of help, from the same table the parser reads.
std::string Usage();
std::vector<std::string> FlagNames();

}  // namespace Verdalith::App
