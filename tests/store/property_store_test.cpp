#include "store/file_writer.h"
#include "store/property_store.h"
#include "support/failing_file_writer.h"
#include "support/sample_working_file.h"
#include "support/temp_dir.h"
#include "support/text_difference.h"

#include <chrono>
#include <cstdint>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace talvinor::store {
namespace {

using test::firstDifference;
using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::HasSubstr;
using ::testing::Not;
using Lines = std::vector<std::string>;

// Fund 12, inventory 3, files 1 to 250, a letter-suffixed line and a withdrawn line.
SessionFile sampleProperties() {
    SessionFile props;
    props.inputs.delo = "1";
    props.inputs.fond = "12";
    props.inputs.list = "250";
    props.inputs.Opic = "3";
    props.inputs.literalist = {"12 12"};
    props.inputs.outlist = {"15 20-22"};
    return props;
}

using test::sampleWorkingFile;

// Properties that differ from the defaults everywhere, to see which ones a restore touches.
SessionFile unusualProperties() {
    SessionFile props;
    props.inputs.delo = "d";
    props.inputs.fond = "f";
    props.inputs.list = "l";
    props.inputs.Opic = "o";
    props.inputs.prefix = "p";
    props.place.height = -1;
    props.place.left = -2;
    props.place.top = -3;
    props.place.width = -4;
    props.inputs.toExcel = false;
    props.inputs.toWord = false;
    for (auto* lines : {&props.inputs.literalist, &props.inputs.neobnlist, &props.inputs.obnlist,
                        &props.inputs.outlist, &props.inputs.passlist, &props.inputs.unolist})
        *lines = {"kept"};
    return props;
}

SessionFile restored(std::string_view bytes, SessionFile props = {}) {
    restoreFromBytes(bytes, props);
    return props;
}

TEST(PropertyStoreSave, FreshSaveWritesTheKnownLayoutByteForByte) {
    EXPECT_EQ(firstDifference(sampleWorkingFile, saveToBytes("", sampleProperties())), "");

    TempDir dir;
    save(dir / "talvinor.ini", sampleProperties());
    EXPECT_EQ(firstDifference(sampleWorkingFile, readFile(dir / "talvinor.ini")), "");
}

TEST(PropertyStoreSave, DefaultsWriteTheMainSectionOnly) {
    EXPECT_EQ(firstDifference(test::designedWorkingFile, saveToBytes("", SessionFile{})), "");
}

TEST(PropertyStoreSave, TextsAreStrippedListLinesWrittenUnaltered) {
    SessionFile props;
    props.inputs.prefix = " \t\x01 a b \r\n";
    props.inputs.fond = "   ";
    props.inputs.passlist = {"  5 ", "", "\"q\""};
    const auto bytes = saveToBytes("", props);
    EXPECT_THAT(bytes, HasSubstr("\r\nprefix_Text=a b\r\n"));
    EXPECT_THAT(bytes, HasSubstr("\r\nfond_Text=\r\n"));
    EXPECT_THAT(bytes, HasSubstr("[TApplication.Form1.passlist_Lines]\r\nCount=3\r\n"
                                 "Item0=  5 \r\nItem1=\r\nItem2=\"q\"\r\n"));
}

TEST(PropertyStoreSave, UpdatesInPlaceAndKeepsForeignContent) {
    const std::string existing = "; written by hand\r\n"
                                 "[Foreign]\r\n"
                                 "a=1\r\n"
                                 "\r\n"
                                 "[tapplication.form1]\r\n"
                                 "TOWORD_CHECKED=0\r\n"
                                 "Mine=keep\r\n"
                                 "; a comment among the keys\r\n"
                                 "delo_text=old\r\n"
                                 "\r\n"
                                 "[TApplication.Form1.outlist_Lines]\r\n"
                                 "Count=2\r\n"
                                 "Item0=1\r\n"
                                 "; gone with its section\r\n"
                                 "Item1=2\r\n"
                                 "[TApplication.Form1.passlist_Lines]\r\n"
                                 "Count=1\r\n"
                                 "Item0=9\r\n"
                                 "[Tail]\r\n"
                                 "b=2\r\n";
    SessionFile props = sampleProperties();
    props.inputs.toWord = false;
    const std::string expected = "; written by hand\r\n"
                                 "[Foreign]\r\n"
                                 "a=1\r\n"
                                 "\r\n"
                                 "[tapplication.form1]\r\n"
                                 "toWord_Checked=0\r\n"
                                 "Mine=keep\r\n"
                                 "; a comment among the keys\r\n"
                                 "delo_Text=1\r\n"
                                 "fond_Text=12\r\n"
                                 "Form1_Height=570\r\n"
                                 "Form1_Left=331\r\n"
                                 "list_Text=250\r\n"
                                 "Opic_Text=3\r\n"
                                 "prefix_Text=\r\n"
                                 "Form1_Top=71\r\n"
                                 "Form1_Width=782\r\n"
                                 "toExcel_Checked=1\r\n"
                                 "\r\n"
                                 "[Tail]\r\n"
                                 "b=2\r\n"
                                 "\r\n"
                                 "[TApplication.Form1.literalist_Lines]\r\n"
                                 "Count=1\r\n"
                                 "Item0=12 12\r\n"
                                 "\r\n"
                                 "[TApplication.Form1.outlist_Lines]\r\n"
                                 "Count=1\r\n"
                                 "Item0=15 20-22\r\n";
    const auto saved = saveToBytes(existing, props);
    EXPECT_EQ(firstDifference(expected, saved), "");
    // A second save changes nothing.
    EXPECT_EQ(firstDifference(saved, saveToBytes(saved, props)), "");
}

TEST(PropertyStoreSave, FileWithoutMainSectionGetsItAtTheEnd) {
    const auto saved = saveToBytes("[Other]\nx=1\n", sampleProperties());
    EXPECT_EQ(firstDifference("[Other]\r\nx=1\r\n\r\n" + sampleWorkingFile, saved), "");
}

TEST(PropertyStoreSave, RepeatedMainSectionUpdatesTheFirstAndRemovesEveryListCopy) {
    const std::string existing = "[TApplication.Form1]\r\n"
                                 "delo_Text=5\r\n"
                                 "delo_Text=6\r\n"
                                 "[TApplication.Form1.outlist_Lines]\r\n"
                                 "Count=1\r\n"
                                 "Item0=a\r\n"
                                 "[TApplication.Form1]\r\n"
                                 "delo_Text=7\r\n"
                                 "[TApplication.Form1.outlist_Lines]\r\n"
                                 "Count=1\r\n"
                                 "Item0=b\r\n";
    SessionFile props;
    props.inputs.delo = "1";
    const auto saved = saveToBytes(existing, props);
    EXPECT_THAT(saved, HasSubstr("[TApplication.Form1]\r\ndelo_Text=1\r\ndelo_Text=6\r\n"));
    EXPECT_THAT(saved, HasSubstr("\r\n[TApplication.Form1]\r\ndelo_Text=7\r\n"));
    EXPECT_THAT(saved, Not(HasSubstr("outlist")));
    EXPECT_EQ(restored(saved).inputs.delo, "1");
}

TEST(PropertyStoreSave, ByteOrderMarkIsKeptWhenPresentAndNeverAdded) {
    const auto withMark = saveToBytes("\xEF\xBB\xBF[TApplication.Form1]\r\n", sampleProperties());
    EXPECT_EQ(firstDifference("\xEF\xBB\xBF" + sampleWorkingFile, withMark), "");
    EXPECT_EQ(saveToBytes("[TApplication.Form1]\r\n", sampleProperties()), sampleWorkingFile);
}

TEST(PropertyStoreSave, Utf16FilesStayUtf16AndRestore) {
    SessionFile props = sampleProperties();
    props.inputs.prefix = "\xD0\x90\xD0\xA4"; // "АФ"
    for (std::string mark : {"\xFF\xFE", "\xFE\xFF"}) {
        SCOPED_TRACE(mark == "\xFF\xFE" ? "LE" : "BE");
        const auto saved = saveToBytes(mark, props);
        ASSERT_TRUE(saved.starts_with(mark));
        // Every character of this file is one 16-bit unit: twice the UTF-8 size, less the
        // extra byte of each Cyrillic letter.
        EXPECT_EQ(saved.size(), 2 + 2 * (saveToBytes("", props).size() - 2));
        EXPECT_EQ(restored(saved), props);
        EXPECT_EQ(saveToBytes(saved, props), saved);
    }
}

TEST(PropertyStoreRestore, SaveAndRestoreGiveTheSameProperties) {
    struct Case {
        const char* name;
        SessionFile props;
    };
    std::vector<Case> cases = {{"defaults", {}},
                               {"known layout", sampleProperties()},
                               {"everything unusual", unusualProperties()}};
    {
        SessionFile props;
        props.inputs.neobnlist = {""};
        cases.push_back({"one empty line", props});
    }
    {
        SessionFile props;
        props.inputs.prefix = "\xD0\x9A-1";
        props.inputs.obnlist = {"1", "", "", "2 3", "\xD1\x8F"};
        props.inputs.unolist = Lines(12, "x");
        props.place.left = -2147483647 - 1;
        props.place.width = 2147483647;
        props.inputs.toExcel = false;
        cases.push_back({"several lines, Cyrillic, extreme numbers", props});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restored(saveToBytes("", c.props), unusualProperties()), c.props);
    }
}

