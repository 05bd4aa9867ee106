#include "support/odd_files.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace talvinor::test {

namespace fs = std::filesystem;

namespace {

void makeFifo(const fs::path& at) {
    if (::mkfifo(at.c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo " + at.string() + ": " + std::strerror(errno));
}

// A socket bound to the name; its descriptor is closed at once, the name stays.
void makeSocket(const fs::path& at) {
    // A socket's name is short: bound from its folder, by its file name alone.
    const std::string name = at.filename().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket name too long: " + name);
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const auto previous = fs::current_path();
    fs::current_path(at.parent_path().empty() ? previous : fs::absolute(at).parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const int bound =
        fd < 0 ? -1 : ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    fs::current_path(previous);
    if (bound != 0)
        throw std::runtime_error("bind " + at.string() + ": " + std::strerror(error));
}

// The folder of the tests' own device nodes, made once and kept: test programs and the children
// they fork share it, and a node is harmless. Refused when it is not root's own folder.
fs::path deviceFolder() {
    const fs::path folder = fs::temp_directory_path() / "talvinor-test-devices";
    ::mkdir(folder.c_str(), 0700);
    struct stat made{};
    if (::lstat(folder.c_str(), &made) != 0 || !S_ISDIR(made.st_mode) || made.st_uid != 0 ||
        (made.st_mode & 0077) != 0)
        throw std::runtime_error(folder.string() + " is not root's own folder");
    return folder;
}

// A link to a device. As root the device is a node of the test's own with the numbers of the
// real one: a writer that wrongly followed the link as root would replace that node, never the
// machine's own /dev/zero or /dev/null.
std::function<void(const fs::path&)> linkToDevice(const char* device, unsigned minor) {
    return [device, minor](const fs::path& at) {
        fs::path target = device;
        if (::geteuid() == 0) {
            target = deviceFolder() / fs::path(device).filename();
            struct stat existing{};
            if (::lstat(target.c_str(), &existing) != 0 || !S_ISCHR(existing.st_mode)) {
                fs::remove(target);
                if (::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
                    throw std::runtime_error("mknod " + target.string() + ": " +
                                             std::strerror(errno));
            }
        }
        fs::create_symlink(target, at);
    };
}

} // namespace

std::vector<OddFile> oddFiles() {
    return {
        {"a FIFO", makeFifo, "это не обычный файл, а именованный канал (FIFO)"},
        {"a link to /dev/zero", linkToDevice("/dev/zero", 5), "это не обычный файл, а устройство"},
        {"a link to /dev/null", linkToDevice("/dev/null", 3), "это не обычный файл, а устройство"},
        {"a socket", makeSocket, "это не обычный файл, а сокет"},
        // Regular by its type, but a read waits for the kernel's next message: never opened.
        {"a link to /proc/kmsg", [](const fs::path& at) { fs::create_symlink("/proc/kmsg", at); },
         "это не обычный файл, а файл системы (/proc, /sys)"},
    };
}

HeldFifo::HeldFifo(const fs::path& fifo) : m_fd(::open(fifo.c_str(), O_RDWR | O_CLOEXEC)) {
    if (m_fd < 0)
        throw std::runtime_error("open " + fifo.string() + ": " + std::strerror(errno));
}

HeldFifo::~HeldFifo() {
    ::close(m_fd);
}

} // namespace talvinor::test
