// Working and data files come from elsewhere: one that is larger than any file the program
// writes, or whose fields hold more than the window's controls take, is refused whole, and
// refusing it neither changes the inputs nor the user's files.
#include "store/file_writer.h"
#include "store/property_store.h"
#include "store/temporary_files.h"
#include "support/sample_working_file.h"
#include "support/temp_dir.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvinor::store {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
using Reason = FileRefusal::Reason;
using Lines = std::vector<std::string>;

// A character that takes three bytes in UTF-8 and one unit in a control, and one that takes
// four bytes and two units.
const std::string euro = "\xE2\x82\xAC";
const std::string smile = "\xF0\x9F\x98\x80";

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A working file with one key of the main section.
std::string fileWithText(const std::string& key, const std::string& value) {
    return "[TApplication.Form1]\r\n" + key + "=" + value + "\r\n";
}

// A working file with one list section holding these lines.
std::string fileWithList(const std::string& list, const Lines& lines) {
    std::string file = "[TApplication.Form1.";
    file += list + "_Lines]\r\nCount=" + std::to_string(lines.size()) + "\r\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
        file += "Item" + std::to_string(i) + "=" + lines[i] + "\r\n";
    return file;
}

// Properties unlike anything the files below hold, to see that a refusal keeps them.
SessionFile kept() {
    SessionFile props;
    props.inputs.prefix = "kept";
    props.inputs.passlist = {"1 2"};
    props.place.left = 5;
    return props;
}

TEST(FileBounds, ControlLengthCountsWhatTheControlsCount) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t length;
    } cases[] = {
        {"ASCII", "12 3-5", 6},
        {"Cyrillic: two bytes, one character", "\xD0\x96\xD0\x96", 2},
        {"three bytes, one character", euro, 1},
        {"outside the BMP: four bytes, two characters", smile, 2},
        {"each invalid byte at most one character", "\xFF\xC3", 2},
        {"an encoded surrogate", "\xED\xA0\x80", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controlLength(c.text), c.length);
    }
}

