// The writing seam in a folder of its own: a target of any legal or illegal name length, behind
// symbolic links (chains, absolute and relative, dangling, into a subfolder, looping), over a
// file of any mode or a folder, among leftover temporary files of live and dead processes and
// names that merely look like them.
//
// Properties: write() either succeeds or throws WriteError, nothing else. On success the file
// the target finally names holds exactly the bytes, an existing one keeps its mode, every link
// stays the link it was, and nothing else in the folders changed or was added (no temporary
// file is left). On failure nothing at all changed, and a folder in the way, a name too long
// and a link loop always fail, with the reason code that says so where there is one. copy()
// never throws and, when it says it copied, the destination holds the source's bytes. The
// clean-up of leftovers removes exactly the temporaries of processes that no longer run. The
// memory one write takes stays in proportion to its bytes. Run as root, some writes run as the
// user nobody: they are refused exactly when nobody may not write the existing file (or, for a
// new one, its folder), with the reason code Permission.
#include "fuzz_support.h"
#include "store/file_writer.h"
#include "store/temporary_files.h"

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace talvinor;
using fuzz::check;
namespace fs = std::filesystem;

// One entry of a folder as the checks compare it.
struct Node {
    char type = 'f';     // f file, l link, d folder, o other
    std::string content; // a file's bytes, a link's text
    unsigned mode = 0;
    bool operator==(const Node&) const = default;
};
using Tree = std::map<std::string, Node>; // relative path -> node

void snapshot(const fs::path& root, const fs::path& folder, Tree& tree) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const fs::path path = entry.path();
        const std::string name = path.lexically_relative(root).string();
        struct stat st{};
        check(::lstat(path.c_str(), &st) == 0, "lstat of an entry", name);
        Node node;
        node.mode = unsigned(st.st_mode & 07777);
        if (S_ISLNK(st.st_mode)) {
            node.type = 'l';
            node.content = fs::read_symlink(path).string();
            node.mode = 0;
        } else if (S_ISDIR(st.st_mode)) {
            node.type = 'd';
            snapshot(root, path, tree);
        } else if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            node.content.assign(std::istreambuf_iterator<char>(in), {});
        } else {
            node.type = 'o';
        }
        tree[name] = node;
    }
}

Tree snapshot(const fs::path& root) {
    Tree tree;
    snapshot(root, root, tree);
    return tree;
}

void writeFile(const fs::path& file, std::string_view bytes, unsigned mode) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    ::chmod(file.c_str(), mode);
}

// Where the links from the target finally lead, inside the root, or nothing for a loop or a
// path that leaves the root.
struct Resolved {
    std::string name; // relative to the root
    bool loop = false;
};

Resolved resolve(const Tree& tree, const fs::path& root, std::string name) {
    for (int hops = 0; hops < 40; ++hops) {
        const auto it = tree.find(name);
        if (it == tree.end() || it->second.type != 'l')
            return {name};
        fs::path next = it->second.content;
        if (next.is_relative())
            next = (root / name).parent_path() / next;
        name = next.lexically_normal().lexically_relative(root).string();
    }
    return {name, true};
}

std::string describe(const Tree& tree) {
    std::string text;
    for (const auto& [name, node] : tree)
        text += name + ":" + node.type + std::to_string(node.mode) + "[" +
                node.content.substr(0, 20) + "] ";
    return text;
}

// Writes as the user nobody in a child process: the error the write ended with, or nothing.
std::optional<store::WriteError> writeAsNobody(const fs::path& target, const std::string& bytes) {
    const pid_t child = ::fork();
    check(child >= 0, "fork");
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        try {
            store::systemFileWriter().write(target, bytes);
            ::_exit(0);
        } catch (const store::WriteError& e) {
            ::_exit(10 + int(e.failure()));
        } catch (...) {
            ::_exit(4);
        }
    }
    int status = 0;
    pid_t waited = 0;
    do // libFuzzer's timer interrupts the wait
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    check(waited == child && WIFEXITED(status), "the child's end",
          "status " + std::to_string(status) + ", errno " + std::to_string(errno));
    const int code = WEXITSTATUS(status);
    check(code != 3, "dropping to the user nobody");
    check(code != 4, "an exception other than WriteError as nobody");
    if (code == 0)
        return std::nullopt;
    return store::WriteError(target, store::WriteFailure(code - 10), "as nobody");
}

