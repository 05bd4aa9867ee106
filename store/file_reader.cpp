#include "store/file_reader.h"

#include "store/utf8_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#endif

namespace talvinor::store {

namespace {

std::string reasonOf(NotRegular kind) {
    switch (kind) {
    case NotRegular::Missing:
        return "it does not exist";
    case NotRegular::Folder:
        return "it is a folder";
    case NotRegular::Fifo:
        return "it is a named pipe (FIFO), not a regular file";
    case NotRegular::Device:
        return "it is a device, not a regular file";
    case NotRegular::Socket:
        return "it is a socket, not a regular file";
    case NotRegular::System:
        return "it is a file of the system (/proc, /sys), not a regular file";
    case NotRegular::Other:
        break;
    }
    return "it is not a regular file";
}

[[noreturn]] void refuse(const std::filesystem::path& file, NotRegular kind) {
    throw ReadError(file, kind, reasonOf(kind));
}

[[noreturn]] void failRead(const std::filesystem::path& file, const std::string& reason) {
    throw ReadError(file, std::nullopt, reason);
}

// The string grows towards the bound in steps, so that a size on disk that is stale (another
// program writes the file) neither cuts the read nor lets it run past the bound.
std::size_t nextCapacity(std::size_t current, std::uintmax_t maxBytes) {
    const std::uintmax_t cap = std::min<std::uintmax_t>(
        maxBytes, std::uintmax_t(std::numeric_limits<std::size_t>::max() / 2));
    return std::size_t(std::min<std::uintmax_t>(cap + 1, std::uintmax_t(current) * 2 + 4096));
}

#ifndef _WIN32
NotRegular kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return NotRegular::Folder;
    if (S_ISFIFO(mode))
        return NotRegular::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return NotRegular::Device;
    if (S_ISSOCK(mode))
        return NotRegular::Socket;
    return NotRegular::Other;
}

// Whether the file system is one of the kernel's own, whose files say they are regular but may
// wait for data for good (/proc/kmsg) or never end.
#ifdef __linux__
bool isSystemFileSystem(const struct statfs& system) {
    switch (system.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
        return true;
    default:
        return false;
    }
}

bool onSystemFileSystem(const std::filesystem::path& file) {
    struct statfs system{};
    return ::statfs(file.c_str(), &system) == 0 && isSystemFileSystem(system);
}

bool onSystemFileSystem(int fd) {
    struct statfs system{};
    return ::fstatfs(fd, &system) == 0 && isSystemFileSystem(system);
}
#else
bool onSystemFileSystem(const std::filesystem::path&) {
    return false;
}

bool onSystemFileSystem(int) {
    return false;
}
#endif

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};
#endif

} // namespace

ReadError::ReadError(const std::filesystem::path& file, std::optional<NotRegular> notRegular,
                     const std::string& reason)
    : std::runtime_error("Cannot read file \"" + utf8FromPath(file) + "\": " + reason),
      m_file(file), m_notRegular(notRegular) {}

#ifdef _WIN32

std::optional<NotRegular> notRegularFile(const std::filesystem::path& file) noexcept {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (status.type() == std::filesystem::file_type::not_found)
        return NotRegular::Missing;
    if (ec)
        return std::nullopt;
    if (std::filesystem::is_regular_file(status))
        return std::nullopt;
    if (std::filesystem::is_directory(status))
        return NotRegular::Folder;
    return NotRegular::Other;
}

// Windows opens no FIFO by a file name and refuses device names by name before a read, so the
// check of the name is all there is to it.
std::optional<std::string> readRegularFile(const std::filesystem::path& file,
                                           std::uintmax_t maxBytes) {
    if (const auto kind = notRegularFile(file))
        refuse(file, *kind);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        failRead(file, "it cannot be opened");
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > maxBytes)
        return std::nullopt;
    std::string bytes;
    bytes.resize(std::size_t(std::min<std::uintmax_t>(ec ? 0 : size, maxBytes)) + 1);
    std::size_t filled = 0;
    for (;;) {
        in.read(bytes.data() + filled, std::streamsize(bytes.size() - filled));
        filled += std::size_t(in.gcount());
        if (in.bad())
            failRead(file, "a read failed");
        if (in.eof())
            break;
        if (filled > maxBytes)
            return std::nullopt;
        bytes.resize(nextCapacity(bytes.size(), maxBytes));
    }
    if (filled > maxBytes)
        return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

#else

std::optional<NotRegular> notRegularFile(const std::filesystem::path& file) noexcept {
    struct stat status{};
    if (::stat(file.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::optional(NotRegular::Missing)
                                                   : std::nullopt;
    if (!S_ISREG(status.st_mode))
        return kindOf(status.st_mode);
    if (onSystemFileSystem(file))
        return NotRegular::System;
    return std::nullopt;
}

std::optional<std::string> readRegularFile(const std::filesystem::path& file,
                                           std::uintmax_t maxBytes) {
    // A FIFO opened to read waits for a writer, and a device may never end: what is no regular
    // file is refused before it is opened.
    if (const auto kind = notRegularFile(file))
        refuse(file, *kind);
    // Not waiting on the open either: the name may stand for something else by now.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            refuse(file, NotRegular::Missing);
        failRead(file, std::strerror(error));
    }
    const Descriptor open{fd};
    struct stat status{};
    if (::fstat(fd, &status) != 0)
        failRead(file, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        refuse(file, kindOf(status.st_mode));
    if (onSystemFileSystem(fd))
        refuse(file, NotRegular::System);
    // A regular file: reads block as usual again (a file on a network share may be slow).
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (std::uintmax_t(status.st_size) > maxBytes)
        return std::nullopt;

    std::string bytes;
    bytes.resize(std::size_t(status.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes)
                return std::nullopt;
            bytes.resize(nextCapacity(bytes.size(), maxBytes));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failRead(file, std::strerror(errno));
        }
        if (n == 0)
            break;
        filled += std::size_t(n);
        if (filled > maxBytes)
            return std::nullopt;
    }
    bytes.resize(filled);
    return bytes;
}

#endif

} // namespace talvinor::store