TEST(FileBounds, FieldsAtTheirBoundAreReadWholeAndOneBeyondIsRefused) {
    const std::string fullLine(maxListLength, '7');
    struct Case {
        const char* name;
        std::string file;
        std::optional<FileRefusal> refusal;
    } cases[] = {
        {"a text at the bound", fileWithText("prefix_Text", std::string(maxTextLength, 'x')), {}},
        {"a text one beyond", fileWithText("fond_Text", std::string(maxTextLength + 1, '1')),
         FileRefusal{Reason::TextTooLong, "fond_Text", maxTextLength + 1}},
        {"two-byte letters count once",
         fileWithText("Opic_Text", repeated("\xD0\x96", maxTextLength)),
         {}},
        {"characters outside the BMP count twice",
         fileWithText("delo_Text", repeated(smile, maxTextLength / 2 + 1)),
         FileRefusal{Reason::TextTooLong, "delo_Text", maxTextLength + 1}},
        {"a list line at the bound", fileWithList("passlist", {fullLine}), {}},
        {"a list line one beyond", fileWithList("unolist", {fullLine + "7"}),
         FileRefusal{Reason::ListTooLong, "unolist_Lines", maxListLength + 1}},
        {"line breaks count",
         fileWithList("obnlist", {fullLine.substr(0, maxListLength / 2),
                                  fullLine.substr(0, maxListLength / 2)}),
         FileRefusal{Reason::ListTooLong, "obnlist_Lines", maxListLength + 1}},
        {"the most lines", fileWithList("outlist", Lines(maxListLines, "5")), {}},
        {"a line too many", fileWithList("neobnlist", Lines(maxListLines + 1, "")),
         FileRefusal{Reason::ListTooManyLines, "neobnlist_Lines", maxListLines + 1}},
        {"missing items are lines too",
         "[TApplication.Form1.literalist_Lines]\r\nCount=1001\r\n;" + std::string(9000, ' ') +
             "x\r\n",
         FileRefusal{Reason::ListTooManyLines, "literalist_Lines", 1001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFile props = kept();
        const auto refusal = restoreFromBytes(c.file, props);
        EXPECT_EQ(refusal, c.refusal);
        if (c.refusal)
            EXPECT_EQ(props, kept());
        else
            EXPECT_NE(props, kept());
    }
}

TEST(FileBounds, AHugeCountInASmallFileIsStillCutByTheFilesSize) {
    // The allowance of empty lines keeps such a count below the bound of lines: read as before.
    const std::string file = "[TApplication.Form1.passlist_Lines]\r\nCount=2147483647\r\n";
    SessionFile props;
    EXPECT_EQ(restoreFromBytes(file, props), std::nullopt);
    EXPECT_EQ(props.inputs.passlist.size(), file.size() / 8);
}

// Every field at its bound, in the characters that take the most bytes in the encoding: the
// largest file of the program's own keys. units: what one character takes in a control.
SessionFile fullestSession(const std::string& character, std::size_t units) {
    SessionFile props;
    for (auto* text : {&props.inputs.prefix, &props.inputs.fond, &props.inputs.Opic,
                       &props.inputs.delo, &props.inputs.list})
        *text = repeated(character, maxTextLength / units);
    // The most lines, each of one character, and the rest of the length in the first.
    Lines lines(maxListLines, character);
    const auto others = (maxListLines - 1) * (units + 1); // the other lines and every break
    lines.front() = repeated(character, (maxListLength - others) / units);
    for (auto* list : {&props.inputs.literalist, &props.inputs.neobnlist, &props.inputs.obnlist,
                       &props.inputs.outlist, &props.inputs.passlist, &props.inputs.unolist})
        *list = lines;
    props.place = {-2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1};
    return props;
}

TEST(FileBounds, TheFullestFileTheProgramWritesIsReadBack) {
    struct Case {
        const char* name;
        std::string existing; // decides the encoding
        std::string character;
        std::size_t units;
    } cases[] = {
        {"UTF-8, three bytes a character", "", euro, 1},
        {"UTF-8, four bytes a pair", "", smile, 2},
        {"UTF-16, two bytes a character", "\xFF\xFE", "x", 1},
        {"UTF-16, four bytes a pair", "\xFE\xFF", smile, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto props = fullestSession(c.character, c.units);
        ASSERT_EQ(checkBounds(props), std::nullopt);
        const auto bytes = saveToBytes(c.existing, props);
        EXPECT_LE(bytes.size(), 1'750'000u); // the program's own keys, as stated
        SessionFile back;
        EXPECT_EQ(restoreFromBytes(bytes, back), std::nullopt);
        EXPECT_EQ(back, props);
    }
}

// "2026-12-24T23-59-01": digits where the pattern has 9, the rest as it stands.
bool isTimeInName(std::string_view text) {
    constexpr std::string_view pattern = "9999-99-99T99-99-99";
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                              : text[i] != pattern[i])
            return false;
    return true;
}

class FileSizeBound : public ::testing::Test {
protected:
    TempDir dir;
    const std::filesystem::path working = dir / "talvinor.ini";

    // A valid working file padded with a foreign section to exactly size bytes.
    void writeSampleOfSize(const std::filesystem::path& file, std::size_t size) {
        std::string bytes = test::sampleWorkingFile + "\r\n[Foreign]\r\n;";
        bytes += std::string(size - bytes.size(), 'c');
        writeFile(file, bytes);
    }
};

TEST_F(FileSizeBound, AFileAtTheBoundIsReadAndOneByteMoreIsRefused) {
    writeSampleOfSize(working, maxFileSize);
    SessionFile props = kept();
    EXPECT_EQ(restore(working, props), std::nullopt);
    EXPECT_EQ(props.inputs.fond, "12");

    writeSampleOfSize(working, maxFileSize + 1);
    props = kept();
    EXPECT_EQ(restore(working, props), (FileRefusal{Reason::FileTooLarge, "", maxFileSize + 1}));
    EXPECT_EQ(props, kept());
}

TEST_F(FileSizeBound, AHugeFileIsRefusedWithoutReadingIt) {
    // Sparse: 2 GiB, five times all the memory the program may take. (Wine refuses a sparse
    // file larger than the disk's free space.)
    {
        std::ofstream(working) << "[TApplication.Form1]\r\nfond_Text=1\r\n";
    }
    const std::uintmax_t huge = std::uintmax_t(2) << 30;
    std::filesystem::resize_file(working, huge);
    SessionFile props = kept();
    EXPECT_EQ(restore(working, props), (FileRefusal{Reason::FileTooLarge, "", huge}));
    EXPECT_EQ(props, kept());
}

TEST_F(FileSizeBound, BoundedReadStopsPastTheBound) {
    writeFile(working, std::string(100, 'a'));
    EXPECT_EQ(readWholeFile(working, 100), std::string(100, 'a'));
    EXPECT_EQ(readWholeFile(working, 99), std::nullopt);
    EXPECT_EQ(readWholeFile(working, 0), std::nullopt);
    writeFile(working, "");
    EXPECT_EQ(readWholeFile(working, 0), std::string());
}

TEST_F(FileSizeBound, OpenOfARefusedFileChangesNeitherTheWorkingFileNorTheInputs) {
    save(working, kept());
    const auto before = readFile(working);
    const auto tooLarge = dir / "large.data";
    writeSampleOfSize(tooLarge, maxFileSize + 1);
    const auto tooLong = dir / "long.data";
    writeFile(tooLong, fileWithList("passlist", {std::string(maxListLength + 1, '1')}));

    struct Case {
        std::filesystem::path file;
        Reason reason;
    } cases[] = {{tooLarge, Reason::FileTooLarge}, {tooLong, Reason::ListTooLong}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        SessionFile props = kept();
        const auto opened = openDataFile(c.file, working, props);
        EXPECT_FALSE(opened.copied);
        const auto& refusal = opened.refusal;
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->reason, c.reason);
        EXPECT_EQ(props, kept());
        EXPECT_TRUE(readFile(working) == before);
    }
}

TEST_F(FileSizeBound, ASaveThatWouldPassTheBoundIsRefusedAndKeepsTheOldFile) {
    // Lines the program keeps but does not write fill the file near the bound; longer lists
    // would take it past.
    writeSampleOfSize(working, maxFileSize - 100);
    const auto before = readFile(working);
    SessionFile props;
    ASSERT_EQ(restore(working, props), std::nullopt);
    props.inputs.passlist = {std::string(1000, '9')};
    try {
        save(working, props);
        ADD_FAILURE() << "saved a file the next start would refuse";
    } catch (const WriteError& error) {
        EXPECT_EQ(error.failure(), WriteFailure::TooLarge);
        EXPECT_THAT(error.what(), ::testing::HasSubstr("talvinor.ini"));
    }
    EXPECT_TRUE(readFile(working) == before);
}

TEST_F(FileSizeBound, ASaveOfWhatTheNextStartWouldRefuseIsRefusedAndKeepsTheOldFile) {
    save(working, kept());
    const auto before = readFile(working);
    struct Case {
        const char* name;
        std::function<void(SessionFile&)> change;
        std::function<void()> prepare;
    } cases[] = {
        {"a list beyond its bound",
         [](SessionFile& p) { p.inputs.unolist = {std::string(maxListLength + 1, '1')}; },
         {}},
        {"a list of a line too many",
         [](SessionFile& p) { p.inputs.obnlist = Lines(maxListLines + 1, ""); },
         {}},
        {"an edit beyond its bound",
         [](SessionFile& p) { p.inputs.prefix = std::string(maxTextLength + 1, 'p'); },
         {}},
        {"an existing file beyond the bound, put there by another program", [](SessionFile&) {},
         [&] {
             std::string bytes = before + "[Foreign]\r\n;";
             bytes.resize(std::size_t(maxFileSize) + 1, 'c');
             writeFile(working, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(working, before);
        if (c.prepare)
            c.prepare();
        const auto expected = readFile(working);
        SessionFile props = kept();
        c.change(props);
        try {
            save(working, props);
            ADD_FAILURE() << "saved a file the next start would refuse";
        } catch (const WriteError& error) {
            EXPECT_EQ(error.failure(), WriteFailure::TooLarge);
        }
        EXPECT_TRUE(readFile(working) == expected);
    }
}

// Every refusal of the start guards the file, not only its size: a save over a file whose field
// was never read would replace that field with what the window shows.
TEST_F(FileSizeBound, ASaveOverAFileThatTheStartRefusedIsRefusedAndKeepsIt) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a list beyond its bound",
         test::sampleWorkingFile + "\r\n[TApplication.Form1.passlist_Lines]\r\nCount=1\r\nItem0=" +
             std::string(maxListLength + 1, '1') + "\r\n"},
        {"a list of too many lines",
         "[TApplication.Form1.unolist_Lines]\r\nCount=1001\r\n" + std::string(9000, ' ') + "\r\n"},
        {"an edit beyond its bound",
         "[TApplication.Form1]\r\nprefix_Text=" + std::string(maxTextLength + 1, 'p') + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(working, c.bytes);
        try {
            save(working, kept());
            ADD_FAILURE() << "saved over a file the start refused";
        } catch (const WriteError& error) {
            EXPECT_EQ(error.failure(), WriteFailure::KeptUnread);
        }
        EXPECT_TRUE(readFile(working) == c.bytes);
        // Save as still writes the inputs elsewhere, without what the refused file holds.
        const auto copy = dir / "copy.data";
        EXPECT_THROW(saveAsDataFile(working, kept(), copy), WriteError);
        SessionFile back;
        EXPECT_EQ(restore(copy, back), std::nullopt);
        EXPECT_EQ(back, kept());
        EXPECT_TRUE(readFile(working) == c.bytes);
    }
}

TEST_F(FileSizeBound, ARefusedFileIsSetAsideUnderANameThatSaysWhyAndWhen) {
    writeFile(working, "refused bytes");
    const auto when = std::chrono::system_clock::now();
    const auto aside = setAside(working, {Reason::FileTooLarge, "", 1}, when);
    ASSERT_TRUE(aside);
    EXPECT_FALSE(std::filesystem::exists(working));
    EXPECT_EQ(readFile(*aside), "refused bytes");
    EXPECT_EQ(aside->parent_path(), dir.path());
    const auto nameOf = [](const std::filesystem::path& path) {
        const auto name = path.filename().u8string();
        return std::string(name.begin(), name.end());
    };
    const std::string prefix = "talvinor.ini.слишком-большой-";
    ASSERT_THAT(nameOf(*aside), ::testing::StartsWith(prefix));
    EXPECT_TRUE(isTimeInName(nameOf(*aside).substr(prefix.size()))) << nameOf(*aside);

    // The same second again: the name is taken, the next one gets a number.
    writeFile(working, "second");
    const auto second = setAside(working, {Reason::FileTooLarge, "", 1}, when);
    ASSERT_TRUE(second);
    EXPECT_EQ(nameOf(*second), nameOf(*aside) + "-2");
    EXPECT_EQ(readFile(*aside), "refused bytes");
    EXPECT_EQ(readFile(*second), "second");

    // A field beyond its bound says so.
    writeFile(working, "third");
    const auto third = setAside(working, {Reason::ListTooLong, "passlist_Lines", 1}, when);
    ASSERT_TRUE(third);
    EXPECT_THAT(nameOf(*third), ::testing::StartsWith("talvinor.ini.слишком-длинное-поле-"));

    // The start-up clean-up of leftover temporary files never takes them.
    EXPECT_EQ(removeLeftoverTemporaries(dir.path()), 0u);
    EXPECT_TRUE(std::filesystem::exists(*aside));
    EXPECT_TRUE(std::filesystem::exists(*second));
    EXPECT_TRUE(std::filesystem::exists(*third));

    // Nothing to set aside: nothing happens.
    EXPECT_EQ(setAside(dir / "missing.ini", {}, when), std::nullopt);
}

} // namespace
} // namespace talvinor::store
