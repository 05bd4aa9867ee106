#include "store/file_writer.h"

#include "store/file_reader.h"
#include "store/utf8_path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvinor::store {

namespace {

constexpr std::string_view temporaryPrefix = ".talvinor-";
constexpr std::string_view temporarySuffix = ".tmp";
// Symbolic links followed before a target counts as a loop, as the system counts them.
constexpr int maxLinkDepth = 40;

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

[[noreturn]] void fail(const std::filesystem::path& target, int error) {
    throw WriteError(target, writeFailureOf(error), systemReason(error));
}

long currentProcess() {
#ifdef _WIN32
    return long(GetCurrentProcessId());
#else
    return long(::getpid());
#endif
}

// The temporary file beside the target. Its name does not grow with the target's, so it fits
// wherever the target fits, and it says which program and which process made it.
std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
    static std::mt19937_64 gen{std::random_device{}()};
    char random[17];
    std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(gen()));
    std::string name(temporaryPrefix);
    name += std::to_string(currentProcess());
    name += '-';
    name += random;
    name += temporarySuffix;
    return target.parent_path() / name;
}

// The process id in one of our temporary names; nothing for any other name.
std::optional<long> temporaryOwner(std::string_view name) {
    if (!name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix))
        return std::nullopt;
    name.remove_prefix(temporaryPrefix.size());
    name.remove_suffix(temporarySuffix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != 16)
        return std::nullopt;
    long pid = 0;
    const auto digits = name.substr(0, dash);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0)
        return std::nullopt;
    for (char c : name.substr(dash + 1))
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return pid;
}

bool processRuns(long pid) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    // A process of another user answers EPERM: it runs, and its files are not ours to take.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

#ifdef _WIN32
// The error number that a Windows error code stands for, so that both systems report the same
// failures in the same words.
int errorNumberOf(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_INVALID_NAME:
        return EINVAL;
    default:
        return EIO;
    }
}
#else
// The file a target finally names when it is a chain of symbolic links; the target itself
// otherwise. A dangling link names the file it would create.
std::filesystem::path followLinks(const std::filesystem::path& target) {
    std::filesystem::path current = target;
    for (int depth = 0;; ++depth) {
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(current, ec);
        if (ec || !std::filesystem::is_symlink(status))
            return current;
        if (depth == maxLinkDepth)
            fail(target, ELOOP);
        auto next = std::filesystem::read_symlink(current, ec);
        if (ec)
            fail(target, ec.value());
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
}

void syncFolder(const std::filesystem::path& target) {
    auto folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

} // namespace

WriteFailure writeFailureOf(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return WriteFailure::Permission;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return WriteFailure::NoSpace;
    case EROFS:
        return WriteFailure::ReadOnly;
    case EISDIR:
    case ENOTDIR:
    case ENOTEMPTY:
    case EEXIST:
        return WriteFailure::FolderInTheWay;
    case ENAMETOOLONG:
        return WriteFailure::NameTooLong;
    case ENOENT:
        return WriteFailure::Missing;
    default:
        return WriteFailure::Other;
    }
}

WriteError::WriteError(const std::filesystem::path& file, WriteFailure failure,
                       const std::string& reason)
    : std::runtime_error("Cannot write file \"" + utf8FromPath(file) + "\": " + reason),
      m_file(file), m_failure(failure) {}

bool FileWriter::refuses(WriteStep, const std::filesystem::path&) const {
    return false;
}

const FileWriter& systemFileWriter() {
    static const FileWriter writer;
    return writer;
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         const FileWriter& writer) {
    writer.write(target, bytes);
}

bool copyFile(const std::filesystem::path& source, const std::filesystem::path& destination,
              const FileWriter& writer) noexcept {
    return writer.copy(source, destination);
}

