#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace talvinor::store {

// Temporary files and folders that the program makes and that a killed run leaves behind.
//
// Whether one is still in use is proven by the one who uses it, never guessed from the process
// table: a copy of the program on another machine (a network folder), in another container or
// PID namespace has process ids that mean nothing here. A writer holds its temporary file
// locked (on POSIX an exclusive lock of its open file description, F_OFD_SETLK; on Windows the
// file is open without sharing) from its creation until its rename or removal; a run without a
// window holds its private folder locked from its creation until it is removed. A clean-up
// removes only what it can lock itself without waiting, and never through a link.

// The name of a write's temporary file beside its target: ".talvinor-<process id>-<random>.tmp".
// It does not grow with the target's, so it fits wherever the target fits, and it says which
// program and which process made it.
std::string temporaryName();
// The longest such name: a process id has at most ten digits, the random part always sixteen.
inline constexpr std::size_t longestTemporaryName = 10 + 10 + 1 + 16 + 4;

#ifdef _WIN32
// Gives the temporary file open in the handle the target's name, over the target if there is
// one, through that handle: it stays open without sharing, and so safe from any clean-up,
// until it has its final name. False with the system's error where it cannot; the handle
// needs DELETE access.
bool renameHeldTemporary(void* handle, const std::filesystem::path& target);
#else
// Creates a new temporary file in the open folder, open for writing, and holds it: nobody
// else's clean-up removes it until the descriptor and every duplicate of it are closed. Puts
// its name in name. Returns the descriptor, or -1 with errno set. A file that a clean-up
// removed in the moment between its creation and the lock is given up for a new name.
int createHeldTemporary(int folder, std::string& name);
#endif

// Removes, in the given folder, the temporary files of writes that nobody holds any more (a
// killed writer's), and never any other file: no link, no folder, nothing of another name.
// Where the file system keeps no locks, only files whose process no longer runs go. Returns
// how many it removed.
std::size_t removeLeftoverTemporaries(const std::filesystem::path& folder) noexcept;

// The system's folder for temporary files: $TMPDIR (or /tmp), the user's temporary folder on
// Windows.
std::filesystem::path systemTemporaryFolder();

// A folder of one run's own, "talvinor-XXXXXX" in parent, readable and writable by the user
// alone, held for the object's life and removed with all it holds when the object goes.
class PrivateFolder {
public:
    // Throws WriteError when no folder can be made there.
    explicit PrivateFolder(const std::filesystem::path& parent = systemTemporaryFolder());
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
#ifdef _WIN32
    void* m_handle = nullptr; // the folder, open without letting anyone delete it
#else
    int m_fd = -1; // the folder, locked
#endif
};

// Removes, in parent, the private folders of runs that nobody holds any more (a killed run's)
// with what they hold: only real folders of the running user that nobody else may write and
// that hold nothing but the working file and temporary files of saves, and never anything
// through a link. Returns how many folders it removed.
std::size_t removeLeftoverPrivateFolders(const std::filesystem::path& parent) noexcept;

} // namespace talvinor::store
