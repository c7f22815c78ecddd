#include "src/save/SaveLoad.h"

#include <gtest/gtest.h>

#include "tests/support/Probe.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "src/save/Nrbf.h"
#include "tests/save/SaveStreams.h"

namespace Zorvane::GameKit {
namespace {

namespace fs = std::filesystem;
using Engine::Log;
using Testing::ProgressStream;
using Testing::SettingsStream;

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<uint8_t> Encoded(const Nrbf::ClassRecord& record) {
    return Nrbf::Write(record);
}

Nrbf::ClassRecord ProgressRecord(std::vector<Nrbf::Member> members) {
    return {std::string(Testing::kProgressClass), std::string(Testing::kLibrary), std::move(members)};
}

Nrbf::ClassRecord SettingsRecord(std::vector<Nrbf::Member> members) {
    return {std::string(Testing::kSettingsClass), std::string(Testing::kLibrary), std::move(members)};
}

// Every test gets a data folder of its own and a SaveLoad as on a fresh launch.
class SaveLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "saveload-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        Engine::DataFolder::SetPath(root + "/data");
        SaveLoad::Reset();
        Log::Clear();
        Log::SetPrinting(false);
    }

    void TearDown() override {
        std::error_code ec;
        // A test may have taken write access away; give it back so the folder can go.
        for (const auto& entry : fs::recursive_directory_iterator(root, ec))
            if (entry.is_directory(ec)) fs::permissions(entry.path(), fs::perms::owner_all, ec);
        fs::permissions(root, fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
        Engine::DataFolder::SetPath(TestSupport::TestDataFolder());
        SaveLoad::Reset();
        Log::Clear();
        Log::SetPrinting(true);
    }

    // Another launch of the game on the same data folder.
    static void Relaunch() {
        SaveLoad::Reset();
        SaveLoad::Init();
    }

    std::string root;
};

TEST_F(SaveLoadTest, PathsFollowTheDataFolderOnEveryUse) {
    EXPECT_EQ(SaveLoad::DirPath(), root + "/data/save");
    EXPECT_EQ(SaveLoad::ProgressPath(), root + "/data/save/progress.dat");
    EXPECT_EQ(SaveLoad::SettingsPath(), root + "/data/save/settings.dat");
    Engine::DataFolder::SetPath(root + "/other/");
    EXPECT_EQ(SaveLoad::ProgressPath(), root + "/other/save/progress.dat");
}

TEST_F(SaveLoadTest, FirstLaunchCreatesTheFolderAndBothFilesWithDefaults) {
    ASSERT_FALSE(fs::exists(root + "/data"));
    SaveLoad::Init();

    EXPECT_TRUE(fs::is_directory(SaveLoad::DirPath()));
    EXPECT_EQ(FileBytes(SaveLoad::ProgressPath()), ProgressStream(1, 0, 0).data);
    EXPECT_EQ(FileBytes(SaveLoad::SettingsPath()), SettingsStream(1, true, true, "en").data);
    EXPECT_EQ(SaveLoad::ProgressData(), ProgressData());
    EXPECT_EQ(SaveLoad::SettingsData(), SettingsData());
    EXPECT_EQ(Log::ErrorCount(), 0);

    const auto progress = SaveLoad::Decode<ProgressData>(FileBytes(SaveLoad::ProgressPath()));
    ASSERT_EQ(progress.status, SaveLoad::DecodeStatus::Ok) << progress.error;
    EXPECT_EQ(progress.record, ProgressData(0, 0));
    const auto settings = SaveLoad::Decode<SettingsData>(FileBytes(SaveLoad::SettingsPath()));
    ASSERT_EQ(settings.status, SaveLoad::DecodeStatus::Ok) << settings.error;
    EXPECT_EQ(settings.record, SettingsData(true, true, "en"));
}

TEST_F(SaveLoadTest, ExistingFilesAreReadAndNotRewritten) {
    WriteFile(SaveLoad::ProgressPath(), ProgressStream(1, 7, 30).data);
    WriteFile(SaveLoad::SettingsPath(), SettingsStream(1, false, true, "de").data);
    const ino_t progressInode = Inode(SaveLoad::ProgressPath());
    const ino_t settingsInode = Inode(SaveLoad::SettingsPath());

    SaveLoad::Init();

    EXPECT_EQ(SaveLoad::ProgressData(), ProgressData(7, 30));
    EXPECT_EQ(SaveLoad::SettingsData(), SettingsData(false, true, "de"));
    // Every write replaces the file by a rename, so an unchanged inode means no write happened.
    EXPECT_EQ(Inode(SaveLoad::ProgressPath()), progressInode);
    EXPECT_EQ(Inode(SaveLoad::SettingsPath()), settingsInode);
    EXPECT_EQ(FileBytes(SaveLoad::ProgressPath()), ProgressStream(1, 7, 30).data);
    EXPECT_EQ(Log::ErrorCount(), 0);
}

// Another writer of the format may order members differently or stamp a newer library version.
TEST_F(SaveLoadTest, MembersAreFoundByNameNotByPosition) {
    using Nrbf::Value;
    Nrbf::ClassRecord progress = ProgressRecord(
        {{"Coins", Value::Int32(30)}, {"Version", Value::Int32(1)}, {"Level", Value::Int32(7)}});
    progress.libraryName = "Verdalith, Version=1.2.0.0, Culture=neutral, PublicKeyToken=null";
    WriteFile(SaveLoad::ProgressPath(), Encoded(progress));
    WriteFile(SaveLoad::SettingsPath(), Encoded(SettingsRecord({{"LangCode", Value::String("pt")},
                                                                {"Vibration", Value::Boolean(false)},
                                                                {"Version", Value::Int32(1)},
                                                                {"Sounds", Value::Boolean(true)}})));
    SaveLoad::Init();

    EXPECT_EQ(SaveLoad::ProgressData(), ProgressData(7, 30));
    EXPECT_EQ(SaveLoad::SettingsData(), SettingsData(true, false, "pt"));
    EXPECT_EQ(Log::ErrorCount(), 0);
}

TEST_F(SaveLoadTest, FileOfAnotherVersionIsReplacedByDefaults) {
    using Nrbf::Value;
    struct Case {
        const char* name;
        bool progressFile;
        std::vector<uint8_t> bytes;
        int32_t version;
    };
    const Case cases[] = {
        {"progress version 2", true, ProgressStream(2, 7, 30).data, 2},
        {"progress version 0", true, ProgressStream(0, 7, 30).data, 0},
        {"progress version -1", true, ProgressStream(-1, 7, 30).data, -1},
        {"settings version 2", false, SettingsStream(2, false, false, "fr").data, 2},
        // A later format may have other members; it is still a version mismatch, not a broken file.
        {"settings of a later format", false,
         Encoded(SettingsRecord({{"Version", Value::Int32(3)}, {"Music", Value::Boolean(false)}})), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(SaveLoad::DirPath());
        SaveLoad::Reset();
        Log::Clear();
        // The other file is valid and must come through untouched.
        const std::string path = c.progressFile ? SaveLoad::ProgressPath() : SaveLoad::SettingsPath();
        WriteFile(path, c.bytes);
        if (c.progressFile)
            WriteFile(SaveLoad::SettingsPath(), SettingsStream(1, false, true, "it").data);
        else
            WriteFile(SaveLoad::ProgressPath(), ProgressStream(1, 4, 5).data);

        SaveLoad::Init();

        EXPECT_FALSE(fs::exists(path + ".bad"));
        EXPECT_EQ(Log::ErrorCount(), 0);
        EXPECT_TRUE(Log::Contains("holds format version " + std::to_string(c.version)));
        if (c.progressFile) {
            EXPECT_EQ(SaveLoad::ProgressData(), ProgressData());
            EXPECT_EQ(FileBytes(path), ProgressStream(1, 0, 0).data);
            EXPECT_EQ(SaveLoad::SettingsData(), SettingsData(false, true, "it"));
        } else {
            EXPECT_EQ(SaveLoad::SettingsData(), SettingsData());
            EXPECT_EQ(FileBytes(path), SettingsStream(1, true, true, "en").data);
            EXPECT_EQ(SaveLoad::ProgressData(), ProgressData(4, 5));
        }
    }
}

TEST_F(SaveLoadTest, UndecodableFileIsMovedAsideLoggedAndReplaced) {
    using Nrbf::Value;
    std::mt19937 rng(5);
    std::vector<uint8_t> noise(64);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> truncated = ProgressStream(1, 7, 30).data;
    truncated.resize(truncated.size() - 5);

    struct Case {
        const char* name;
        bool progressFile;
        std::vector<uint8_t> bytes;
        const char* reason;  // part of the logged error
    };
    const Case cases[] = {
        {"empty file", true, {}, "truncated"},
        {"truncated", true, truncated, "truncated"},
        {"random bytes", true, noise, "Nrbf:"},
        {"text file", true, {'l', 'e', 'v', 'e', 'l', '=', '7'}, "record type 108"},
        {"settings record in the progress file", true, SettingsStream(1, true, true, "en").data,
         "Zorvane.GameKit.Settings+SettingsData"},
        {"progress without Coins", true,
         Encoded(ProgressRecord({{"Version", Value::Int32(1)}, {"Level", Value::Int32(7)}})),
         "3 (Version, Level"},
        {"progress with an extra member", true,
         Encoded(ProgressRecord({{"Version", Value::Int32(1)},
                                 {"Level", Value::Int32(7)},
                                 {"Coins", Value::Int32(30)},
                                 {"Gems", Value::Int32(2)}})),
         "has 4 members"},
        {"progress with a renamed member", true,
         Encoded(ProgressRecord(
             {{"Version", Value::Int32(1)}, {"level", Value::Int32(7)}, {"Coins", Value::Int32(30)}})),
         "'Level' is missing"},
        {"Level stored as a Boolean", true,
         Encoded(ProgressRecord(
             {{"Version", Value::Int32(1)}, {"Level", Value::Boolean(true)}, {"Coins", Value::Int32(30)}})),
         "'Level' is not an Int32"},
        {"Version stored as a text", true,
         Encoded(ProgressRecord(
             {{"Version", Value::String("1")}, {"Level", Value::Int32(7)}, {"Coins", Value::Int32(30)}})),
         "'Version' is not an Int32"},
        {"progress record in the settings file", false, ProgressStream(1, 7, 30).data,
         "Zorvane.GameKit.GameController+ProgressData"},
        {"larger than any save", true, std::vector<uint8_t>(Engine::Files::SaveCap + 1), "larger than 4 MiB"},
        {"settings with a fifth member of another name", false,
         Encoded(SettingsRecord({{"Version", Value::Int32(1)},
                                 {"Sounds", Value::Boolean(true)},
                                 {"Vibration", Value::Boolean(true)},
                                 {"LangCode", Value::String("en")},
                                 {"Gems", Value::String("3")}})),
         "'SeenHints' is missing"},
        {"SeenHints stored as a number", false,
         Encoded(SettingsRecord({{"Version", Value::Int32(1)},
                                 {"Sounds", Value::Boolean(true)},
                                 {"Vibration", Value::Boolean(true)},
                                 {"LangCode", Value::String("en")},
                                 {"SeenHints", Value::Int32(3)}})),
         "'SeenHints' is not a String"},
        {"settings with six members", false,
         Encoded(SettingsRecord({{"Version", Value::Int32(1)},
                                 {"Sounds", Value::Boolean(true)},
                                 {"Vibration", Value::Boolean(true)},
                                 {"LangCode", Value::String("en")},
                                 {"SeenHints", Value::String("hint_a")},
                                 {"Gems", Value::Int32(3)}})),
         "has 6 members, expected 4 to 5"},
        {"LangCode stored as a number", false,
         Encoded(SettingsRecord({{"Version", Value::Int32(1)},
                                 {"Sounds", Value::Boolean(true)},
                                 {"Vibration", Value::Boolean(true)},
                                 {"LangCode", Value::Int32(7)}})),
         "'LangCode' is not a String"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(SaveLoad::DirPath());
        SaveLoad::Reset();
        Log::Clear();
        const std::string path = c.progressFile ? SaveLoad::ProgressPath() : SaveLoad::SettingsPath();
        WriteFile(path, c.bytes);
        // A broken first file must not stop the second from being read.
        if (c.progressFile)
            WriteFile(SaveLoad::SettingsPath(), SettingsStream(1, false, false, "ko").data);
        else
            WriteFile(SaveLoad::ProgressPath(), ProgressStream(1, 4, 5).data);

        EXPECT_NO_THROW(SaveLoad::Init());

        EXPECT_EQ(FileBytes(path + ".bad"), c.bytes);
        ASSERT_EQ(Log::ErrorCount(), 1);
        EXPECT_TRUE(Log::Contains("'" + path + ".bad'"));
        EXPECT_TRUE(Log::Contains(c.reason)) << Log::Entries().back().message;
        if (c.progressFile) {
            EXPECT_EQ(FileBytes(path), ProgressStream(1, 0, 0).data);
            EXPECT_EQ(SaveLoad::ProgressData(), ProgressData());
            EXPECT_EQ(SaveLoad::SettingsData(), SettingsData(false, false, "ko"));
        } else {
            EXPECT_EQ(FileBytes(path), SettingsStream(1, true, true, "en").data);
            EXPECT_EQ(SaveLoad::SettingsData(), SettingsData());
            EXPECT_EQ(SaveLoad::ProgressData(), ProgressData(4, 5));
        }
    }
}

// The hints came after the first settings files: those stay readable, and a player who has seen
// none still writes the very same bytes, so an older build reads them too.
TEST_F(SaveLoadTest, SeenHintsAreAFifthSettingsMemberWrittenOnlyOnceThereAreAny) {
    WriteFile(SaveLoad::ProgressPath(), ProgressStream(1, 4, 5).data);
    WriteFile(SaveLoad::SettingsPath(), SettingsStream(1, false, true, "de").data);
    SaveLoad::Init();
    EXPECT_EQ(SaveLoad::SettingsData(), SettingsData(false, true, "de"));
    EXPECT_EQ(SaveLoad::SettingsData().SeenHints, "");
    EXPECT_EQ(SaveLoad::Encode(SettingsData(false, true, "de")), SettingsStream(1, false, true, "de").data);

    const SettingsData withHints(false, true, "de", "hint_sprinkler,hint_boxes");
    const std::vector<uint8_t> bytes =
        Testing::SettingsStreamWithHints(1, false, true, "de", withHints.SeenHints).data;
    EXPECT_EQ(SaveLoad::Encode(withHints), bytes);
    ASSERT_TRUE(SaveLoad::SaveSettings(withHints));
    SaveLoad::Reset();
    SaveLoad::Init();
    EXPECT_EQ(SaveLoad::SettingsData(), withHints);
    EXPECT_EQ(FileBytes(SaveLoad::SettingsPath()), bytes) << "read as it is, not rewritten";
}

TEST_F(SaveLoadTest, NewerBadFileReplacesAnOlderOne) {
    const std::string path = SaveLoad::ProgressPath();
    WriteFile(path + ".bad", {'o', 'l', 'd'});
    WriteFile(path, {'n', 'e', 'w'});
    SaveLoad::Init();
    EXPECT_EQ(FileBytes(path + ".bad"), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(FileBytes(path), ProgressStream(1, 0, 0).data);
}

// If the broken file cannot be put aside, writing the defaults over it would lose it after all.
TEST_F(SaveLoadTest, BadFileThatCannotBeMovedAsideIsLeftInPlace) {
    const std::string path = SaveLoad::ProgressPath();
    const std::vector<uint8_t> broken = {0, 1, 2, 3};
    WriteFile(path, broken);
    fs::create_directories(path + ".bad/keep");  // a folder in the way makes the rename fail

    EXPECT_NO_THROW(SaveLoad::Init());

    EXPECT_EQ(FileBytes(path), broken);
    EXPECT_EQ(SaveLoad::ProgressData(), ProgressData());
    EXPECT_TRUE(Log::Contains("left in place"));
    EXPECT_EQ(FileBytes(SaveLoad::SettingsPath()), SettingsStream(1, true, true, "en").data);
}

TEST_F(SaveLoadTest, LoadLeavesTheRecordAloneUnlessItFillsIt) {
    ProgressData record(11, 12);
    EXPECT_FALSE(SaveLoad::Load(record, SaveLoad::ProgressPath()));  // no file
    EXPECT_EQ(record, ProgressData(11, 12));

    WriteFile(SaveLoad::ProgressPath(), ProgressStream(1, 7, 0).data);
    std::vector<uint8_t> broken = ProgressStream(1, 7, 0).data;
    broken.back() = 0;
    WriteFile(SaveLoad::ProgressPath() + "x", broken);
    EXPECT_FALSE(SaveLoad::Load(record, SaveLoad::ProgressPath() + "x"));
    EXPECT_EQ(record, ProgressData(11, 12));

    EXPECT_TRUE(SaveLoad::Load(record, SaveLoad::ProgressPath()));
    EXPECT_EQ(record, ProgressData(7, 0));
    // Loading into a caller's record leaves the held one as it was.
    EXPECT_EQ(SaveLoad::ProgressData(), ProgressData());
}

TEST_F(SaveLoadTest, DeletingOnlyTheSettingsFileResetsOnlyTheSettings) {
    WriteFile(SaveLoad::ProgressPath(), ProgressStream(1, 7, 30).data);
    WriteFile(SaveLoad::SettingsPath(), SettingsStream(1, false, false, "fr").data);
    SaveLoad::Init();
    ASSERT_EQ(SaveLoad::SettingsData(), SettingsData(false, false, "fr"));

    fs::remove(SaveLoad::SettingsPath());
    Relaunch();

    EXPECT_EQ(SaveLoad::ProgressData(), ProgressData(7, 30));
    EXPECT_EQ(SaveLoad::SettingsData(), SettingsData());
    EXPECT_EQ(FileBytes(SaveLoad::SettingsPath()), SettingsStream(1, true, true, "en").data);
}

TEST_F(SaveLoadTest, SavesRewriteTheFilesButNotTheHeldRecords) {
    SaveLoad::Init();
    EXPECT_TRUE(SaveLoad::SaveProgress(ProgressData(8, 30)));
    EXPECT_TRUE(SaveLoad::SaveSettings(SettingsData(false, true, "ja")));

    EXPECT_EQ(FileBytes(SaveLoad::ProgressPath()), ProgressStream(1, 8, 30).data);
    EXPECT_EQ(FileBytes(SaveLoad::SettingsPath()), SettingsStream(1, false, true, "ja").data);
    EXPECT_EQ(SaveLoad::ProgressData(), ProgressData());
    EXPECT_EQ(SaveLoad::SettingsData(), SettingsData());
    EXPECT_FALSE(fs::exists(SaveLoad::ProgressPath() + ".tmp"));

    Relaunch();
    EXPECT_EQ(SaveLoad::ProgressData(), ProgressData(8, 30));
    EXPECT_EQ(SaveLoad::SettingsData(), SettingsData(false, true, "ja"));
}

TEST_F(SaveLoadTest, LangCodeWithoutValueIsSavedAsNullAndReadBack) {
    SaveLoad::Init();
    ASSERT_TRUE(SaveLoad::SaveSettings(SettingsData(true, false, std::nullopt)));
    EXPECT_EQ(FileBytes(SaveLoad::SettingsPath()), SettingsStream(1, true, false, std::nullopt).data);

    Relaunch();
    EXPECT_EQ(SaveLoad::SettingsData().LangCode, std::nullopt);
    EXPECT_FALSE(SaveLoad::SettingsData().Vibration);
    EXPECT_EQ(Log::ErrorCount(), 0);
}

// A record carrying another version would be written, then thrown away on the next launch.
TEST_F(SaveLoadTest, SaveStampsThisBuildsVersion) {
    SaveLoad::Init();
    ProgressData data(3, 4);
    data.Version = 2;
    ASSERT_TRUE(SaveLoad::SaveProgress(data));
    EXPECT_EQ(FileBytes(SaveLoad::ProgressPath()), ProgressStream(1, 3, 4).data);
    Relaunch();
    EXPECT_EQ(SaveLoad::ProgressData(), ProgressData(3, 4));
}

TEST_F(SaveLoadTest, UnencodableSettingsAreRefusedAndTheFileKept) {
    SaveLoad::Init();
    ASSERT_TRUE(SaveLoad::SaveSettings(SettingsData(true, true, "es")));
    bool saved = true;
    EXPECT_NO_THROW(saved = SaveLoad::SaveSettings(SettingsData(false, false, "\xFF")));
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileBytes(SaveLoad::SettingsPath()), SettingsStream(1, true, true, "es").data);
    EXPECT_TRUE(Log::Contains("'" + SaveLoad::SettingsPath() + "' was not written"));
}

TEST_F(SaveLoadTest, StartupGoesOnWhenTheFolderCannotBeCreated) {
    WriteFile(root + "/data", {'x'});  // a file where the data folder should be
    EXPECT_NO_THROW(SaveLoad::Init());
    EXPECT_TRUE(Log::Contains("Save folder '" + SaveLoad::DirPath() + "' cannot be created"));
    EXPECT_TRUE(Log::Contains("'" + SaveLoad::ProgressPath() + "' was not written"));
    EXPECT_TRUE(Log::Contains("'" + SaveLoad::SettingsPath() + "' was not written"));
    EXPECT_EQ(SaveLoad::ProgressData(), ProgressData());
    EXPECT_FALSE(SaveLoad::SaveProgress(ProgressData(1, 1)));
}

// Ways a write can fail on a player's device, each set up on a save folder that holds Level 7 / Coins 30.
enum class WriteFault { FolderNotWritable, StorageFull };

class SaveLoadWriteFaultTest : public SaveLoadTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(SaveLoadWriteFaultTest, FailedWriteKeepsThePreviousFileAndIsLogged) {
    const std::string path = SaveLoad::ProgressPath();
    WriteFile(path, ProgressStream(1, 7, 30).data);
    SaveLoad::Init();
    ASSERT_EQ(SaveLoad::ProgressData(), ProgressData(7, 30));

    switch (GetParam()) {
        case WriteFault::FolderNotWritable:
            if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
            ASSERT_EQ(::chmod(SaveLoad::DirPath().c_str(), 0500), 0);
            break;
        case WriteFault::StorageFull:
            break;
    }

    bool saved = true;
    if (GetParam() == WriteFault::StorageFull) {
        // A file may not grow past a few bytes: the write stops midway, as on a full storage.
        struct rlimit before {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        struct rlimit tiny = before;
        tiny.rlim_cur = 8;
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        EXPECT_NO_THROW(saved = SaveLoad::SaveProgress(ProgressData(9, 99)));
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
    } else {
        EXPECT_NO_THROW(saved = SaveLoad::SaveProgress(ProgressData(9, 99)));
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileBytes(path), ProgressStream(1, 7, 30).data);
    EXPECT_EQ(SaveLoad::ProgressData(), ProgressData(7, 30));
    EXPECT_EQ(Log::ErrorCount(), 1);
    EXPECT_TRUE(Log::Contains("'" + path + "' was not written"));
    EXPECT_TRUE(Log::Contains("the previous file is kept"));
    for (const auto& e : fs::directory_iterator(SaveLoad::DirPath()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Whatever sits where the save's temporary file once went (a link to a file elsewhere, a folder
// that blocked every save), the save lands and nothing else is touched. A save file that is not
// a file is refused and kept.
TEST_F(SaveLoadTest, SavesFollowNoLinkAndReplaceOnlyTheirFile) {
    const std::string path = SaveLoad::ProgressPath();
    WriteFile(path, ProgressStream(1, 7, 30).data);
    SaveLoad::Init();
    const std::string victim = root + "/elsewhere.dat";
    WriteFile(victim, {'k', 'e', 'e', 'p'});
    fs::create_symlink(victim, path + ".tmp");
    fs::create_directories(SaveLoad::SettingsPath() + ".tmp/x");

    EXPECT_TRUE(SaveLoad::SaveProgress(ProgressData(9, 99)));
    EXPECT_TRUE(SaveLoad::SaveSettings(SettingsData(false, true, "ja")));
    EXPECT_EQ(FileBytes(path), ProgressStream(1, 9, 99).data);
    EXPECT_EQ(FileBytes(SaveLoad::SettingsPath()), SettingsStream(1, false, true, "ja").data);
    EXPECT_EQ(FileBytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(fs::is_symlink(path + ".tmp"));
    EXPECT_EQ(Log::ErrorCount(), 0);

    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(SaveLoad::SaveProgress(ProgressData(10, 1)));
    EXPECT_TRUE(fs::is_fifo(path));
    EXPECT_TRUE(Log::Contains("'" + path + "' is a named pipe"));
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveLoadWriteFaultTest,
                         ::testing::Values(WriteFault::FolderNotWritable, WriteFault::StorageFull),
                         [](const ::testing::TestParamInfo<WriteFault>& info) {
                             switch (info.param) {
                                 case WriteFault::FolderNotWritable:
                                     return "FolderNotWritable";
                                 case WriteFault::StorageFull:
                                     return "StorageFull";
                             }
                             return "Unknown";
                         });

TEST(SaveRecords, CloneCopiesValuesOnlyFromTheSameRecordType) {
    SettingsData settings(false, false, "sv");
    settings.Version = 5;
    ProgressData progress(7, 30);
    progress.Clone(settings);
    EXPECT_EQ(progress.Version, 5);
    EXPECT_EQ(progress.Level, 7);
    EXPECT_EQ(progress.Coins, 30);

    SettingsData target;
    target.Clone(progress);
    EXPECT_EQ(target, [] {
        SettingsData expected;
        expected.Version = 5;
        return expected;
    }());
    target.Clone(settings);
    EXPECT_EQ(target, settings);
}

// The first launch picks the language from the system's locale, and only the first: an English
// or unknown locale writes exactly the file every earlier version wrote.
TEST_F(SaveLoadTest, AFreshInstallStartsInTheSystemLanguageWhenTheGameHasIt) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* code;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "en"},       {nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, "C.UTF-8", "en"},     {nullptr, nullptr, "en_GB.UTF-8", "en"},
        {nullptr, nullptr, "xx_YY.UTF-8", "en"}, {nullptr, nullptr, "ru_RU.UTF-8", "ru"},
        {nullptr, "ja_JP.UTF-8", "de_DE", "ja"}, {"pt_BR.UTF-8", "ja_JP", "de_DE", "pt"},
        {"", "", "zh_TW.UTF-8", "zh_Hant"},      {nullptr, nullptr, "zh_CN.GB2312", "zh_Hans"},
        {nullptr, nullptr, "ar_EG.UTF-8", "ar"},
    };
    auto set = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(root + "/data", ec);
        set("LC_ALL", c.lcAll);
        set("LC_MESSAGES", c.lcMessages);
        set("LANG", c.lang);
        Relaunch();
        SCOPED_TRACE(std::string("LANG=") + (c.lang ? c.lang : "(unset)"));
        EXPECT_EQ(SaveLoad::SettingsData().LangCode, std::optional<std::string>(c.code));
        EXPECT_EQ(FileBytes(SaveLoad::SettingsPath()), SettingsStream(1, true, true, c.code).data);
        // Another launch in another locale keeps what the first one wrote.
        ::setenv("LC_ALL", "ko_KR.UTF-8", 1);
        Relaunch();
        EXPECT_EQ(SaveLoad::SettingsData().LangCode, std::optional<std::string>(c.code));
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "C.UTF-8", 1);
}

}  // namespace
}  // namespace Zorvane::GameKit
