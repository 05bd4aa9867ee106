// A save of the working file killed at any moment leaves the old file or the new one,
// never a torn file.
#include "store/file_writer.h"
#include "store/property_store.h"
#include "store/temporary_files.h"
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

// Two sets of inputs whose files differ in size, so a torn file could pass for neither; each
// list within its bound, all six together large enough for a kill to land inside a write.
SessionFile version(char fill, std::size_t lineLength, int lines) {
    SessionFile props;
    props.inputs.fond = std::string(lineLength, fill);
    for (auto* list : {&props.inputs.literalist, &props.inputs.neobnlist, &props.inputs.obnlist,
                       &props.inputs.outlist, &props.inputs.passlist, &props.inputs.unolist})
        list->assign(std::size_t(lines), std::string(lineLength, fill));
    return props;
}

TEST(CrashDuringSave, KilledWriterNeverLeavesATornFile) {
    test::TempDir dir;
    const auto target = dir / "talvinor.ini";
    const SessionFile firstInputs = version('a', 3000, 20);
    const SessionFile secondInputs = version('b', 2000, 20);
    save(target, secondInputs);
    const std::string second = test::readFile(target);
    save(target, firstInputs);
    const std::string first = test::readFile(target);
    ASSERT_NE(first.size(), second.size());

    std::mt19937 random(42);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (unsigned i = 0;; ++i)
                save(target, i % 2 ? firstInputs : secondInputs);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto content = test::readFile(target);
        ASSERT_TRUE(content == first || content == second)
            << "round " << round << ": torn file of " << content.size() << " bytes";
        // The killed writer's temporary file, if it left one, is recognised as a leftover and
        // nothing else in the folder is.
        removeLeftoverTemporaries(dir.path());
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            ASSERT_EQ(entry.path(), target) << "round " << round;
    }
}

} // namespace
} // namespace talvinor::store