constexpr long deadProcess = 4'194'305; // above the largest process id Linux gives

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // As root the mode bits refuse nothing: a write then runs as nobody in a child process, in
    // folders that nobody may or may not write.
    const bool unprivileged = ::geteuid() == 0 && in.ConsumeBool();
    const bool folderOpen = in.ConsumeBool();
    const fs::path root = fuzz::workFolder() / "w";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "sub");

    // The target's name: short, near the longest a name may be, or beyond it; in the root or in
    // the subfolder.
    std::string name;
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        name = "t.ini";
        break;
    case 1:
        name = std::string(in.ConsumeIntegralInRange<std::size_t>(240, 255), 'n');
        break;
    case 2:
        name = std::string(in.ConsumeIntegralInRange<std::size_t>(256, 300), 'n');
        break;
    default: {
        // Two-byte characters up to the limit.
        const std::size_t letters = in.ConsumeIntegralInRange<std::size_t>(100, 127);
        for (std::size_t i = 0; i < letters; ++i)
            name += "я";
    }
    }
    if (in.ConsumeBool())
        name = "sub/" + name;
    const bool nameTooLong = fs::path(name).filename().string().size() > 255;

    const std::string old = in.ConsumeRandomLengthString(64);
    const unsigned oldMode = in.PickValueInArray({0600u, 0644u, 0444u, 0200u, 0755u, 0640u});
    writeFile(root / "a", "a's bytes", in.PickValueInArray({0644u, 0444u, 0600u}));
    writeFile(root / "sub" / "c", "c's bytes", 0640);
    const fs::path target = root / name;
    if (!nameTooLong) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0:
            break;
        case 1:
            writeFile(target, old, oldMode);
            break;
        case 2:
            fs::create_symlink("a", target, ec);
            break;
        case 3:
            fs::create_symlink(root / "sub" / "c", target, ec);
            break;
        case 4:
            fs::create_symlink("a", root / "b", ec);
            fs::create_symlink(root / "b", target, ec);
            break;
        case 5:
            fs::create_symlink("missing", target, ec);
            break;
        case 6:
            fs::create_symlink(target, root / "b", ec);
            fs::create_symlink(root / "b", target, ec);
            break;
        case 7:
            fs::create_directory(target, ec);
            break;
        case 8:
            fs::create_symlink(root / "sub", target, ec);
            break;
        default:
            fs::create_symlink(root / "nofolder" / "x", target, ec);
            break;
        }
    }
    // Leftovers that nobody holds, of this process's id and of a dead one, and names that only
    // look alike.
    const std::string own = ".talvinor-" + std::to_string(::getpid()) + "-0123456789abcdef.tmp";
    const std::string dead = ".talvinor-" + std::to_string(deadProcess) + "-fedcba9876543210.tmp";
    const std::vector<std::string> alike = {".talvinor-12-xyz.tmp", "x.tmp",
                                            ".talvinor-" + std::to_string(deadProcess) +
                                                "-fedcba9876543210.tmpx",
                                            ".talvinor--0123456789abcdef.tmp"};
    const bool plant = in.ConsumeBool();
    if (plant) {
        writeFile(root / own, "own", 0600);
        writeFile(root / dead, "dead", 0600);
        for (const auto& n : alike)
            writeFile(root / n, "alike", 0644);
    }
    if (unprivileged) {
        ::chmod(fuzz::workFolder().c_str(), 0711);
        ::chmod(root.c_str(), folderOpen ? 0777 : 0755);
        ::chmod((root / "sub").c_str(), folderOpen ? 0777 : 0755);
    }
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    const Tree before = snapshot(root);
    const Resolved resolved = resolve(before, root, name);
    const auto finalNode = before.find(resolved.name);
    const bool folderInTheWay =
        !resolved.loop && finalNode != before.end() && finalNode->second.type == 'd';
    const bool outsideRoot = resolved.name.starts_with("..");

    std::optional<store::WriteError> error;
    if (unprivileged) {
        error = writeAsNobody(target, bytes);
    } else {
        const fuzz::MemoryUse memory;
        try {
            store::systemFileWriter().write(target, bytes);
        } catch (const store::WriteError& e) {
            error = e;
        } catch (const std::exception& e) {
            fuzz::fail("an exception other than WriteError", e.what());
        }
        memory.checkWithin(2, bytes.size(), 64u << 10, "a write's memory");
    }
    const Tree after = snapshot(root);

    // Another user may write exactly where the file, or for a new file its folder, lets them.
    const fs::path finalFolder = (root / resolved.name).parent_path();
    if (unprivileged && !resolved.loop && !folderInTheWay && !nameTooLong && !outsideRoot &&
        fs::is_directory(finalFolder)) {
        const bool fileExists = finalNode != before.end() && finalNode->second.type == 'f';
        const bool mayWrite = folderOpen && (!fileExists || (finalNode->second.mode & 0002));
        check(error.has_value() == !mayWrite,
              mayWrite ? "a write another user may make was refused"
                       : "a write another user may not make went through",
              error ? error->what() : resolved.name);
        if (error)
            check(error->failure() == store::WriteFailure::Permission, "the reason of a refusal",
                  error->what());
    }

    if (nameTooLong) {
        check(error.has_value(), "a name longer than 255 bytes was written", name);
        // Where the folder refuses the user, that may be the first reason found.
        check(error->failure() == store::WriteFailure::NameTooLong ||
                  (unprivileged && !folderOpen &&
                   error->failure() == store::WriteFailure::Permission),
              "the reason of a long name", error->what());
    }
    if (resolved.loop)
        check(error.has_value(), "a link loop was written through");
    if (folderInTheWay) {
        check(error.has_value(), "a folder was replaced by a file");
        check(error->failure() == store::WriteFailure::FolderInTheWay ||
                  (unprivileged && !folderOpen &&
                   error->failure() == store::WriteFailure::Permission),
              "the reason of a folder in the way", error->what());
    }
    if (error) {
        check(after == before, "a failed write changed the folder",
              std::string(error->what()) + " | " + describe(after));
    } else if (!outsideRoot) {
        Tree expected = before;
        Node& written = expected[resolved.name];
        const bool existed = finalNode != before.end();
        written.type = 'f';
        written.content = bytes;
        if (!existed) {
            const auto made = after.find(resolved.name);
            check(made != after.end(), "the written file is missing", resolved.name);
            written.mode = made->second.mode;
        }
        check(after == expected, "a write changed more than its final target",
              resolved.name + " | " + describe(after));
    }

    if (plant) {
        const std::size_t removed = store::removeLeftoverTemporaries(root);
        const Tree cleaned = snapshot(root);
        check(removed == 2, "leftovers removed", std::to_string(removed));
        check(!cleaned.contains(dead), "a dead process's temporary file stays");
        check(!cleaned.contains(own), "a temporary file that nobody holds stays");
        for (const auto& n : alike)
            check(cleaned.contains(n), "a file that is no temporary was removed", n);
    }

    if (!error && !nameTooLong) {
        const fs::path copy = root / "sub" / "copy.data";
        const bool copied = store::systemFileWriter().copy(target, copy);
        if (copied) {
            std::ifstream back(copy, std::ios::binary);
            const std::string got(std::istreambuf_iterator<char>(back), {});
            check(got == bytes, "a copy holds other bytes than its source");
        }
    }
    return 0;
}
