#include "support/child_process.h"
#include "support/python_reader.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace talvinor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string python = "/usr/bin/python3";

ProcessResult runPython(const std::string& code, const std::vector<std::string>& arguments = {},
                        const std::vector<std::string>& environment = {}) {
    std::vector<std::string> command = {python, "-c", code};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command, environment);
}

TEST(ChildProcess, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
    const std::vector<std::string> arguments = {
        "a b", "it's", "\"q\"", "$HOME", "x;y|z", "*", "_12_3_заверитель.docx", ""};
    const auto result = runPython("import sys\nfor a in sys.argv[1:]: print('[' + a + ']')",
                                  arguments, {"PYTHONIOENCODING=utf-8"});
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    EXPECT_THAT(result.lines(), ElementsAre("[a b]", "[it's]", "[\"q\"]", "[$HOME]", "[x;y|z]",
                                            "[*]", "[_12_3_заверитель.docx]", "[]"));
}

TEST(ChildProcess, ExitCodeAndBothStreamsComeBackApart) {
    const auto result = runPython("import sys\nprint('out')\nprint('err', file=sys.stderr)\n"
                                  "sys.exit(3)");
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, "out\n");
    EXPECT_EQ(result.errors, "err\n");
    EXPECT_THAT(result.describe(), HasSubstr("exit code 3"));
}

TEST(ChildProcess, OutputBeyondThePipeBuffersOnBothStreamsIsReadWhole) {
    const auto result = runPython("import sys\nfor i in range(20000):\n"
                                  "    sys.stdout.write('o' * 99 + '\\n')\n"
                                  "    sys.stderr.write('e' * 49 + '\\n')");
    ASSERT_EQ(result.exitCode, 0) << result.errors.substr(0, 200);
    EXPECT_EQ(result.output.size(), 20000u * 100);
    EXPECT_EQ(result.errors.size(), 20000u * 50);
    EXPECT_EQ(result.lines().size(), 20000u);
}

TEST(ChildProcess, EnvironmentIsInheritedWithTheGivenVariablesReplaced) {
    const auto result =
        runPython("import os\nprint(os.environ.get('TALVINOR_PROBE'))\nprint('PATH' in os.environ)",
                  {}, {"TALVINOR_PROBE=set by the test"});
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    EXPECT_THAT(result.lines(), ElementsAre("set by the test", "True"));
}

TEST(ChildProcess, ProgramThatCannotStartIsAFailureNamingIt) {
    const auto result = runProgram({"/no/such/program", "x"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_THAT(result.describe(), HasSubstr("/no/such/program"));
    EXPECT_EQ(runProgram({}).exitCode, -1);
}

TEST(ChildProcess, FindsProgramsOnThePathOnly) {
    const auto found = findProgram("python3");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(runProgram({found->string(), "-c", "print(1)"}).output, "1\n");
    EXPECT_FALSE(findProgram("talvinor-no-such-program").has_value());
}

TEST(PythonReader, ReadersRefuseAnUnknownModeAndReportAMissingFile) {
    TempDir dir;
    for (const auto& result :
         {readXlsx("everything", dir / "a.xlsx"), readDocx("everything", dir / "a.docx"),
          readDocx("part", dir / "a.docx"), // no part name
          readDocx("paragraphs", dir / "missing.docx")}) {
        EXPECT_NE(result.exitCode, 0) << result.describe();
        EXPECT_EQ(result.output, "");
    }
}

TEST(PythonReader, TemplateWrittenByTheDocxReaderReadsBack) {
    TempDir dir;
    const auto file = dir / "sha.docx";
    ASSERT_EQ(readDocx("template", file).exitCode, 0);
    const auto read = readDocx("certificate", file);
    ASSERT_EQ(read.exitCode, 0) << read.describe();
    EXPECT_THAT(read.lines(),
                ElementsAre("var\tdirector\tИванов И.И.", "para\tДиректор: Иванов И.И."));
    EXPECT_EQ(splitTabs("a\t\tb"), (std::vector<std::string>{"a", "", "b"}));
}

// The tests of another user's files stand on these: a child that stayed root would pass them all.
TEST(ChildProcess, RunsAsTheGivenUserWithoutRootsGroups) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a child as another user";
    const auto result = runProgramAs(
        54321, {python, "-c", "import os\nprint(os.getuid(), os.getgid(), os.getgroups())"});
    ASSERT_EQ(result.exitCode, 0) << result.describe();
    EXPECT_EQ(result.output, "54321 54321 []\n");
    EXPECT_EQ(runAs(54322, [] { return ::getuid() == 54322 && ::getegid() == 54322 ? 7 : 1; }), 7);
}

} // namespace
} // namespace talvinor::test
