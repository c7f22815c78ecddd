/*
 * Checks that neighbouring info lines which differ only in their digits print as the first line
 * and a count, while the entries in memory stay complete. Printed sends lines through the
 * process-wide log and returns what reached standard output, so it has to clear what earlier tests
 * left there.
 */
#include "engine/core/Log.h"

#include <gtest/gtest.h>

using Engine::Log;

namespace {

// What the log prints for a sequence of info lines (errors go to the other stream).
std::string Printed(const std::vector<std::string>& lines) {
    Log::Clear();
    Log::SetPrinting(true);
    Log::FlushRepeats();  // a run left by an earlier test
    testing::internal::CaptureStdout();
    for (const auto& l : lines) Log::Info(l);
    // A run at the end has no different line after it to bring out its count, so it is flushed
    // while the capture is still on.
    Log::FlushRepeats();
    return testing::internal::GetCapturedStdout();
}

TEST(Log, ARunOfLinesOfOneShapePrintsItsFirstLineAndACount) {
    std::vector<std::string> skipping;
    // 3 to 18000 makes 17998 lines: one is printed and 17997 are counted.
    for (int i = 3; i < 18001; i++)
        skipping.push_back("Skipping frame " + std::to_string(i) + ", didn't get enough frame timings.");
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string printed;
    } cases[] = {
        {"different lines", {"a", "b", "a"}, "[info] a\n[info] b\n[info] a\n"},
        {"digits aside",
         {"frame 1 of 9", "frame 22 of 9", "frame 333 of 10", "done"},
         "[info] frame 1 of 9\n[info] (repeated 2 times)\n[info] done\n"},
        {"a long run", skipping,
         "[info] Skipping frame 3, didn't get enough frame timings.\n[info] (repeated 17997 times)\n"},
        {"other words are another shape", {"frame 1", "frames 2"}, "[info] frame 1\n[info] frames 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Printed(c.lines), c.printed);
        EXPECT_EQ(Log::Entries().size(), c.lines.size()) << "memory keeps every line";
    }
    Log::Clear();
}

}  // namespace
