#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvinor::store {

// A file that could not be written. The message names the file and the system's reason.
class WriteError : public std::runtime_error {
public:
    WriteError(const std::filesystem::path& file, const std::string& reason);
    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
};

// The steps of one atomic write, in the order they happen.
enum class WriteStep { CreateTemporary, Write, Flush, Rename };

// Test hook: called before each step; returning true makes that step fail as if the
// system had refused it. Empty in the program.
using WriteFaultHook = std::function<bool(WriteStep step, const std::filesystem::path& target)>;
void setWriteFaultHook(WriteFaultHook hook);

// Writes the bytes to a temporary file beside the target, flushes it to disk, renames it
// over the target and syncs the folder. On any failure the temporary file is removed, the
// target stays as it was, and WriteError is thrown.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Reads a whole file; throws std::runtime_error when it cannot be read.
std::string readWholeFile(const std::filesystem::path& file);

// Copies source over destination through the atomic write and gives the copy the source's
// modification time. Creates no folder. Reports nothing: returns false on any failure.
bool copyFile(const std::filesystem::path& source,
              const std::filesystem::path& destination) noexcept;

} // namespace talvinor::store
