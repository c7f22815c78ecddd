#include "engine/platform/Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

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

// A folder of its own for each test, gone afterwards.
class FilesWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "verdalith-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every name in the folder, so a test sees any temporary file a write left behind.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
    fs::path dir;
};

TEST_F(FilesWriteTest, ReplacesOnlyARegularFileAndLeavesAnythingElseAsItWas) {
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.json");
    std::ofstream(dir / "elsewhere.txt") << "keep";
    fs::create_symlink(dir / "elsewhere.txt", dir / "link.json");
    fs::create_symlink("/dev/full", dir / "full.json");
    // As root, a device node of our own making: what --record /dev/full used to replace.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mknod((dir / "device.json").c_str(), S_IFCHR | 0600, makedev(1, 7)), 0);
    }
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"pipe.json", "is a named pipe"},    {"folder.json", "is a folder"},
        {"link.json", "is a symbolic link"}, {"full.json", "is a symbolic link"},
        {"device.json", "is a device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir / c.name;
        if (!fs::exists(fs::symlink_status(target))) continue;  // the device, when not root
        const auto before = fs::symlink_status(target).type();
        const auto names = Names();
        std::string error;
        EXPECT_FALSE(Files::Replaceable(target.string()));
        EXPECT_FALSE(Files::WriteText(target.string(), "new", &error));
        EXPECT_NE(error.find("'" + target.string() + "' " + c.expected), std::string::npos) << error;
        EXPECT_EQ(fs::symlink_status(target).type(), before);
        EXPECT_EQ(Names(), names) << "no temporary file is left";
    }
    EXPECT_EQ(Contents(dir / "elsewhere.txt"), "keep");

    // A regular file, or nothing yet, is written.
    EXPECT_TRUE(Files::Replaceable((dir / "new.json").string()));
    ASSERT_TRUE(Files::WriteText((dir / "new.json").string(), "one"));
    ASSERT_TRUE(Files::WriteText((dir / "new.json").string(), "two"));
    EXPECT_EQ(Contents(dir / "new.json"), "two");
}

// Links planted where a write would put its temporary file, pointing at a file elsewhere: the
// old fixed name and the names a guess would try. None is followed, none is removed.
TEST_F(FilesWriteTest, ATemporaryFileNeverFollowsOrReusesWhatIsAlreadyThere) {
    fs::create_directories(dir / "save");
    const fs::path victim = dir / "victim.txt";
    std::ofstream(victim) << "precious";
    const fs::path target = dir / "save" / "progress.dat";
    std::ofstream(target) << "old save";
    const std::string pid = std::to_string(::getpid());
    const std::vector<std::string> planted = {
        "progress.dat.tmp",
        "progress.dat.tmp." + pid,
        ".progress.dat.tmp",
        ".progress.dat.tmp-0000000000000000",
        ".progress.dat.tmp-" + std::string(16, 'f'),
    };
    for (const auto& name : planted) fs::create_symlink(victim, dir / "save" / name);
    fs::create_directories(dir / "save" / "progress.dat.tmp.d");

    for (int i = 0; i < 20; i++) {
        const std::string text = "save " + std::to_string(i);
        std::string error;
        ASSERT_TRUE(Files::WriteText(target.string(), text, &error)) << error;
        ASSERT_EQ(Contents(target), text);
    }
    EXPECT_EQ(Contents(victim), "precious");
    for (const auto& name : planted) EXPECT_TRUE(fs::is_symlink(dir / "save" / name)) << name;
    std::set<std::string> expected(planted.begin(), planted.end());
    expected.insert({"progress.dat", "progress.dat.tmp.d"});
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "save")) names.insert(e.path().filename().string());
    EXPECT_EQ(names, expected) << "the writes leave no temporary file";
}

// A write killed before its rename leaves its temporary file; a later write to the same path
// removes it, and nothing that is not such a leftover: not a write still going on (it holds
// its file locked), not another file's, not a link, not a name of another pattern.
TEST_F(FilesWriteTest, LaterWritesRemoveLeftoversOfKilledWritesToTheSamePathOnly) {
    auto plant = [&](const std::string& name, int secondsAgo) {
        std::ofstream(dir / name) << "torn";
        struct timeval times[2] = {};
        times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - secondsAgo;
        ASSERT_EQ(::utimes((dir / name).c_str(), times), 0);
    };
    const std::string stale = ".r.json.tmp-0123456789abcdef";
    const std::string justMade = ".r.json.tmp-fedcba9876543210";
    const std::string writing = ".r.json.tmp-00000000000000bb";
    const std::string other = ".s.json.tmp-0123456789abcdef";
    const std::string odd = ".r.json.tmp-0123";
    const std::string link = ".r.json.tmp-00000000000000aa";
    plant(stale, 7200);
    plant(justMade, 0);
    plant(writing, 7200);
    plant(other, 7200);
    plant(odd, 7200);
    fs::create_symlink("/nonexistent", dir / link);
    // A write going on elsewhere, stalled: its lock is what tells it apart. (A lock taken
    // through another open of the file holds against this process's own writes too.)
    const int holder = ::open((dir / writing).c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    EXPECT_TRUE(Files::WriteText((dir / "r.json").string(), "{}"));
    ::close(holder);

    const std::set<std::string> expected = {"r.json", justMade, writing, other, odd, link};
    EXPECT_EQ(Names(), expected);
}

TEST_F(FilesWriteTest, ReadsStopAtTheirCapEvenWhenTheFileIsLongerThanItsSize) {
    const fs::path file = dir / "scene.json";
    std::ofstream(file) << std::string(1024, 'x');
    std::string error;
    EXPECT_TRUE(Files::ReadAll(file.string(), 1024, &error)) << error;
    EXPECT_FALSE(Files::ReadAll(file.string(), 1023, &error));
    EXPECT_EQ(error,
              "'" + file.string() + "' is larger than 1023 bytes, more than any such file of the game");

    // A sparse file costs no storage: its size alone is refused, before anything is read.
    const fs::path huge = dir / "huge.json";
    std::ofstream(huge).close();
    fs::resize_file(huge, Files::MaxReadBytes + 1);
    EXPECT_FALSE(Files::ReadText(huge.string(), &error));
    EXPECT_NE(error.find("is larger than 256 MiB"), std::string::npos) << error;

    // The kernel's files say they are empty and hold more: what a file that grows while it is
    // read looks like. The read takes one byte past the cap at most and refuses.
    auto status = Files::ReadText("/proc/self/status", 64, &error);
    EXPECT_FALSE(status);
    EXPECT_NE(error.find("larger than 64 bytes"), std::string::npos) << error;
    status = Files::ReadText("/proc/self/status", Files::DataCap, &error);
    ASSERT_TRUE(status) << error;
    EXPECT_NE(status->find("Pid:"), std::string::npos);
}

}  // namespace
