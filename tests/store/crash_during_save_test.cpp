// A save killed at any moment leaves the old file or the new one, never a torn file.
#include "store/file_writer.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace talvinor::store {
namespace {

std::string version(char fill, std::size_t size) {
    std::string text = "[TApplication.Form1]\r\n";
    text.append(size, fill);
    text += "\r\n";
    return text;
}

TEST(CrashDuringSave, KilledWriterNeverLeavesATornFile) {
    test::TempDir dir;
    const auto target = dir / "talvinor.ini";
    // Sizes differ so that a torn file could not pass for either version.
    const std::string first = version('a', 300000);
    const std::string second = version('b', 200000);
    writeFileAtomically(target, first);

    std::mt19937 random(42);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (unsigned i = 0;; ++i)
                writeFileAtomically(target, i % 2 ? first : second);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto content = test::readFile(target);
        ASSERT_TRUE(content == first || content == second)
            << "round " << round << ": torn file of " << content.size() << " bytes";
        // Leftover temporary files of the killed writer are harmless; clear them so the
        // folder does not grow.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path() != target)
                std::filesystem::remove(entry.path());
    }
}

} // namespace
} // namespace talvinor::store
