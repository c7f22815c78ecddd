// Runs the game's own binary as a player or CI would, for the tests of its command line.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace LaunchApp {

struct RunResult {
    int code = -1;       // the exit code, or -1 when the process did not exit by itself
    std::string output;  // stdout and stderr together
};

// `env` goes before the command as shell assignments, e.g. "SDL_VIDEODRIVER=offscreen".
inline RunResult Launch(const std::string& args, const std::string& env = "") {
    std::string cmd = env + " '" + std::string(VERDALITH_APP_PATH) + "' " + args + " 2>&1";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.output += buf;
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace LaunchApp
