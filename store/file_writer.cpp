#include "store/file_writer.h"

#include "store/file_reader.h"
#include "store/temporary_files.h"
#include "store/utf8_path.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace talvinor::store {

namespace {

// Symbolic links followed before a target counts as a loop, as the system counts them.
constexpr int maxLinkDepth = 40;

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

[[noreturn]] void fail(const std::filesystem::path& target, int error) {
    throw WriteError(target, writeFailureOf(error), systemReason(error));
}

#ifdef _WIN32
// The error number that a Windows error code stands for, so that both systems report the same
// failures in the same words.
int errorNumberOf(DWORD error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:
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

// A file that another program holds open (Excel keeps its workbook locked) is its own reason:
// the user can close it and try again, which no lack of permission would allow.
[[noreturn]] void failWith(const std::filesystem::path& target, DWORD error) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        throw WriteError(target, WriteFailure::InUse, "the file is open in another program");
    fail(target, errorNumberOf(error));
}

// Whether another program holds the file open so that it cannot be replaced: opening it for
// deletion, as the move over it would, meets that program's sharing.
bool heldOpen(const std::filesystem::path& target) {
    HANDLE probe =
        CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}
#else
// A folder held open without reading it: a folder the user may only pass through still counts.
#ifdef O_PATH
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// Where a write lands once the links on the way are followed: the folder, held open, the name
// in it, and the same as a path.
struct Landing {
    Descriptor folder;
    std::string name;
    std::filesystem::path path;
};

// Whose links the writer follows: a link of the user's own or of root says where the user's
// file lives; anyone else's could turn the user's write against the user's own files.
bool mayFollow(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

std::string userName(uid_t uid) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(std::size_t(size > 0 ? size : 4096));
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (std::size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return error == 0 && found && found->pw_name ? std::string(found->pw_name) : std::string();
    }
}

// The text of the link name in folder; throws for target on failure.
std::string linkText(int folder, const std::string& name, std::size_t size,
                     const std::filesystem::path& target) {
    std::string text(std::max<std::size_t>(size, 255) + 1, '\0');
    for (;;) {
        const ssize_t got = ::readlinkat(folder, name.c_str(), text.data(), text.size());
        if (got < 0)
            fail(target, errno);
        if (std::size_t(got) < text.size()) {
            text.resize(std::size_t(got));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// The names of a path to walk, the last one first; "." and empty names change nothing.
void pushNames(const std::filesystem::path& path, std::vector<std::string>& pending) {
    std::vector<std::string> names;
    for (const auto& part : path.relative_path()) {
        const std::string name = part.native();
        if (!name.empty() && name != ".")
            names.push_back(name);
    }
    pending.insert(pending.end(), names.rbegin(), names.rend());
}

Descriptor openRoot(const std::filesystem::path& target) {
    Descriptor root(::open("/", folderFlags));
    if (!root)
        fail(target, errno);
    return root;
}

// Follows the target's path one name at a time, as the system would, from the current folder
// for a relative target and from the root for an absolute one, holding each folder open so
// that no name is looked at twice, and refuses at the first link the writer may not follow.
// A name that does not exist ends the walk only as the last one: the file a write creates.
Landing land(const std::filesystem::path& target) {
    const bool fromRoot = target.has_root_directory();
    Descriptor folder = fromRoot ? openRoot(target) : Descriptor(::open(".", folderFlags));
    if (!folder)
        fail(target, errno);
    std::filesystem::path where = fromRoot ? std::filesystem::path("/") : std::filesystem::path();
    std::vector<std::string> pending;
    pushNames(target, pending);
    int turns = 0;
    for (;;) {
        if (pending.empty())
            fail(target, EISDIR); // the path names a folder: "/", "." or "a/.."
        std::string name = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        if (name == "..") {
            if (last)
                fail(target, EISDIR);
            Descriptor up(::openat(folder.get(), "..", folderFlags));
            if (!up)
                fail(target, errno);
            folder = std::move(up);
            where /= name;
            continue;
        }
        struct stat entry{};
        if (::fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last)
                return {std::move(folder), name, (where / name).lexically_normal()};
            fail(target, errno);
        }
        if (S_ISLNK(entry.st_mode)) {
            if (!mayFollow(entry.st_uid))
                throw WriteError(target,
                                 RefusedLink{(where / name).lexically_normal(),
                                             unsigned(entry.st_uid), userName(entry.st_uid)});
            if (++turns > maxLinkDepth)
                fail(target, ELOOP);
            const std::filesystem::path next =
                linkText(folder.get(), name, std::size_t(entry.st_size), target);
            if (next.has_root_directory()) {
                folder = openRoot(target);
                where = "/";
            }
            pushNames(next, pending);
            if (pending.empty())
                fail(target, EISDIR);
            continue;
        }
        if (last)
            return {std::move(folder), name, (where / name).lexically_normal()};
        if (!S_ISDIR(entry.st_mode))
            fail(target, ENOTDIR);
        Descriptor inner(::openat(folder.get(), name.c_str(), folderFlags));
        if (!inner) {
            // A folder that became a link since it was looked at is looked at again.
            if ((errno == ELOOP || errno == ENOTDIR) && ++turns <= maxLinkDepth) {
                pending.push_back(std::move(name));
                continue;
            }
            fail(target, errno);
        }
        folder = std::move(inner);
        where /= name;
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

namespace {

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on the chain of + at -O3.
std::string foreignLinkReason(const RefusedLink& link) {
    std::string reason = "\"";
    reason.append(utf8FromPath(link.link));
    reason.append("\" is a symbolic link of ");
    if (link.ownerName.empty()) {
        reason.append("another user");
    } else {
        reason.append("the user ");
        reason.append(link.ownerName);
    }
    reason.append(" (uid ");
    reason.append(std::to_string(link.owner));
    reason.append("), not of this user");
    return reason;
}

} // namespace

WriteError::WriteError(const std::filesystem::path& file, RefusedLink link)
    : WriteError(file, WriteFailure::ForeignLink, foreignLinkReason(link)) {
    m_link = std::move(link);
}

bool FileWriter::refuses(WriteStep, const std::filesystem::path&) const {
    return false;
}

FileWriter::Written FileWriter::writeSome(TemporaryFile& file, std::string_view rest) const {
    return file.put(rest);
}

void FileWriter::writeAll(TemporaryFile& file, std::string_view bytes,
                          const std::function<void(int error)>& failHere) const {
    while (!bytes.empty()) {
        const Written turn = writeSome(file, bytes);
        if (turn.error == EINTR)
            continue;
        if (turn.error != 0)
            failHere(turn.error);
        // A turn that takes nothing would turn forever.
        if (turn.bytes == 0 || turn.bytes > bytes.size())
            failHere(EIO);
        bytes.remove_prefix(turn.bytes);
    }
}

bool FileWriter::syncs(const std::filesystem::path&) const {
    return true;
}

void FileWriter::syncFolder([[maybe_unused]] int folder) const {
#ifndef _WIN32
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

ScratchFolderWriter::~ScratchFolderWriter() {
    syncFolders();
}

void ScratchFolderWriter::syncFolder([[maybe_unused]] int folder) const {
#ifndef _WIN32
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat added{};
    if (fd < 0 || ::fstat(fd, &added) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    for (const int kept : m_unsynced) {
        struct stat known{};
        if (::fstat(kept, &known) == 0 && known.st_dev == added.st_dev &&
            known.st_ino == added.st_ino) {
            ::close(fd);
            return;
        }
    }
    m_unsynced.push_back(fd);
#endif
}

void ScratchFolderWriter::syncFolders() const {
#ifndef _WIN32
    for (const int fd : m_unsynced) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
    m_unsynced.clear();
}

bool ScratchFolderWriter::syncs(const std::filesystem::path& target) const {
    // "a/b/", "a/b/." and "a/c/../b" are all the folder "a/b".
    const auto folder = [](std::filesystem::path path) {
        path = path.lexically_normal();
        return path.has_filename() ? path : path.parent_path();
    };
    return folder(target.parent_path()) != folder(m_folder);
}

const FileWriter& systemFileWriter() {
    static const FileWriter writer;
    return writer;
}

void FileWriter::write(const std::filesystem::path& target, std::string_view bytes) const {
    writeFile(target, bytes, nullptr);
}

void FileWriter::write(const std::filesystem::path& target, std::string_view bytes,
                       const std::filesystem::path& timeOf) const {
    writeFile(target, bytes, &timeOf);
}

// The bytes whose way to the disk is started at once: enough that the final flush waits for
// little, few enough that a file written in many pieces asks the system rarely.
constexpr std::uint64_t writebackStep = 1u << 20;

struct StreamedFile::State {
    const FileWriter* writer = nullptr;
    std::filesystem::path target;
    bool open = true;
    bool durable = true;
    std::uint64_t size = 0;   // bytes written
    std::uint64_t sentOn = 0; // bytes whose writeback was started
#ifdef _WIN32
    HANDLE file = INVALID_HANDLE_VALUE;
    std::filesystem::path temporary;
#else
    Landing landing;
    std::string temporary;
    int fd = -1;
#endif
};

StreamedFile::StreamedFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}

StreamedFile::StreamedFile(StreamedFile&& other) noexcept = default;

StreamedFile::~StreamedFile() {
    discard();
}

void StreamedFile::discard() noexcept {
    if (!m_state || !m_state->open)
        return;
    m_state->open = false;
#ifdef _WIN32
    CloseHandle(m_state->file);
    DeleteFileW(m_state->temporary.c_str());
#else
    if (m_state->fd >= 0)
        ::close(m_state->fd);
    m_state->fd = -1;
    ::unlinkat(m_state->landing.folder.get(), m_state->temporary.c_str(), 0);
#endif
}

void StreamedFile::failHere(int error) {
    discard();
    fail(m_state->target, error);
}

StreamedFile::State& StreamedFile::open() const {
    if (!m_state)
        throw std::logic_error("A streamed file was used after it was moved");
    if (!m_state->open)
        throw WriteError(m_state->target, "the file was given up or is written already");
    return *m_state;
}

std::uint64_t StreamedFile::size() const {
    return m_state ? m_state->size : 0;
}

void StreamedFile::write(std::string_view bytes) {
    State& state = open();
    putAt(state.size, bytes);
    startWriteback();
}

void StreamedFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    const State& state = open();
    if (offset > state.size || bytes.size() > state.size - offset)
        throw std::logic_error("A write past the end of the streamed file");
    putAt(offset, bytes);
}

void StreamedFile::putAt(std::uint64_t offset, std::string_view bytes) {
    State& state = open();
#ifdef _WIN32
    struct SystemFile final : FileWriter::TemporaryFile {
        HANDLE handle;
        std::uint64_t at;
        DWORD error = 0; // the system's reason for the last failed call
        SystemFile(HANDLE h, std::uint64_t offset) : handle(h), at(offset) {}
        FileWriter::Written put(std::string_view rest) override {
            const DWORD chunk = DWORD(std::min<std::size_t>(rest.size(), std::size_t(1) << 30));
            OVERLAPPED where{};
            where.Offset = DWORD(at & 0xFFFFFFFFu);
            where.OffsetHigh = DWORD(at >> 32);
            DWORD written = 0;
            if (!WriteFile(handle, rest.data(), chunk, &written, &where)) {
                error = GetLastError();
                return {0, EIO};
            }
            at += written;
            return {std::size_t(written), 0};
        }
    } sink(state.file, offset);
    state.writer->writeAll(sink, bytes, [&](int error) {
        if (sink.error != 0) {
            discard();
            failWith(state.target, sink.error);
        }
        failHere(error);
    });
#else
    struct SystemFile final : FileWriter::TemporaryFile {
        int fd;
        std::uint64_t at;
        SystemFile(int f, std::uint64_t offset) : fd(f), at(offset) {}
        FileWriter::Written put(std::string_view rest) override {
            const ssize_t n = ::pwrite(fd, rest.data(), rest.size(), off_t(at));
            if (n < 0)
                return {0, errno};
            at += std::uint64_t(n);
            return {std::size_t(n), 0};
        }
    } sink(state.fd, offset);
    state.writer->writeAll(sink, bytes, [this](int error) { failHere(error); });
#endif
    state.size = std::max(state.size, offset + bytes.size());
}

void StreamedFile::startWriteback() {
#ifdef __linux__
    State& state = *m_state;
    if (!state.durable || state.size < state.sentOn + writebackStep)
        return;
    // Only a head start: the flush at the commit still waits for every byte and says whether
    // they reached the disk.
    ::sync_file_range(state.fd, off_t(state.sentOn), off_t(state.size - state.sentOn),
                      SYNC_FILE_RANGE_WRITE);
    state.sentOn = state.size;
#endif
}

// Departure: every file is replaced atomically, and a failure leaves the old one whole.
StreamedFile FileWriter::open(const std::filesystem::path& target) const {
    auto state = std::make_unique<StreamedFile::State>();
    state->writer = this;
    state->target = target;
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
    // A file that another program holds open without letting it be replaced (Excel keeps its
    // workbook so) is told before anything is written, in words the user can act on.
    if (existing != INVALID_FILE_ATTRIBUTES && heldOpen(target))
        failWith(target, ERROR_SHARING_VIOLATION);
    const auto folder = target.parent_path();
    std::error_code folderError;
    if (!folder.empty() && std::filesystem::exists(folder, folderError) &&
        !std::filesystem::is_directory(folder, folderError))
        fail(target, ENOTDIR);
    // No Windows folder holds a longer name; the move would report it as a missing path.
    if (target.filename().native().size() > 255)
        fail(target, ENAMETOOLONG);
    if (refuses(WriteStep::CreateTemporary, target))
        fail(target, EACCES);
    state->temporary = folder / temporaryName();
    // Created exclusively: a file of that name, whoever made it, is never written over. A
    // replaced file keeps its hidden, system and archive marks.
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = existing != INVALID_FILE_ATTRIBUTES && (existing & kept)
                                 ? existing & kept
                                 : FILE_ATTRIBUTE_NORMAL;
    // Open without sharing until it has its final name: no clean-up can delete it meanwhile.
    state->file = CreateFileW(state->temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                              CREATE_NEW, attributes, nullptr);
    if (state->file == INVALID_HANDLE_VALUE)
        failWith(target, GetLastError());
    StreamedFile file(std::move(state));
    if (refuses(WriteStep::Write, target)) {
        file.discard();
        failWith(target, ERROR_DISK_FULL);
    }
#else
    // The file the name stands for: replacing a link by a plain file would leave the file it
    // points to behind, never updated again. From here on the write names the file only by
    // its name in the folder held open, so a link put in place of a folder on the way cannot
    // redirect it, and a link put at the name itself is replaced, never followed.
    state->landing = land(target);
    const int folder = state->landing.folder.get();
    const char* name = state->landing.name.c_str();
    struct stat existing{};
    const bool exists = ::fstatat(folder, name, &existing, AT_SYMLINK_NOFOLLOW) == 0;
    // A file the process may not write is not replaced behind the user's back, although the
    // folder would allow the rename.
    if (exists && S_ISREG(existing.st_mode) && ::faccessat(folder, name, W_OK, 0) != 0)
        fail(target, errno);
    if (refuses(WriteStep::CreateTemporary, target))
        fail(target, EACCES);
    // Held from its creation to its rename or removal, so that no clean-up takes it away.
    const int fd = createHeldTemporary(folder, state->temporary);
    if (fd < 0)
        fail(target, errno);
    state->fd = fd;
    StreamedFile file(std::move(state));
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
    if (refuses(WriteStep::Write, target))
        file.failHere(ENOSPC);
#endif
    file.m_state->durable = syncs(target);
    return file;
}

void StreamedFile::commit(const std::filesystem::path* timeOf) {
    State& state = open();
    const std::filesystem::path& target = state.target;
    const FileWriter& writer = *state.writer;
#ifdef _WIN32
    const auto failSystem = [&](DWORD error) {
        discard();
        failWith(target, error);
    };
    // On the disk before the move, so that a crash leaves the old file or the whole new one.
    if (state.durable && writer.refuses(WriteStep::Flush, target))
        failSystem(ERROR_GEN_FAILURE);
    if (state.durable && !FlushFileBuffers(state.file))
        failSystem(GetLastError());
    DWORD moveError = writer.refuses(WriteStep::Rename, target) ? ERROR_ACCESS_DENIED : 0;
    if (!moveError && !renameHeldTemporary(state.file, target))
        moveError = GetLastError();
    // A program that opened the file since the check makes the move fail as a refused right
    // would: the file itself tells which it is.
    if (moveError == ERROR_ACCESS_DENIED && heldOpen(target))
        moveError = ERROR_SHARING_VIOLATION;
    if (moveError)
        failSystem(moveError);
    // The new name on the disk as well, as the move's write-through had it; closing the file
    // under its final name can no longer lose it.
    if (state.durable)
        FlushFileBuffers(state.file);
    CloseHandle(state.file);
    state.open = false;
    if (timeOf) {
        std::error_code ec;
        const auto modified = std::filesystem::last_write_time(*timeOf, ec);
        if (!ec)
            std::filesystem::last_write_time(target, modified, ec);
    }
#else
    const int folder = state.landing.folder.get();
    // Stamped on the temporary, so that the time never goes to whatever the name holds later.
    struct stat source{};
    if (timeOf && ::stat(timeOf->c_str(), &source) == 0) {
        const timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
        ::futimens(state.fd, times);
    }
    if (state.durable && writer.refuses(WriteStep::Flush, target))
        failHere(EIO);
    if (state.durable && ::fsync(state.fd) != 0)
        failHere(errno);
    // The lock belongs to the open file description: a duplicate keeps the file held while
    // the descriptor is closed and its error read, until the rename.
    const int held = ::fcntl(state.fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        failHere(errno);
    const int closed = ::close(std::exchange(state.fd, -1));
    int error = closed != 0 ? errno : 0;
    if (!error && writer.refuses(WriteStep::Rename, target))
        error = EACCES;
    if (!error && ::renameat(folder, state.temporary.c_str(), folder, state.landing.name.c_str()))
        error = errno;
    if (error) {
        ::unlinkat(folder, state.temporary.c_str(), 0);
        ::close(held);
        state.open = false;
        fail(target, error);
    }
    ::close(held);
    state.open = false;
    if (state.durable)
        writer.syncFolder(folder);
#endif
}

void FileWriter::writeFile(const std::filesystem::path& target, std::string_view bytes,
                           const std::filesystem::path* timeOf) const {
    StreamedFile file = open(target);
    file.write(bytes);
    file.commit(timeOf);
}

std::filesystem::path finalTarget(const std::filesystem::path& file) noexcept {
#ifdef _WIN32
    return file;
#else
    try {
        return land(file).path;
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

void FileWriter::copyOrThrow(const std::filesystem::path& source,
                             const std::filesystem::path& destination) const {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec))
        throw std::runtime_error("Cannot read file \"" + utf8FromPath(source) + "\"");
#ifdef _WIN32
    // The C library sets times to the second only; the file system keeps 100 ns.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(source.c_str(), GetFileExInfoStandard, &data))
        throw std::runtime_error("Cannot read file \"" + utf8FromPath(source) + "\"");
    write(destination, readWholeFile(source));
    HANDLE file =
        CreateFileW(destination.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        failWith(destination, GetLastError());
    const bool stamped = SetFileTime(file, nullptr, nullptr, &data.ftLastWriteTime);
    const DWORD error = stamped ? 0 : GetLastError();
    CloseHandle(file);
    if (!stamped)
        failWith(destination, error);
#else
    writeFile(destination, readWholeFile(source), &source);
#endif
}

bool FileWriter::copy(const std::filesystem::path& source,
                      const std::filesystem::path& destination) const noexcept {
    try {
        copyOrThrow(source, destination);
        return true;
    } catch (...) {
        return false;
    }
}

std::size_t windowsPathLength(const std::filesystem::path& path) {
#ifdef _WIN32
    return path.native().size();
#else
    // One unit for each character of the basic plane, two for each beyond it.
    std::size_t units = 0;
    for (const char byte : path.native()) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return units;
#endif
}

std::filesystem::path currentFolder() {
#ifdef _WIN32
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetCurrentDirectoryW(DWORD(folder.size()), folder.data());
        if (length == 0)
            return std::filesystem::current_path();
        if (length < folder.size()) {
            folder.resize(length);
            return folder;
        }
        folder.resize(length);
    }
#else
    return std::filesystem::current_path();
#endif
}

std::size_t longestPathOfWrite(const std::filesystem::path& target) {
    const std::size_t folder = windowsPathLength(target.parent_path());
    return std::max(windowsPathLength(target), folder + 1 + longestTemporaryName);
}

} // namespace talvinor::store
