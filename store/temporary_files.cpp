#include "store/temporary_files.h"

#include "store/file_writer.h"
#include "store/utf8_path.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvinor::store {

namespace {

constexpr std::string_view temporaryPrefix = ".talvinor-";
constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::string_view folderPrefix = "talvinor-";
// The random letters of a private folder's name, as mkdtemp makes them.
constexpr std::size_t folderLetters = 6;
// A name that a clean-up took from under a new file or folder is given up for another; more
// than a few such losses in a row mean something else is at work.
constexpr int attempts = 8;

long currentProcess() {
#ifdef _WIN32
    return long(GetCurrentProcessId());
#else
    return long(::getpid());
#endif
}

std::mt19937_64& randomNumbers() {
    static std::mt19937_64 gen{std::random_device{}()};
    return gen;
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

// Whether a name is one that a private folder gets: "talvinor-" and six letters or digits.
bool isPrivateFolderName(std::string_view name) {
    if (!name.starts_with(folderPrefix) || name.size() != folderPrefix.size() + folderLetters)
        return false;
    for (char c : name.substr(folderPrefix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

[[noreturn]] void fail(const std::filesystem::path& file, int error) {
    throw WriteError(file, writeFailureOf(error), std::generic_category().message(error));
}

#ifndef _WIN32

bool processRuns(long pid) {
    if (pid == currentProcess())
        return true;
    // A process of another user answers EPERM: it runs, and its files are not ours to take.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// A lock request refused because someone else holds the file, as against one the file system
// cannot grant at all.
bool heldByOther(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EACCES;
}

// A lock of the whole file on its open file description, without waiting. Such locks belong to
// the description, not to a process: they hold across PID namespaces, conflict within one
// process too, are not dropped when another descriptor of the file is closed, and NFS and SMB
// carry them to the server, so a copy on another machine sees them.
bool lockWholeFile(int fd, short type) {
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether the name, not followed if it is a link, still stands for the open file.
bool namesSameFile(const std::filesystem::path& name, const struct stat& held) {
    struct stat now{};
    return ::lstat(name.c_str(), &now) == 0 && now.st_dev == held.st_dev &&
           now.st_ino == held.st_ino;
}

bool namesSameFile(const std::filesystem::path& name, int fd) {
    struct stat held{};
    return ::fstat(fd, &held) == 0 && namesSameFile(name, held);
}

// Removes the temporary file if nobody holds it, while holding it, so that a writer that is
// about to take it finds it gone and takes another name.
bool removeIfUnheld(const std::filesystem::path& file, long owner) {
    // Opened as what it is: a link is not followed, a FIFO does not block.
    short type = F_RDLCK;
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        // A file its writer keeps write-only (the mode of its target) is probed for writing.
        type = F_WRLCK;
        fd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0)
        return false;
    struct stat held{};
    bool removable = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode);
    if (removable && !lockWholeFile(fd, type)) {
        // Held: its writer is alive, wherever it runs. Where the file system keeps no locks
        // nothing is proven, and only a writer that no longer runs here lets its file go.
        removable = !heldByOther(errno) && !processRuns(owner);
    }
    const bool removed = removable && namesSameFile(file, held) && ::unlink(file.c_str()) == 0;
    ::close(fd);
    return removed;
}

// Removes what the open folder holds, without following any link: each step acts on the
// folder that was opened, not on whatever its name stands for by then.
// The names in the open folder, read through a descriptor of its own.
std::vector<std::string> namesIn(int folder) {
    std::vector<std::string> names;
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return names;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// Whether the open folder holds nothing but what a run puts in its private folder: the working
// file and temporary files of its saves, each a plain file. A folder of that name that holds
// anything else is not a run's, whoever made it.
bool holdsOnlyWhatARunPuts(int folder) {
    for (const auto& name : namesIn(folder)) {
        struct stat entry{};
        if ((name != "talvinor.ini" && !temporaryOwner(name)) ||
            ::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(entry.st_mode))
            return false;
    }
    return true;
}

void removeContents(int folder, int depth) {
    for (const auto& name : namesIn(folder)) {
        struct stat entry{};
        if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(entry.st_mode)) {
            // A link goes itself; what it names is never touched.
            ::unlinkat(folder, name.c_str(), 0);
            continue;
        }
        // Our folders hold no folders; one that is there is taken only a few levels deep.
        if (depth >= 8)
            continue;
        const int sub =
            ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0)
            continue;
        removeContents(sub, depth + 1);
        ::close(sub);
        ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

#else

std::wstring wide(const std::filesystem::path& path) {
    return path.wstring();
}

#endif

} // namespace

static_assert(longestTemporaryName ==
              temporaryPrefix.size() + 10 + 1 + 16 + temporarySuffix.size());

std::string temporaryName() {
    char random[17];
    std::snprintf(random, sizeof random, "%016llx",
                  static_cast<unsigned long long>(randomNumbers()()));
    std::string name(temporaryPrefix);
    name += std::to_string(currentProcess());
    name += '-';
    name += random;
    name += temporarySuffix;
    return name;
}

#ifndef _WIN32

namespace {

// Departure: a temporary file is locked before it has a name where the file system allows it.
// A file made without a name, locked, and only then given its name: no clean-up can come
// between its creation and its lock. -1 with errno where the file system cannot (no
// O_TMPFILE, no /proc to link through), so that the caller makes the file by name instead.
int createLockedThenNamed(int folder, std::string& name) {
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (!lockWholeFile(fd, F_WRLCK)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        name = temporaryName();
        if (::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

int createHeldTemporary(int folder, std::string& name) {
    if (const int fd = createLockedThenNamed(folder, name); fd >= 0)
        return fd;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        name = temporaryName();
        const int fd = ::openat(folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return -1;
        // A clean-up that holds it now removes it: the name is no longer ours.
        if (!lockWholeFile(fd, F_WRLCK) && heldByOther(errno)) {
            ::close(fd);
            continue;
        }
        // A clean-up that came between the creation and the lock took the file away; the name
        // may even stand for another file by now.
        struct stat held{};
        struct stat named{};
        if (::fstat(fd, &held) == 0 &&
            ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

std::size_t removeLeftoverTemporaries(const std::filesystem::path& folder) noexcept {
    std::size_t removed = 0;
    try {
        std::error_code ec;
        const auto base = folder.empty() ? std::filesystem::path(".") : folder;
        for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end;
             it.increment(ec)) {
            const auto owner = temporaryOwner(utf8FromPath(it->path().filename()));
            if (owner && removeIfUnheld(it->path(), *owner))
                ++removed;
        }
    } catch (...) {
        // Clean-up is best effort: a folder that cannot be listed keeps its files.
    }
    return removed;
}

std::filesystem::path systemTemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path("/tmp");
}

// The folder's lock is flock on the folder itself: a folder cannot be opened for writing, which
// a lock of the other kind would need, and a private folder lives on this machine's temporary
// file system, where flock holds across PID namespaces.
PrivateFolder::PrivateFolder(const std::filesystem::path& parent) {
    const auto pattern = parent / (std::string(folderPrefix) + std::string(folderLetters, 'X'));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::string name = pattern.native();
        if (!::mkdtemp(name.data()))
            fail(pattern, errno);
        const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT)
                continue; // a clean-up took it before it was opened
            fail(name, errno);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd); // a clean-up holds it and removes it
            continue;
        }
        if (!namesSameFile(name, fd)) {
            ::close(fd);
            continue;
        }
        m_path = name;
        m_fd = fd;
        return;
    }
    fail(pattern, EAGAIN);
}

PrivateFolder::~PrivateFolder() {
    removeContents(m_fd, 0);
    ::rmdir(m_path.c_str());
    ::close(m_fd);
}

std::size_t removeLeftoverPrivateFolders(const std::filesystem::path& parent) noexcept {
    std::size_t removed = 0;
    try {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end;
             it.increment(ec)) {
            const auto& folder = it->path();
            if (!isPrivateFolderName(utf8FromPath(folder.filename())))
                continue;
            // Only a real folder of the running user that nobody else may change: what it
            // holds is then what our runs put there.
            struct stat found{};
            if (::lstat(folder.c_str(), &found) != 0 || !S_ISDIR(found.st_mode) ||
                found.st_uid != ::geteuid() || (found.st_mode & (S_IWGRP | S_IWOTH)))
                continue;
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            struct stat opened{};
            if (::fstat(fd, &opened) == 0 && opened.st_dev == found.st_dev &&
                opened.st_ino == found.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                namesSameFile(folder, opened) && holdsOnlyWhatARunPuts(fd)) {
                removeContents(fd, 0);
                if (::rmdir(folder.c_str()) == 0)
                    ++removed;
            }
            ::close(fd);
        }
    } catch (...) {
        // Clean-up is best effort: what cannot be listed stays.
    }
    return removed;
}

#else

bool renameHeldTemporary(void* handle, const std::filesystem::path& target) {
    std::error_code ec;
    const std::wstring name = std::filesystem::absolute(target, ec).wstring();
    if (ec) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const DWORD nameBytes = DWORD(name.size() * sizeof(wchar_t));
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = nameBytes;
    std::memcpy(rename->FileName, name.data(), nameBytes);
    return SetFileInformationByHandle(HANDLE(handle), FileRenameInfo, rename, DWORD(buffer.size()));
}

// A temporary file in use is open without sharing, so its deletion fails while it is
// written; a clean-up relies on that, not on the process id in the name.
std::size_t removeLeftoverTemporaries(const std::filesystem::path& folder) noexcept {
    std::size_t removed = 0;
    try {
        const auto base = folder.empty() ? std::filesystem::path(".") : folder;
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW(wide(base / L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return 0;
        do {
            const std::filesystem::path name(found.cFileName);
            if (!temporaryOwner(utf8FromPath(name)))
                continue;
            // Never a folder, never a link or another reparse point.
            if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            if (DeleteFileW(wide(base / name).c_str()))
                ++removed;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    } catch (...) {
        // Clean-up is best effort: a folder that cannot be listed keeps its files.
    }
    return removed;
}

std::filesystem::path systemTemporaryFolder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH)
        return std::filesystem::temp_directory_path();
    return std::filesystem::path(std::wstring(buffer, length));
}

namespace {

// The folder, open so that nobody can delete it while the handle is held; nothing when it is
// held already or cannot be opened.
HANDLE holdFolder(const std::filesystem::path& folder, DWORD access, DWORD sharing) {
    return CreateFileW(wide(folder).c_str(), access, sharing, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// What the open folder holds, with the attributes of each, read through its handle: a
// listing that opened the folder again would be refused while the handle asks for deletion.
std::vector<std::pair<std::wstring, DWORD>> entriesOf(HANDLE folder) {
    std::vector<std::pair<std::wstring, DWORD>> entries;
    alignas(8) static thread_local char buffer[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
        kind = FileFullDirectoryInfo;
        std::size_t offset = 0;
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer + offset);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                entries.emplace_back(std::move(name), entry->FileAttributes);
            if (entry->NextEntryOffset == 0)
                break;
            offset += entry->NextEntryOffset;
        }
    }
    return entries;
}

// Whether the open folder holds nothing but what a run puts in its private folder: the working
// file and temporary files of its saves, each a plain file. A folder of that name that holds
// anything else is not a run's, whoever made it.
bool holdsOnlyWhatARunPuts(HANDLE folder) {
    for (const auto& [name, attributes] : entriesOf(folder)) {
        const std::string utf8 = utf8FromPath(std::filesystem::path(name));
        if ((utf8 != "talvinor.ini" && !temporaryOwner(utf8)) ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            return false;
    }
    return true;
}

// Removes the files and links that the open folder holds; our folders hold no folders.
void removeContents(const std::filesystem::path& path, HANDLE folder) {
    for (const auto& [name, attributes] : entriesOf(folder)) {
        const auto entry = wide(path / name);
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileW(entry.c_str()); // a link goes itself, not what it names
        else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            RemoveDirectoryW(entry.c_str()); // a junction goes, not its target
    }
}

} // namespace

PrivateFolder::PrivateFolder(const std::filesystem::path& parent) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < attempts * 4; ++attempt) {
        std::string name(folderPrefix);
        for (std::size_t i = 0; i < folderLetters; ++i)
            name += letters[randomNumbers()() % (sizeof letters - 1)];
        const auto folder = parent / name;
        if (!CreateDirectoryW(wide(folder).c_str(), nullptr)) {
            if (GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            fail(folder, GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT);
        }
        // Held without FILE_SHARE_DELETE: a clean-up that asks for deletion is refused.
        HANDLE handle = holdFolder(folder, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (handle == INVALID_HANDLE_VALUE)
            continue; // a clean-up holds it or took it
        m_path = folder;
        m_handle = handle;
        return;
    }
    fail(parent / "talvinor-XXXXXX", EAGAIN);
}

PrivateFolder::~PrivateFolder() {
    removeContents(m_path, HANDLE(m_handle));
    CloseHandle(HANDLE(m_handle));
    RemoveDirectoryW(wide(m_path).c_str());
}

std::size_t removeLeftoverPrivateFolders(const std::filesystem::path& parent) noexcept {
    std::size_t removed = 0;
    try {
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW(wide(parent / L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return 0;
        do {
            const std::filesystem::path name(found.cFileName);
            if (!isPrivateFolderName(utf8FromPath(name)) ||
                !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            const auto folder = parent / name;
            // Asking for deletion fails while the run that made it holds it.
            HANDLE probe = holdFolder(folder, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
            if (probe == INVALID_HANDLE_VALUE)
                continue;
            BY_HANDLE_FILE_INFORMATION info{};
            const bool real = GetFileInformationByHandle(probe, &info) &&
                              (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                              !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                              holdsOnlyWhatARunPuts(probe);
            if (real)
                removeContents(folder, probe);
            CloseHandle(probe);
            if (real && RemoveDirectoryW(wide(folder).c_str()))
                ++removed;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    } catch (...) {
        // Clean-up is best effort: what cannot be listed stays.
    }
    return removed;
}

#endif

} // namespace talvinor::store
