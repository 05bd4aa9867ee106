#include "support/child_process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace talvinor::test {

namespace {

// Closes what it holds when it goes, so that no early return leaks a descriptor.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;

    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read.reset(fds[0]);
        write.reset(fds[1]);
        return true;
    }
};

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> merged;
    auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view current = *entry;
        bool replaced = false;
        for (const auto& o : overrides)
            replaced = replaced || nameOf(o) == nameOf(current);
        if (!replaced)
            merged.emplace_back(current);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads both pipes until the child closes them; reading one only could stall a child that
// fills the other.
void drain(int outputFd, int errorFd, ProcessResult& result) {
    pollfd fds[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    std::string* targets[2] = {&result.output, &result.errors};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                targets[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

std::vector<std::string> ProcessResult::lines() const {
    std::vector<std::string> split;
    std::size_t start = 0;
    while (start < output.size()) {
        const auto end = output.find('\n', start);
        split.push_back(output.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return split;
}

std::string ProcessResult::describe() const {
    return "exit code " + std::to_string(exitCode) + "\n--- standard error:\n" + errors +
           "\n--- standard output:\n" + output;
}

namespace {

// Gives up root for the user uid: supplementary groups first, then the group, then the user.
bool becomeUser(unsigned uid) {
    const gid_t group = gid_t(uid);
    return ::setgroups(0, nullptr) == 0 && ::setgid(group) == 0 && ::setuid(uid_t(uid)) == 0;
}

ProcessResult runProgramImpl(const std::optional<unsigned>& user,
                             const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment);

} // namespace

ProcessResult runProgram(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
    return runProgramImpl(std::nullopt, arguments, environment);
}

ProcessResult runProgramAs(unsigned uid, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
    return runProgramImpl(uid, arguments, environment);
}

int runAs(unsigned uid, int (*action)(void*), void* context) {
    const pid_t child = ::fork();
    if (child < 0)
        return 127;
    if (child == 0) {
        if (!becomeUser(uid))
            ::_exit(126);
        ::_exit(action(context));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 127;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}

namespace {

ProcessResult runProgramImpl(const std::optional<unsigned>& user,
                             const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment) {
    ProcessResult result;
    if (arguments.empty()) {
        result.errors = "no program to run";
        return result;
    }
    Pipe output, errors;
    if (!output.open() || !errors.open()) {
        result.errors = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors.write.get(), STDERR_FILENO);

    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = mergedEnvironment(environment);
    const auto argv = pointersTo(argumentTexts);
    const auto envp = pointersTo(environmentTexts);
    pid_t child = 0;
    int spawned = 0;
    if (!user) {
        spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    } else {
        // posix_spawn cannot change the user: a fork that only redirects, drops and executes.
        child = ::fork();
        if (child < 0) {
            spawned = errno;
        } else if (child == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 ||
                ::dup2(output.write.get(), STDOUT_FILENO) < 0 ||
                ::dup2(errors.write.get(), STDERR_FILENO) < 0)
                ::_exit(127);
            if (!becomeUser(*user))
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.errors = arguments[0] + ": " + std::strerror(spawned);
        return result;
    }
    // Only the child holds the write ends now, so its exit ends the reads.
    output.write.reset();
    errors.write.reset();
    drain(output.read.get(), errors.read.get(), result);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return result;
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

std::optional<std::filesystem::path> findProgram(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    std::string_view folders = path;
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        const std::filesystem::path candidate =
            std::filesystem::path(folder.empty() ? "." : folder) / name;
        std::error_code ec;
        if (::access(candidate.c_str(), X_OK) == 0 &&
            std::filesystem::is_regular_file(candidate, ec))
            return candidate;
        if (colon == std::string_view::npos)
            break;
        folders.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

} // namespace talvinor::test
