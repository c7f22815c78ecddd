#include "engine/platform/Files.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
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

bool Files::Present(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

bool Files::CreateDir(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    std::error_code probe;
    if (fs::is_directory(path, probe)) return true;
    SetError(error, "cannot create folder '" + path + "': " + (ec ? ec.message() : "not a folder"));
    return false;
}

std::optional<std::vector<uint8_t>> Files::ReadAll(const std::string& path, std::string* error) {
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
    if (info.st_size > static_cast<off_t>(MaxReadBytes)) {
        SetError(error, "'" + path + "' is larger than " + std::to_string(MaxReadBytes >> 20) +
                            " MiB, more than any file of the game");
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    bool failed = false;
    while (true) {
        if (done == bytes.size()) {
            // The file may have grown since fstat; read on, within the cap.
            if (bytes.size() >= MaxReadBytes) break;
            bytes.resize(std::min(MaxReadBytes, bytes.size() + 4096));
        }
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    int readErrno = errno;
    ::close(fd);
    if (failed) {
        SetError(error, "cannot read '" + path + "': " + std::strerror(readErrno));
        return std::nullopt;
    }
    bytes.resize(done);
    return bytes;
}

std::optional<std::string> Files::ReadText(const std::string& path, std::string* error) {
    auto bytes = ReadAll(path, error);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool Files::WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, "cannot write '" + path + "': " + std::strerror(errno));
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetError(error, "cannot write '" + path + "': " + std::strerror(errno));
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        SetError(error, "cannot write '" + path + "': " + std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        SetError(error, "cannot replace '" + path + "': " + std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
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
    out.flush();
    if (!out) {
        SetError(error, "cannot append to '" + path + "'");
        return false;
    }
    return true;
}

bool Files::Delete(const std::string& path) {
    std::error_code ec;
    return fs::remove(path, ec);
}

bool Files::Move(const std::string& from, const std::string& to, std::string* error) {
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
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/verdalith";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/verdalith";
    return "./verdalith-data";
}

std::string DataFolder::Path() {
    const std::string& o = DataPathOverride();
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
