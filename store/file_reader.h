#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace talvinor::store {

// What stands at a name that the program was to read as a file, when it is no regular file.
enum class NotRegular {
    Missing, // nothing, or a link that leads nowhere
    Folder,
    Fifo,   // a named pipe: opening it to read waits for a writer
    Device, // a character or block device (/dev/zero never ends)
    Socket,
    System, // a file of the kernel's own (/proc, /sys): regular by its type, but /proc/kmsg waits
    Other,
};

// What stands at the name (its links followed), or nothing for a regular file. Never opens it.
// A name whose status the system will not tell (a folder on the way that may not be searched)
// counts as regular here: the read then fails with the system's reason.
std::optional<NotRegular> notRegularFile(const std::filesystem::path& file) noexcept;

// A file that could not be read. The message names the file and the reason.
class ReadError : public std::runtime_error {
public:
    ReadError(const std::filesystem::path& file, std::optional<NotRegular> notRegular,
              const std::string& reason);
    const std::filesystem::path& file() const { return m_file; }
    // What stood at the name instead of a regular file; nothing when a regular file could not be
    // read (permission, a read error).
    std::optional<NotRegular> notRegular() const { return m_notRegular; }

private:
    std::filesystem::path m_file;
    std::optional<NotRegular> m_notRegular;
};

// Reads a whole regular file of at most maxBytes bytes; nothing, with no more than maxBytes + 1
// bytes read, for a larger one. Nothing but a regular file is read, and nothing blocks on being
// opened: the name is checked before it is opened and the open file again, so a FIFO, a device,
// a socket or a folder that takes the name in between is refused as well; so is a file of the
// kernel's own file systems (/proc, /sys), which may wait for data for good. Throws ReadError.
std::optional<std::string> readRegularFile(const std::filesystem::path& file,
                                           std::uintmax_t maxBytes);

} // namespace talvinor::store
