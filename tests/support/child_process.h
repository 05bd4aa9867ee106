#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace talvinor::test {

// What a finished child process left: how it ended and what it wrote.
struct ProcessResult {
    int exitCode = -1; // -1 when it could not start or ended by a signal
    std::string output;
    std::string errors;

    // The standard output split at LF, without a last empty line.
    std::vector<std::string> lines() const;
    // Exit code and standard error, for a failure message.
    std::string describe() const;
};

// Runs the program with the arguments (the first is the program's path) directly, without a
// shell, and waits for it. Each of `environment` ("NAME=value") replaces or adds a variable;
// standard input is empty.
ProcessResult runProgram(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment = {});

// The same as the user uid (group the same number, no supplementary groups), for the tests of
// what another user's files can do to a victim's program; only root can run it. A child that
// cannot become that user ends with exit code 126.
ProcessResult runProgramAs(unsigned uid, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment = {});

// Runs the action in a child process of the user uid (as runProgramAs) and returns its exit
// code; 126 when the child cannot become that user, 127 when it ends by a signal.
int runAs(unsigned uid, int (*action)(void*), void* context);
template <class Action> int runAs(unsigned uid, Action&& action) {
    using Callable = std::remove_reference_t<Action>;
    return runAs(uid, [](void* context) { return (*static_cast<Callable*>(context))(); }, &action);
}

// The program's path as the shell would find it on PATH, or nothing.
std::optional<std::filesystem::path> findProgram(std::string_view name);

} // namespace talvinor::test