TEST(PropertyStoreRestore, AbsentKeysKeepTheirValueAbsentListsEmpty) {
    const auto props =
        restored("[TApplication.Form1]\r\nfond_Text=7\r\nForm1_Top=5\r\n", unusualProperties());
    SessionFile expected = unusualProperties();
    expected.inputs.fond = "7";
    expected.place.top = 5;
    expected.inputs.literalist = expected.inputs.neobnlist = expected.inputs.obnlist =
        expected.inputs.outlist = expected.inputs.passlist = expected.inputs.unolist = {};
    EXPECT_EQ(props, expected);
}

TEST(PropertyStoreRestore, EmptyOrForeignFileEmptiesOnlyTheLists) {
    SessionFile expected = unusualProperties();
    expected.inputs.literalist = expected.inputs.neobnlist = expected.inputs.obnlist =
        expected.inputs.outlist = expected.inputs.passlist = expected.inputs.unolist = {};
    for (std::string file : {"", "garbage", "delo_Text=5\n[TApplication.Form1]"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(restored(file, unusualProperties()), expected);
    }
}

TEST(PropertyStoreRestore, ValuesAreReadByTheirKind) {
    struct Case {
        const char* value;
        std::string text;
        int number;
        bool ticked;
    };
    const Case cases[] = {
        {"12", "12", 12, true},
        {"0", "0", 0, false},
        {"1", "1", 1, true},
        {"2", "2", 2, true},
        {"-15", "-15", -15, true},
        {"+7", "+7", 7, true},
        {"\" 3 \"", "3", 0, false}, // spaces inside quotes make no number
        {"'x'", "x", 0, false},
        {"", "", 0, false},
        {"abc", "abc", 0, false},
        {"12a", "12a", 0, false},
        {"1.5", "1.5", 0, false},
        {"$10", "$10", 0, false},
        {"+-1", "+-1", 0, false},
        {"2147483648", "2147483648", 0, false},
        {"-2147483648", "-2147483648", -2147483647 - 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string v = c.value;
        const auto props = restored("[TApplication.Form1]\r\nprefix_Text=" + v +
                                    "\r\nForm1_Left=" + v + "\r\ntoWord_Checked=" + v + "\r\n");
        EXPECT_EQ(props.inputs.prefix, c.text);
        EXPECT_EQ(props.place.left, c.number);
        EXPECT_EQ(props.inputs.toWord, c.ticked);
    }
}

TEST(PropertyStoreRestore, HandEditedFileInAnyLetterCase) {
    const auto props = restored("[TAPPLICATION.FORM1]\n"
                                "  DELO_TEXT = 4 \n"
                                "form1_width=800\n"
                                "ToExcel_Checked=0\n"
                                "[tapplication.form1.PASSLIST_lines]\n"
                                "COUNT=2\n"
                                "item1=b\n"
                                "ITEM0=a\n");
    EXPECT_EQ(props.inputs.delo, "4");
    EXPECT_EQ(props.place.width, 800);
    EXPECT_FALSE(props.inputs.toExcel);
    EXPECT_EQ(props.inputs.passlist, (Lines{"a", "b"}));
}

TEST(PropertyStoreRestore, ListCounts) {
    struct Case {
        const char* name;
        std::string section; // the lines of the outlist section
        Lines expected;
    };
    const Case cases[] = {
        {"all items", "Count=2\nItem0=a\nItem1=b\n", {"a", "b"}},
        {"absent items give empty lines", "Count=4\nItem2=c\n", {"", "", "c", ""}},
        {"count alone", "Count=1\n", {""}},
        {"one empty item", "Count=1\nItem0=\n", {""}},
        {"items beyond the count are ignored", "Count=1\nItem0=a\nItem1=b\n", {"a"}},
        {"zero", "Count=0\nItem0=a\n", {}},
        {"negative", "Count=-3\nItem0=a\n", {}},
        {"no number", "Count=two\nItem0=a\n", {}},
        {"beyond 32 bits", "Count=4294967297\nItem0=a\n", {}},
        {"no count", "Item0=a\n", {}},
        {"quoted count", "Count=\"2\"\nItem0=a\n", {"a", ""}},
        {"first of a repeated item", "Count=1\nItem0=a\nItem0=b\n", {"a"}},
        {"first of a repeated count", "Count=1\nCount=2\nItem0=a\nItem1=b\n", {"a"}},
        {"leading zeros name another key", "Count=2\nItem01=x\nItem1=b\n", {"", "b"}},
        {"signed index names another key", "Count=2\nItem+1=x\nItem-1=y\n", {"", ""}},
        {"values stripped and unquoted", "Count=2\nItem0=  a  \nItem1=' b '\n", {"a", " b "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto props = restored("[TApplication.Form1.outlist_Lines]\n" + c.section);
        EXPECT_EQ(props.inputs.outlist, c.expected);
    }
}

TEST(PropertyStoreRestore, RepeatedListSectionTheFirstCounts) {
    const auto props = restored("[TApplication.Form1.obnlist_Lines]\nCount=1\nItem0=first\n"
                                "[TApplication.Form1.obnlist_Lines]\nCount=2\nItem0=a\nItem1=b\n");
    EXPECT_EQ(props.inputs.obnlist, Lines{"first"});
}

TEST(PropertyStoreRestore, HugeCountsAreBoundedByTheFileSize) {
    // A file of N bytes gives all lists together at most N / 8 empty lines for absent items.
    const std::string file = "[TApplication.Form1.literalist_Lines]\nCount=2000000000\n"
                             "[TApplication.Form1.outlist_Lines]\nCount=2147483647\nItem0=a\n"
                             "[TApplication.Form1.unolist_Lines]\nCount=3\nItem0=x\nItem1=y\n"
                             "Item2=z\n";
    const std::size_t allowance = file.size() / 8;
    const auto props = restored(file);
    EXPECT_EQ(props.inputs.literalist, Lines(allowance, ""));
    EXPECT_EQ(props.inputs.outlist, Lines{"a"});
    // Items the file holds take nothing from the allowance.
    EXPECT_EQ(props.inputs.unolist, (Lines{"x", "y", "z"}));
}

TEST(PropertyStoreRestore, AnItemBeyondTheAllowanceEndsTheList) {
    std::string file =
        "[TApplication.Form1.outlist_Lines]\nCount=2000000\nItem0=a\nItem1000000=b\n";
    const std::size_t allowance = file.size() / 8;
    const auto props = restored(file);
    ASSERT_EQ(props.inputs.outlist.size(), 1 + allowance);
    EXPECT_EQ(props.inputs.outlist.front(), "a");
}

TEST(PropertyStoreRestore, MissingOrUnreadableFileChangesNothing) {
    TempDir dir;
    SessionFile props = unusualProperties();
    restore(dir / "talvinor.ini", props);
    EXPECT_EQ(props, unusualProperties());
    std::filesystem::create_directory(dir / "folder.ini");
    restore(dir / "folder.ini", props);
    EXPECT_EQ(props, unusualProperties());
}

TEST(PropertyStoreFile, FailedSaveThrowsNamingTheFileAndKeepsTheOldOne) {
    TempDir dir;
    const auto file = dir / "talvinor.ini";
    save(file, sampleProperties());
    for (auto failing :
         {WriteStep::CreateTemporary, WriteStep::Write, WriteStep::Flush, WriteStep::Rename}) {
        SCOPED_TRACE(int(failing));
        const test::FailingFileWriter writer(test::FailingFileWriter::at(failing));
        EXPECT_THAT([&] { save(file, SessionFile{}, writer); },
                    ::testing::ThrowsMessage<WriteError>(HasSubstr("talvinor.ini")));
        EXPECT_EQ(readFile(file), sampleWorkingFile);
    }
}

TEST(PropertyStoreFile, ExistingFileThatCannotBeReadIsNotOverwritten) {
    TempDir dir;
    const auto file = dir / "talvinor.ini";
    writeFile(file, "[Foreign]\r\nx=1\r\n");
    std::filesystem::permissions(file, std::filesystem::perms::none);
    if (std::ifstream(file).good())
        GTEST_SKIP() << "running with rights that read any file";
    EXPECT_THAT([&] { save(file, SessionFile{}); },
                ::testing::ThrowsMessage<WriteError>(HasSubstr("talvinor.ini")));
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    EXPECT_EQ(readFile(file), "[Foreign]\r\nx=1\r\n");
}

class FileCommands : public ::testing::Test {
protected:
    TempDir dir;
    const std::filesystem::path working = dir / "talvinor.ini";
};

TEST_F(FileCommands, NewClearsInputsKeepsPrefixAndPlace) {
    SessionFile props = unusualProperties();
    clearForNew(props.inputs);
    save(working, props);
    SessionFile expected = unusualProperties();
    expected.inputs.fond = expected.inputs.Opic = expected.inputs.delo = expected.inputs.list = "0";
    expected.inputs.literalist = expected.inputs.neobnlist = expected.inputs.obnlist =
        expected.inputs.outlist = expected.inputs.passlist = expected.inputs.unolist = {};
    EXPECT_EQ(props, expected);
    EXPECT_EQ(props.inputs.prefix, "p");
    SessionFile back;
    restore(working, back);
    EXPECT_EQ(back, expected);
}

TEST_F(FileCommands, OpenCopiesTheDataFileWithItsTimeAndRestores) {
    save(working, SessionFile{});
    const auto data = dir / "case.data";
    writeFile(data, sampleWorkingFile);
    const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
    std::filesystem::last_write_time(data, stamp);

    SessionFile props = unusualProperties();
    openDataFile(data, working, props);
    EXPECT_EQ(props, sampleProperties());
    EXPECT_EQ(readFile(working), sampleWorkingFile);
    // The time as the file system holds it (Windows keeps what the test set to the second).
    EXPECT_EQ(std::filesystem::last_write_time(working), std::filesystem::last_write_time(data));
}

TEST_F(FileCommands, OpenOfAMissingNameReloadsTheWorkingFile) {
    save(working, sampleProperties());
    SessionFile props = unusualProperties();
    openDataFile(dir / "missing.data", working, props);
    EXPECT_EQ(props, sampleProperties());
    EXPECT_EQ(readFile(working), sampleWorkingFile);
}

// 3,000 bytes of noise, the same on every run.
std::string noise() {
    std::string bytes(3000, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

TEST_F(FileCommands, OpenRefusesAFileWithoutAnyKeyOfTheInventoryAndChangesNothing) {
    const struct {
        const char* name;
        std::string bytes;
        bool holds;
    } cases[] = {
        {"noise", noise(), false},
        {"empty", "", false},
        {"another program's INI", "[Settings]\r\nfond_Text=5\r\n", false},
        {"the main section with foreign keys", "[TApplication.Form1]\r\nRecent=1\r\nText=5\r\n",
         false},
        {"a section beside a list's", "[TApplication.Form1.passlist]\r\nCount=1\r\n", false},
        {"one key of the main section", "[TApplication.Form1]\r\nfond_Text=5\r\n", true},
        {"a window key only", "[TApplication.Form1]\r\nForm1_Left=5\r\n", true},
        {"a box only", "[TApplication.Form1]\r\ntoWord_Checked=0\r\n", true},
        {"a list section only", "[TApplication.Form1.passlist_Lines]\r\nCount=1\r\nItem0=3\r\n",
         true},
        {"an empty list section", "[TApplication.Form1.unolist_Lines]\r\n", true},
        {"another letter case", "[tapplication.form1]\r\nFOND_TEXT=5\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(holdsInventoryData(c.bytes), c.holds);
        save(working, sampleProperties());
        const auto data = dir / "мусор.data";
        writeFile(data, c.bytes);

        SessionFile props = unusualProperties();
        int asked = 0;
        const auto opened = openDataFile(data, working, props, systemFileWriter(), [&] {
            ++asked;
            return true;
        });
        // A refused file is never worth a question.
        EXPECT_EQ(asked, c.holds ? 1 : 0);
        if (c.holds) {
            EXPECT_TRUE(opened.copied);
            EXPECT_EQ(opened.refusal, std::nullopt);
            EXPECT_EQ(readFile(working), c.bytes);
            continue;
        }
        ASSERT_TRUE(opened.refusal);
        EXPECT_EQ(opened.refusal->reason, FileRefusal::Reason::NoInventoryData);
        EXPECT_FALSE(opened.copied);
        EXPECT_EQ(props, unusualProperties());
        EXPECT_EQ(readFile(working), sampleWorkingFile);
    }
}

TEST_F(FileCommands, OpenThatMayNotReplaceChangesNothing) {
    save(working, sampleProperties());
    const auto data = dir / "case.data";
    writeFile(data, "[TApplication.Form1]\r\nfond_Text=5\r\n");
    for (const auto& chosen : {data, dir / "missing.data"}) {
        SCOPED_TRACE(chosen.filename().string());
        SessionFile props = unusualProperties();
        const auto opened =
            openDataFile(chosen, working, props, systemFileWriter(), [] { return false; });
        EXPECT_TRUE(opened.declined);
        EXPECT_FALSE(opened.copied);
        EXPECT_EQ(props, unusualProperties());
        EXPECT_EQ(readFile(working), sampleWorkingFile);
    }
}

TEST_F(FileCommands, SnapshotWritesTheWorkingFileAndItsCopy) {
    const auto data = dir / "copy.data";
    writeFile(data, "old data file");
    saveSnapshot(working, sampleProperties(), data);
    EXPECT_EQ(readFile(working), sampleWorkingFile);
    EXPECT_EQ(readFile(data), sampleWorkingFile);
    EXPECT_EQ(std::filesystem::last_write_time(data), std::filesystem::last_write_time(working));

    // Save after Open writes the working file only.
    SessionFile props;
    openDataFile(data, working, props);
    props.inputs.fond = "99";
    save(working, props);
    EXPECT_EQ(readFile(data), sampleWorkingFile);
}

TEST_F(FileCommands, SnapshotIntoAMissingFolderCopiesNothingSilently) {
    saveSnapshot(working, sampleProperties(), dir / "DATA" / "x.data");
    EXPECT_EQ(readFile(working), sampleWorkingFile);
    EXPECT_FALSE(std::filesystem::exists(dir / "DATA"));
}

TEST_F(FileCommands, SnapshotWhoseSaveFailsCopiesNothing) {
    const test::FailingFileWriter writer(
        [&](WriteStep, const std::filesystem::path& target) { return target == working; });
    EXPECT_THROW(saveSnapshot(working, sampleProperties(), dir / "x.data", writer), WriteError);
    EXPECT_FALSE(std::filesystem::exists(dir / "x.data"));
}

} // namespace
} // namespace talvinor::store
