/*
 * Runs one table of directory entries through Files::ReadText and Files::Present: the regular file
 * gives its text, while the folder, the pipe and the missing name give no text but a reason in the
 * error string.
 */
#include "engine/platform/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using Engine::Files;

namespace {

TEST(Files, ReadsOnlyRegularFilesAndSaysWhyNot) {
    // The process id keeps test processes that run side by side apart. What an earlier process
    // with the same id left is removed first, since mkfifo fails on a path that exists.
    fs::path dir = fs::temp_directory_path() / ("verdalith-files-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.json");
    std::ofstream(dir / "plain.json") << "[1]";
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    struct Case {
        std::string name, expected;  // expected empty: read
    } cases[] = {
        {"plain.json", ""},
        {"folder.json", "is not a regular file"},
        {"pipe.json", "is not a regular file"},  // would wait for a writer for ever
        {"missing.json", "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto text = Files::ReadText((dir / c.name).string(), &error);
        EXPECT_EQ(text.has_value(), c.expected.empty()) << error;
        if (text) {
            EXPECT_EQ(*text, "[1]");
        } else {
            EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        }
        // Present is true for the folder and the pipe as well, so a true answer doesn't promise
        // that ReadText will succeed.
        EXPECT_EQ(Files::Present((dir / c.name).string()), c.name != "missing.json");
    }
    fs::remove_all(dir);
}

}  // namespace