// Departure: every file is replaced atomically, and a failure leaves the old one whole.
void FileWriter::write(const std::filesystem::path& target, std::string_view bytes) const {
    auto injected = [this](WriteStep step, const std::filesystem::path& file) {
        return refuses(step, file);
    };
#ifdef _WIN32
    // A folder in the target's place, or a file the user marked read-only, is not replaced,
    // although the folder would allow the move.
    const DWORD existing = GetFileAttributesW(target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if (existing & FILE_ATTRIBUTE_DIRECTORY)
            fail(target, EISDIR);
        if (existing & FILE_ATTRIBUTE_READONLY)
            fail(target, EACCES);
    }
    const auto folder = target.parent_path();
    std::error_code folderError;
    if (!folder.empty() && std::filesystem::exists(folder, folderError) &&
        !std::filesystem::is_directory(folder, folderError))
        fail(target, ENOTDIR);
    // No Windows folder holds a longer name; the move would report it as a missing path.
    if (target.filename().native().size() > 255)
        fail(target, ENAMETOOLONG);
    if (injected(WriteStep::CreateTemporary, target))
        fail(target, EACCES);
    const auto temporary = temporaryBeside(target);
    // Created exclusively: a file of that name, whoever made it, is never written over. A
    // replaced file keeps its hidden, system and archive marks.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = existing != INVALID_FILE_ATTRIBUTES && (existing & kept)
                                 ? existing & kept
                                 : FILE_ATTRIBUTE_NORMAL;
    HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        fail(target, errorNumberOf(GetLastError()));
    auto failHere = [&](int error) {
        CloseHandle(file);
        DeleteFileW(temporary.c_str());
        fail(target, error);
    };
    if (injected(WriteStep::Write, target))
        failHere(ENOSPC);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = DWORD(std::min<std::size_t>(left, std::size_t(1) << 30));
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0)
            failHere(errorNumberOf(GetLastError()));
        data += written;
        left -= written;
    }
    // On the disk before the move, so that a crash leaves the old file or the whole new one.
    if (injected(WriteStep::Flush, target))
        failHere(EIO);
    if (!FlushFileBuffers(file))
        failHere(errorNumberOf(GetLastError()));
    if (!CloseHandle(file)) {
        const int error = errorNumberOf(GetLastError());
        DeleteFileW(temporary.c_str());
        fail(target, error);
    }
    int moveError = injected(WriteStep::Rename, target) ? EACCES : 0;
    if (!moveError && !MoveFileExW(temporary.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        moveError = errorNumberOf(GetLastError());
    if (moveError) {
        DeleteFileW(temporary.c_str());
        fail(target, moveError);
    }
#else
    // The file the name stands for: replacing a link by a plain file would leave the file it
    // points to behind, never updated again.
    const auto file = followLinks(target);
    const auto temporary = temporaryBeside(file);
    struct stat existing {};
    const bool exists = ::stat(file.c_str(), &existing) == 0;
    // A file the process may not write is not replaced behind the user's back, although the
    // folder would allow the rename.
    if (exists && S_ISREG(existing.st_mode) && ::access(file.c_str(), W_OK) != 0)
        fail(target, errno);
    if (injected(WriteStep::CreateTemporary, target))
        fail(target, EACCES);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        fail(target, errno);
    if (exists && S_ISREG(existing.st_mode)) {
        ::fchmod(fd, existing.st_mode & 07777);
        // Owner and group where the process may set them; the group alone where only that.
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 &&
            ::fchown(fd, uid_t(-1), existing.st_gid) != 0) {
            // Neither: the file becomes the writer's, as any new file would.
        }
        // A change of owner may clear the set-id bits; the mode is the old one again.
        ::fchmod(fd, existing.st_mode & 07777);
    }
    auto failHere = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(target, error);
    };
    if (injected(WriteStep::Write, target))
        failHere(ENOSPC);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failHere(errno);
        }
        data += n;
        left -= std::size_t(n);
    }
    if (injected(WriteStep::Flush, target))
        failHere(EIO);
    if (::fsync(fd) != 0)
        failHere(errno);
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        fail(target, error);
    }
    int renameError = injected(WriteStep::Rename, target) ? EACCES : 0;
    if (!renameError && ::rename(temporary.c_str(), file.c_str()) != 0)
        renameError = errno;
    if (renameError) {
        ::unlink(temporary.c_str());
        fail(target, renameError);
    }
    syncFolder(file);
#endif
}

std::size_t removeLeftoverTemporaries(const std::filesystem::path& folder) noexcept {
    std::size_t removed = 0;
    try {
        std::error_code ec;
        const auto base = folder.empty() ? std::filesystem::path(".") : folder;
        for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end;
             it.increment(ec)) {
            const auto owner = temporaryOwner(utf8FromPath(it->path().filename()));
            if (!owner || *owner == currentProcess() || processRuns(*owner))
                continue;
            std::error_code typeError;
            if (!it->is_regular_file(typeError) || typeError)
                continue;
            if (std::filesystem::remove(it->path(), typeError))
                ++removed;
        }
    } catch (...) {
        // Clean-up is best effort: a folder that cannot be listed keeps its files.
    }
    return removed;
}

std::filesystem::path finalTarget(const std::filesystem::path& file) noexcept {
#ifdef _WIN32
    return file;
#else
    try {
        return followLinks(file);
    } catch (...) {
        return file;
    }
#endif
}

std::string readWholeFile(const std::filesystem::path& file) {
    return *readRegularFile(file, std::numeric_limits<std::uintmax_t>::max());
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file,
                                         std::uintmax_t maxBytes) {
    return readRegularFile(file, maxBytes);
}

bool FileWriter::copy(const std::filesystem::path& source,
                      const std::filesystem::path& destination) const noexcept {
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(source, ec))
            return false;
#ifdef _WIN32
        // The C library sets times to the second only; the file system keeps 100 ns.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &data))
            return false;
        write(destination, readWholeFile(source));
        HANDLE file = CreateFileW(destination.c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        const bool stamped = SetFileTime(file, nullptr, nullptr, &data.ftLastWriteTime);
        CloseHandle(file);
        return stamped;
#else
        const auto modified = std::filesystem::last_write_time(source, ec);
        if (ec)
            return false;
        write(destination, readWholeFile(source));
        std::filesystem::last_write_time(destination, modified, ec);
        return !ec;
#endif
    } catch (...) {
        return false;
    }
}

} // namespace talvinor::store
