#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::store {

// Why a file could not be written, for a caller that words it for the user.
enum class WriteFailure {
    Permission,     // the process may not write the file or its folder
    NoSpace,        // the disk or the user's quota is full
    ReadOnly,       // the file system is mounted read-only
    FolderInTheWay, // a folder stands where the file should be, or in its path as a file
    NameTooLong,    // the name or the path is longer than the file system takes
    Missing,        // the folder does not exist
    TooLarge,       // the file would be larger than the program reads back
    KeptUnread,     // the file in place is one the program refused to read; a save would lose it
    ForeignLink,    // a symbolic link of another user stands on the way to the file
    InUse,          // another program holds the file open and locked (Windows)
    Other,
};

// The failure that a system error number stands for.
WriteFailure writeFailureOf(int error);

// A symbolic link that the writer refused to follow, and whose it is.
struct RefusedLink {
    std::filesystem::path link; // the link as the write met it on the way to the file
    unsigned owner = 0;         // the link's owner's user id
    std::string ownerName;      // the owner's user name; empty when the system knows none
};

// A file that could not be written. The message names the file and the system's reason.
class WriteError : public std::runtime_error {
public:
    WriteError(const std::filesystem::path& file, WriteFailure failure, const std::string& reason);
    WriteError(const std::filesystem::path& file, const std::string& reason)
        : WriteError(file, WriteFailure::Other, reason) {}
    // A write refused at another user's link (WriteFailure::ForeignLink).
    WriteError(const std::filesystem::path& file, RefusedLink link);
    const std::filesystem::path& file() const { return m_file; }
    WriteFailure failure() const { return m_failure; }
    // The refused link, for WriteFailure::ForeignLink; nothing otherwise.
    const std::optional<RefusedLink>& refusedLink() const { return m_link; }

private:
    std::filesystem::path m_file;
    WriteFailure m_failure;
    std::optional<RefusedLink> m_link;
};

// The steps of one atomic write, in the order they happen.
enum class WriteStep { CreateTemporary, Write, Flush, Rename };

class FileWriter;

// A file written in pieces as its bytes become known, with every guarantee of FileWriter::write:
// the temporary file is made beside the target (after the same checks of links and rights, its
// folder held open) when the file is opened, each piece goes through the writer's writeSome,
// and commit() flushes it, renames it over the target and syncs the folder. A failure at any
// step removes the temporary file and throws WriteError, and so does a file given up uncommitted
// (destroyed, or after a failure): the target stays as it was. Bytes already written go on
// their way to the disk while the rest is written, so that the flush has little left to wait
// for. One thread at a time.
class StreamedFile {
public:
    StreamedFile(StreamedFile&& other) noexcept;
    StreamedFile& operator=(StreamedFile&&) = delete;
    // An uncommitted file is discarded: its temporary file goes, the target stays as it was.
    ~StreamedFile();

    // Appends the bytes at the end.
    void write(std::string_view bytes);
    // Writes the bytes at the offset, over bytes written before (room held for bytes known
    // later); the file does not grow.
    void writeAt(std::uint64_t offset, std::string_view bytes);
    // The bytes written so far.
    std::uint64_t size() const;
    // Puts the file in place of the target, as FileWriter::write ends; with timeOf, the file
    // gets that file's modification time (unless it cannot be read). Nothing is written after.
    void commit(const std::filesystem::path* timeOf = nullptr);

private:
    friend class FileWriter;
    struct State;
    explicit StreamedFile(std::unique_ptr<State> state);
    void putAt(std::uint64_t offset, std::string_view bytes);
    [[noreturn]] void failHere(int error);
    void discard() noexcept;
    State& open() const;
    void startWriteback();

    std::unique_ptr<State> m_state;
};

// The writing seam: every file the program writes goes through one of these. The base class
// writes to the real file system; a test double overrides refuses() to make a chosen step
// fail as if the system had refused it, and writeSome() to make the bytes go in short pieces,
// be interrupted or meet a full disk part-way, so no test needs process-wide state.
class FileWriter {
public:
    virtual ~FileWriter() = default;

    // Writes the bytes to a temporary file beside the target, flushes it to disk, renames it
    // over the target and syncs the folder. On any failure the temporary file is removed, the
    // target stays as it was, and WriteError is thrown.
    //
    // A target that is a symbolic link is written through to the file it finally names; the
    // link stays a link. Only links of the user running the program or of root are followed:
    // every link met on the way (in the target's folders, counted from the current folder for
    // a relative target and from the root for an absolute one, in the folders a followed link
    // names, and each link of the chain at the file) that belongs to anyone else stops the
    // write with WriteFailure::ForeignLink before anything is created. The folder is held open
    // from the check to the rename, so a link put in place meanwhile cannot redirect the write.
    // An existing file that the process may not write is refused, even
    // when its folder would allow the rename; a replaced file keeps its mode, and its owner and
    // group where the process may set them. The temporary name is short whatever the target's
    // name, so every name that fits in the folder can be written.
    void write(const std::filesystem::path& target, std::string_view bytes) const;
    // The same, and the written file gets the modification time of timeOf (unless it cannot
    // be read).
    void write(const std::filesystem::path& target, std::string_view bytes,
               const std::filesystem::path& timeOf) const;

