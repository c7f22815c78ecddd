#include "engine/platform/Files.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#if !defined(__EMSCRIPTEN__)
#include <sys/random.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Engine {

namespace {
void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}
}  // namespace

bool Files::Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool Files::DirExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// symlink_status does not follow links, so a dangling link counts as present here while Exists,
// which follows it, says no.
bool Files::Present(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

bool Files::CreateDir(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    std::error_code probe;
    // The outcome is judged by whether the folder is there now, not by ec, so an existing folder
    // counts as success. ec only supplies the message.
    if (fs::is_directory(path, probe)) return true;
    SetError(error, "cannot create folder '" + path + "': " + (ec ? ec.message() : "not a folder"));
    return false;
}

std::string Files::SizeText(size_t bytes) {
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (size_t{1} << 10) && bytes % (size_t{1} << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::optional<std::vector<uint8_t>> Files::ReadAll(const std::string& path, size_t cap, std::string* error) {
    // POSIX calls rather than a stream: a stream throws when asked to read a folder, and
    // opening a named pipe for reading would wait for a writer. O_NONBLOCK only matters for
    // such special files, which are refused right after the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetError(error, "cannot open '" + path + "': " + std::strerror(errno));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        SetError(error, "'" + path + "' is not a regular file");
        ::close(fd);
        return std::nullopt;
    }
    const std::string tooBig =
        "'" + path + "' is larger than " + SizeText(cap) + ", more than any such file of the game";
    if (info.st_size < 0 || static_cast<uintmax_t>(info.st_size) > cap) {
        SetError(error, tooBig);
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    size_t done = 0;
    bool failed = false;
    int readErrno = 0;
    try {
        // One byte past the size seen: a file that grew since fstat is read on, one past the
        // cap at most, which is then refused rather than cut short.
        bytes.resize(static_cast<size_t>(info.st_size) + 1);
        while (true) {
            if (done == bytes.size()) {
                if (done > cap) break;
                bytes.resize(std::min(cap + 1, bytes.size() + std::max<size_t>(4096, bytes.size() / 4)));
            }
            ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failed = true;
                readErrno = errno;
                break;
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        failed = true;
        readErrno = ENOMEM;
    }
    ::close(fd);
    if (failed) {
        SetError(error, "cannot read '" + path + "': " + std::strerror(readErrno));
        return std::nullopt;
    }
    if (done > cap) {
        SetError(error, tooBig);
        return std::nullopt;
    }
    bytes.resize(done);
    return bytes;
}

std::optional<std::string> Files::ReadText(const std::string& path, size_t cap, std::string* error) {
    auto bytes = ReadAll(path, cap, error);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

namespace {

// Temporary files of a write to "name" are ".name.tmp-" and 16 hex digits: hidden, and
// told apart from anything a player or another program would call a file.
std::string TempPrefix(const std::string& name) {
    return "." + name + ".tmp-";
}

bool IsTempName(const std::string& entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + 16 || entry.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

constexpr time_t StaleTempSeconds = 60;

uint64_t FreshNumber() {
    // The kernel's random source, never the game's own stream: a save must not shift what a
    // replay draws. getrandom only fails before the pool is ready, on a system just booting.
#if !defined(__EMSCRIPTEN__)
    uint64_t n = 0;
    if (::getrandom(&n, sizeof n, 0) == static_cast<ssize_t>(sizeof n)) return n;
#endif
    // In a browser the device is the page's own crypto source.
    std::random_device device;
    return (uint64_t{device()} << 32) ^ device() ^ static_cast<uint64_t>(::getpid());
}

std::string Hex16(uint64_t n) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n));
    return text;
}

// Removes the temporary files of earlier writes to `name` in `folder` that a killed process
// left behind. A write holds a lock on its temporary file from the moment it creates it, so
// one that nobody holds is stale; the minute of age covers the instant between the create and
// the lock. Only our own naming pattern, and only regular files of our own user: a link or
// anything else of that name is not ours to remove.
void RemoveStaleTemps(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = TempPrefix(name);
    const time_t now = ::time(nullptr);
    while (dirent* entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name, prefix)) continue;
        int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            now - info.st_mtime >= StaleTempSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

struct Split {
    std::string folder, name;
};
Split SplitPath(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

bool Files::Replaceable(const std::string& path, std::string* error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return true;  // nothing there yet, or unreachable: the write says why
    if (S_ISREG(info.st_mode)) return true;
    const char* what = S_ISDIR(info.st_mode)                            ? "a folder"
                       : S_ISLNK(info.st_mode)                          ? "a symbolic link"
                       : S_ISFIFO(info.st_mode)                         ? "a named pipe"
                       : S_ISSOCK(info.st_mode)                         ? "a socket"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                                                                        : "not a regular file";
    SetError(error, "'" + path + "' is " + what + "; only a regular file is replaced by a write");
    return false;
}

bool Files::WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    if (!Replaceable(path, error)) return false;
    const Split where = SplitPath(path);
    if (where.name.empty() || where.name == "." || where.name == "..") {
        SetError(error, "cannot write '" + path + "': not a file name");
        return false;
    }
    // A fresh name, created here and now: O_EXCL fails on anything already at that name (a
    // file, a link planted to make the write land elsewhere), O_NOFOLLOW on a link in any case.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; attempt++) {
        temp =
            (where.folder == "/" ? "/" : where.folder + "/") + TempPrefix(where.name) + Hex16(FreshNumber());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        SetError(error, "cannot write '" + path + "': " + std::strerror(errno));
        return false;
    }
    // Held until the close: tells a later write that this file is not a killed one's leftover.
    ::flock(fd, LOCK_EX);
    auto fail = [&](const std::string& what) {
        SetError(error, what + " '" + path + "': " + std::strerror(errno));
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write");
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail("cannot write");
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail("cannot write");
    // Looked at again just before the rename: something other than a file may have been put
    // there while the bytes were written.
    if (!Replaceable(path, error)) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace");
    // The rename is only lasting once the folder's entry is on storage too. A folder that
    // cannot be synced (some file systems refuse) still holds the new file.
    if (int dirFd = ::open(where.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    RemoveStaleTemps(where.folder, where.name);
#if defined(__EMSCRIPTEN__)
    // In a browser a file is kept only once it reaches the page's storage; the page copies it
    // there on this notice.
    EM_ASM({
        if (Module.onFileSaved) Module.onFileSaved();
    });
#endif
    return true;
}

bool Files::WriteText(const std::string& path, std::string_view text, std::string* error) {
    return WriteAll(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

bool Files::AppendText(const std::string& path, std::string_view text, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) {
        SetError(error, "cannot open '" + path + "' for appending: " + std::strerror(errno));
        return false;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The stream buffers, so a full disk may show only at the flush; testing before it could
    // report success too early. Unlike WriteAll this adds in place, so a failure can leave part of
    // the text behind.
    out.flush();
    if (!out) {
        SetError(error, "cannot append to '" + path + "'");
        return false;
    }
    return true;
}

bool Files::Delete(const std::string& path) {
    std::error_code ec;
    // False covers both a failure and a path where nothing existed. An empty folder is removed as
    // well, a filled one is not.
    return fs::remove(path, ec);
}

bool Files::Move(const std::string& from, const std::string& to, std::string* error) {
    if (!Replaceable(to, error)) return false;
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        SetError(error, "cannot move '" + from + "' to '" + to + "': " + std::strerror(errno));
        return false;
    }
    return true;
}

namespace {
std::string& DataPathOverride() {
    static std::string path;
    return path;
}
}  // namespace

std::string DataFolder::DefaultPath() {
    // A variable that is set but empty counts as unset and falls through to the next choice.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/verdalith";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/verdalith";
    return "./verdalith-data";
}

std::string DataFolder::Path() {
    const std::string& o = DataPathOverride();
    // An empty override means none was set, which is how Reset and SetPath with an empty string
    // return to the default. The default is worked out on each call, so it follows changes to the
    // environment.
    return o.empty() ? DefaultPath() : o;
}

void DataFolder::SetPath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    DataPathOverride() = std::move(path);
}

void DataFolder::Reset() {
    DataPathOverride().clear();
}

}  // namespace Engine
