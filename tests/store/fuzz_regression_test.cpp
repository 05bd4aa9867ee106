// Inputs the fuzzers found (tests/fuzz/ini_fuzzer.cpp): working files over which a save must
// still write what the restore then reads back.
#include "store/ini.h"
#include "store/property_store.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace talvinor::store {
namespace {

SessionFile sampleProperties() {
    return {.inputs = {.prefix = "Р",
                       .fond = "12",
                       .Opic = "3",
                       .delo = "1",
                       .list = "250",
                       .literalist = {"12 12"},
                       .passlist = {},
                       .obnlist = {},
                       .neobnlist = {},
                       .outlist = {"15 20-22", ""},
                       .unolist = {},
                       .toWord = false},
            .place = {.left = 40}};
}

struct ExistingFile {
    const char* name;
    std::string bytes;
};

void PrintTo(const ExistingFile& file, std::ostream* out) {
    *out << file.name;
}

class SaveOverFuzzedFile : public ::testing::TestWithParam<ExistingFile> {};

TEST_P(SaveOverFuzzedFile, ReadsBackWhatWasSaved) {
    const SessionFile saved = sampleProperties();
    const std::string written = saveToBytes(GetParam().bytes, saved);

    SessionFile restored;
    restoreFromBytes(written, restored);
    EXPECT_EQ(restored, saved);
    EXPECT_EQ(saveToBytes(written, saved), written) << "a second save changes the file";
    EXPECT_EQ(IniDocument::fromBytes(written).encoding(),
              IniDocument::fromBytes(GetParam().bytes).encoding());
}

// A first line that, once its leading blanks are stripped, begins with the bytes of a
// byte-order mark: written at the very start of the file, those bytes would make the next read
// take the file for UTF-16 (or drop them as a UTF-8 mark and find a section that was none).
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveOverFuzzedFile,
    ::testing::Values(ExistingFile{"Utf16LeMarkAfterBlanks",
                                   std::string("\0\0\xFF\xFE", 4) + "331\r\nlist_Text=250\r\n"},
                      ExistingFile{"Utf16BeMarkAfterSpace", " \xFE\xFFjunk\r\n"},
                      ExistingFile{"Utf8MarkBeforeMainSection",
                                   "\t\xEF\xBB\xBF[TApplication.Form1]\r\ndelo_Text=7\r\n"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace talvinor::store