    // The same write, its bytes given in pieces as they come: the temporary file is made now,
    // the target replaced at the file's commit(). Throws WriteError as write() does.
    StreamedFile open(const std::filesystem::path& target) const;

    // Copies source over destination through write() and gives the copy the source's
    // modification time. Creates no folder. Throws WriteError when the destination cannot be
    // written and std::runtime_error when the source cannot be read.
    void copyOrThrow(const std::filesystem::path& source,
                     const std::filesystem::path& destination) const;
    // copyOrThrow that reports nothing: returns false on any failure.
    bool copy(const std::filesystem::path& source,
              const std::filesystem::path& destination) const noexcept;

    // Syncs the folders whose sync this writer put off (each once); nothing for the real one,
    // which syncs a folder as soon as a file is renamed into it.
    virtual void syncFolders() const {}

protected:
    // Asked before each step of a write; true makes that step fail. Never, for the real one.
    virtual bool refuses(WriteStep step, const std::filesystem::path& target) const;
    // Whether the write flushes the file and its folder to disk (the Flush step); always, for
    // the real one.
    virtual bool syncs(const std::filesystem::path& target) const;
    // Syncs the folder (an open descriptor, outside Windows) that a flushed file was just
    // renamed into; at once, for the real one.
    virtual void syncFolder(int folder) const;

    // What one system write of some bytes did.
    struct Written {
        std::size_t bytes = 0; // how many of the offered bytes the file took
        int error = 0;         // an errno value when it took none; EINTR is tried again
    };
    friend class StreamedFile;

    // The temporary file a write is filling.
    class TemporaryFile {
    public:
        // One system write of the bytes; the system may take fewer than offered.
        virtual Written put(std::string_view bytes) = 0;

    protected:
        ~TemporaryFile() = default;
    };
    // One turn of the loop that writes a file's bytes: offers the rest, or a part of it, to
    // the file and says what it took. The loop turns until every byte is written, tries again
    // after EINTR and fails the write, removing the temporary file, on any other error or on a
    // turn that takes nothing. The real one offers everything; a test double may offer less
    // or fail in the file's place (a full disk part-way, an interrupted call).
    virtual Written writeSome(TemporaryFile& file, std::string_view rest) const;

private:
    // Writes every byte through writeSome; failHere removes the temporary file and throws.
    void writeAll(TemporaryFile& file, std::string_view bytes,
                  const std::function<void(int error)>& failHere) const;
    void writeFile(const std::filesystem::path& target, std::string_view bytes,
                   const std::filesystem::path* timeOf) const;
};

// The real file system, except that the files right in one folder, a private one of this
// process that nothing of it outlives, are written without the Flush step and without syncing
// the folder: a crash loses them anyway, so nothing waits for the disk. Still renamed into
// place whole. Every other file is flushed before its rename as ever, but its folder is synced
// by syncFolders() (or at the writer's end), each folder once however many files went into it:
// a run that writes several files waits for the disk once per folder.
class ScratchFolderWriter : public FileWriter {
public:
    explicit ScratchFolderWriter(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    ~ScratchFolderWriter() override;
    ScratchFolderWriter(const ScratchFolderWriter&) = delete;
    ScratchFolderWriter& operator=(const ScratchFolderWriter&) = delete;

    void syncFolders() const override;
    // The folders whose sync is still put off.
    std::size_t unsyncedFolders() const { return m_unsynced.size(); }

protected:
    bool syncs(const std::filesystem::path& target) const override;
    void syncFolder(int folder) const override;

private:
    std::filesystem::path m_folder;
    mutable std::vector<int> m_unsynced; // descriptors of the folders, each folder once
};

// The real file system, for every writer that is given no other.
const FileWriter& systemFileWriter();

// The longest path that a program which is not long-path aware may give Windows' file
// functions: MAX_PATH less the terminating null. Elsewhere the file system's own limits hold.
inline constexpr std::size_t windowsPathLimit = 259;
#ifdef _WIN32
inline constexpr std::size_t pathLimit = windowsPathLimit;
#else
inline constexpr std::size_t pathLimit = SIZE_MAX;
#endif

// A path's length as Windows counts it, in UTF-16 code units.
std::size_t windowsPathLength(const std::filesystem::path& path);

// The current folder as the system holds it. On Windows a runtime may give a shorter spelling of
// a long one; the system's own is what the file functions are measured against.
std::filesystem::path currentFolder();

// The longest path that writing target uses: the target's, or its temporary file's beside it.
std::size_t longestPathOfWrite(const std::filesystem::path& target);

// The file a name finally stands for after the symbolic links on the way, where a write puts
// its temporary file; the name itself when it is no link or its links cannot be followed
// (another user's link is not followed).
std::filesystem::path finalTarget(const std::filesystem::path& file) noexcept;

// Reads a whole regular file (readRegularFile, without waiting on a FIFO or a device); throws
// ReadError, a std::runtime_error, when it cannot be read or is no regular file.
std::string readWholeFile(const std::filesystem::path& file);
// The same for a file of at most maxBytes bytes; nothing, with no more than maxBytes + 1 bytes
// read, for a larger one.
std::optional<std::string> readWholeFile(const std::filesystem::path& file,
                                         std::uintmax_t maxBytes);

} // namespace talvinor::store
