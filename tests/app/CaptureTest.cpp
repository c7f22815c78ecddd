// --capture as a developer would run it: headless, offscreen, the same seed giving the same bytes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/Image.h"
#include "tests/app/LaunchApp.h"

namespace fs = std::filesystem;

namespace {

using LaunchApp::RunResult;

// Puts the SDL driver setting before the command, so the game can render without a display. Only
// RunResult is imported from LaunchApp, so a plain Launch in this namespace means this one.
LaunchApp::RunResult Launch(const std::string& args) {
    return LaunchApp::Launch(args, "SDL_VIDEODRIVER=offscreen");
}

// A file that cannot be opened gives an empty vector, not an error, so callers must check for
// emptiness before comparing two results.
std::vector<uint8_t> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Holds a scratch folder for the pictures and for one data folder per named run.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("verdalith-capture-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // A fresh data folder each run, so both start from the same saved progress.
    std::string Common(const std::string& run) const {
        // Runs that must not see each other's saves need different names here, as "da" and "db"
        // below.
        return "--headless --log-level error --data-dir '" + (dir / run).string() + "'";
    }
    fs::path dir;
};

TEST_F(CaptureTest, TheSameSeedGivesTheSamePictureOfTheFirstLevel) {
    fs::path a = dir / "a.png", b = dir / "b.png";
    RunResult ra = Launch(Common("da") + " --seed 11 --capture '" + a.string() + "' --capture-at 1.5");
    // A machine without OpenGL skips the test; any other failure goes on to the assertion below.
    // Once the first run has worked, the second has no such excuse.
    if (ra.code == 2 && ra.output.find("no OpenGL") != std::string::npos) GTEST_SKIP() << ra.output;
    ASSERT_EQ(ra.code, 0) << ra.output;
    RunResult rb = Launch(Common("db") + " --seed 11 --capture '" + b.string() + "' --capture-at 1.5");
    ASSERT_EQ(rb.code, 0) << rb.output;
    std::vector<uint8_t> bytesA = Bytes(a), bytesB = Bytes(b);
    // Two missing pictures would both read as empty and compare equal.
    ASSERT_FALSE(bytesA.empty());
    EXPECT_EQ(bytesA, bytesB) << "same seed, same time step: the same picture";

    Engine::Image image;
    int channels = 0;
    ASSERT_TRUE(Engine::Image::DecodePNG(bytesA, image, &channels));
    EXPECT_EQ(channels, 3) << "24-bit RGB";
    EXPECT_EQ(image.width, 540);
    EXPECT_EQ(image.height, 960);
    // The level is on screen by then (the loader's sky blue alone would be one colour).
    int green = 0;
    // Looks at every eighth pixel in both directions, 68 by 120 points for a 540 by 960 picture.
    // The bound below rounds the width down: 67 * 120 / 3 = 2680 of the 8160 points must be green.
    for (int y = 0; y < image.height; y += 8)
        for (int x = 0; x < image.width; x += 8) {
            const uint8_t* p = image.Pixel(x, y);
            // Green has to lead both red and blue by more than 30, so greys and whites do not
            // count. The bytes are promoted to int before the addition, so 250 + 30 does not wrap.
            if (p[1] > p[0] + 30 && p[1] > p[2] + 30) green++;
        }
    EXPECT_GT(green, (image.width / 8) * (image.height / 8) / 3);
}

TEST_F(CaptureTest, BadCaptureFlagsAreRefused) {
    // The factor is tried just outside both ends of its range, 0 and 9. A capture at 5 s in a run
    // of 2 s is refused up front, since the run would end before the picture is due.
    struct Case {
        std::string args, expected;
    } cases[] = {
        {"--capture-factor 0 --capture x.png", "--capture-factor: expected a whole number from 1 to 8"},
        {"--capture-factor 9 --capture x.png", "--capture-factor: expected a whole number from 1 to 8"},
        {"--capture-at -2 --capture x.png", "--capture-at: expected seconds of game time"},
        {"--capture-at soon --capture x.png", "--capture-at: expected seconds of game time"},
        {"--capture-at 3", "need --capture FILE.png"},
        {"--capture x.png --capture-at 5 --seconds 2", "before the capture"},
        {"--capture", "--capture needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        RunResult r = Launch(Common("d") + " " + c.args);
        // Exit code 2 is how the game reports a refused command line. It is also the code of the
        // run skipped for lack of OpenGL, so the message is checked as well.
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(dir / "x.png"));
    }
}

}  // namespace
