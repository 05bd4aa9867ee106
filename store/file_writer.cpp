#include "store/file_writer.h"

#include "store/utf8_path.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvinor::store {

namespace {

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
    static std::mt19937_64 gen{std::random_device{}()};
    auto name = target.filename();
    name += ".tmp" + std::to_string(gen() % 1000000000u);
    return target.parent_path() / name;
}

#ifndef _WIN32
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

WriteError::WriteError(const std::filesystem::path& file, const std::string& reason)
    : std::runtime_error("Cannot write file \"" + utf8FromPath(file) + "\": " + reason),
      m_file(file) {}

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

void FileWriter::write(const std::filesystem::path& target, std::string_view bytes) const {
    auto injected = [this](WriteStep step, const std::filesystem::path& file) {
        return refuses(step, file);
    };
    const auto temporary = temporaryBeside(target);
#ifdef _WIN32
    // Windows: write the temporary file with the C++ library, then replace atomically.
    auto fail = [&](const std::string& reason) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        throw WriteError(target, reason);
    };
    if (injected(WriteStep::CreateTemporary, target))
        throw WriteError(target, systemReason(EACCES));
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
        throw WriteError(target, systemReason(errno));
    if (injected(WriteStep::Write, target) ||
        !out.write(bytes.data(), std::streamsize(bytes.size())))
        fail(systemReason(EIO));
    if (injected(WriteStep::Flush, target) || !out.flush())
        fail(systemReason(EIO));
    out.close();
    if (injected(WriteStep::Rename, target) ||
        !MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(systemReason(EACCES));
#else
    // A read-only file is not replaced behind the user's back (rename would allow it, and
    // Windows refuses it); an existing file keeps its permissions.
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0)
        throw WriteError(target, systemReason(EACCES));
    if (injected(WriteStep::CreateTemporary, target))
        throw WriteError(target, systemReason(EACCES));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw WriteError(target, systemReason(errno));
    if (exists && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw WriteError(target, systemReason(error));
    };
    if (injected(WriteStep::Write, target))
        fail(ENOSPC);
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += n;
        left -= std::size_t(n);
    }
    if (injected(WriteStep::Flush, target))
        fail(EIO);
    if (::fsync(fd) != 0)
        fail(errno);
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        throw WriteError(target, systemReason(error));
    }
    int renameError = injected(WriteStep::Rename, target) ? EACCES : 0;
    if (!renameError && ::rename(temporary.c_str(), target.c_str()) != 0)
        renameError = errno;
    if (renameError) {
        ::unlink(temporary.c_str());
        throw WriteError(target, systemReason(renameError));
    }
    syncFolder(target);
#endif
}

std::string readWholeFile(const std::filesystem::path& file) {
    // A folder opens as a stream on some systems and reads as nothing; it is no file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw std::runtime_error("Cannot read file \"" + utf8FromPath(file) + "\"");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read file \"" + utf8FromPath(file) + "\"");
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        throw std::runtime_error("Cannot read file \"" + utf8FromPath(file) + "\"");
    return std::move(out).str();
}

bool FileWriter::copy(const std::filesystem::path& source,
                      const std::filesystem::path& destination) const noexcept {
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(source, ec))
            return false;
        const auto modified = std::filesystem::last_write_time(source, ec);
        if (ec)
            return false;
        write(destination, readWholeFile(source));
        std::filesystem::last_write_time(destination, modified, ec);
        return !ec;
    } catch (...) {
        return false;
    }
}

} // namespace talvinor::store
