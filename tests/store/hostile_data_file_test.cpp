// Data files come from elsewhere: whatever they hold, a restore must neither crash, hang nor
// take memory out of proportion to the file, and a save over them must still write the store's
// own keys so that they read back.
#include "store/property_store.h"
#include "support/counting_allocator.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace talvinor::store {
namespace {

// The most memory one restore may take: a fixed allowance and a multiple of the file's size.
// The worst file found takes 20 bytes per byte: one-letter lines, each held as a string of its
// own (16), beside a huge count that takes the whole allowance of empty lines (4).
constexpr std::size_t memoryPerFileByte = 24;
constexpr std::size_t fixedMemory = 64 * 1024;

// Peak bytes allocated while one call runs, above what was in use before it.
template <typename Call> std::size_t peakOf(Call&& call) {
    const test::PeakMemory memory;
    call();
    return memory.peak();
}

std::size_t peakOfRestore(std::string_view file, SessionFile& props) {
    return peakOf([&] { restoreFromBytes(file, props); });
}

std::size_t listLines(const SessionFile& p) {
    return p.inputs.literalist.size() + p.inputs.neobnlist.size() + p.inputs.obnlist.size() +
           p.inputs.outlist.size() + p.inputs.passlist.size() + p.inputs.unolist.size();
}

// Files made of the pieces a real file has, broken in every way that matters here.
class BrokenFiles {
public:
    explicit BrokenFiles(unsigned seed) : m_random(seed) {}

    std::string next() {
        std::string text;
        const auto pieces = pick(60);
        for (std::size_t i = 0; i < pieces; ++i) {
            text += piece();
            text += pickOf({"\r\n", "\n", "\r", "", "\r\n\r\n"});
        }
        if (pick(8) == 0)
            flipBytes(text);
        switch (pick(10)) {
        case 0:
            return "\xEF\xBB\xBF" + text;
        case 1:
            return "\xFF\xFE" + widened(text, false);
        case 2:
            return "\xFE\xFF" + widened(text, true);
        case 3:
            return (pick(2) ? "\xFF\xFE" : "\xFE\xFF") + text; // 8-bit text behind a UTF-16 mark
        default:
            return text;
        }
    }

private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_random);
    }

    template <std::size_t N> std::string pickOf(const char* const (&choices)[N]) {
        return choices[pick(N)];
    }

    std::string garbage(std::size_t length) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i)
            bytes += char(pick(256));
        return bytes;
    }

    std::string randomCase(std::string name) {
        for (auto& c : name) {
            if (pick(4) == 0)
                c = char(c ^ 0x20);
        }
        return name;
    }

    std::string section() {
        std::string name =
            pickOf({"TApplication.Form1", "TApplication.Form1.literalist_Lines",
                    "TApplication.Form1.neobnlist_Lines", "TApplication.Form1.obnlist_Lines",
                    "TApplication.Form1.outlist_Lines", "TApplication.Form1.passlist_Lines",
                    "TApplication.Form1.unolist_Lines", "Foreign", ""});
        if (pick(3) == 0)
            name = randomCase(name);
        return pickOf({"[", "[", " [", "[["}) + name + pickOf({"]", "]", "] ", "", "]]"});
    }

    std::string number() {
        return pickOf({"2000000000", "2147483647", "2147483648", "-1",   "-2147483648",
                       "0",          "1",          "3",          "17",   "99999999999999999999",
                       "abc",        "",           "\"5\"",      " 12 ", "1e9",
                       "0x10",       "$FF",        "+4",         "--1",  "\xD0\xB4"});
    }

    std::string key() {
        switch (pick(4)) {
        case 0:
            return pickOf({"Count", "COUNT", "count ", "Count"});
        case 1:
            return randomCase("Item") + std::to_string(pick(3) ? pick(40) : m_random());
        case 2:
            return pickOf({"delo_Text", "fond_Text", "list_Text", "Opic_Text", "prefix_Text",
                           "Form1_Height", "Form1_Left", "Form1_Top", "Form1_Width",
                           "toExcel_Checked", "toWord_Checked"});
        default:
            return garbage(pick(6));
        }
    }

    std::string piece() {
        switch (pick(12)) {
        case 0:
        case 1:
            return section();
        case 2:
        case 3:
        case 4:
            return key() + pickOf({"=", " = ", "==", ""}) + number();
        case 5:
            return key() + "=" + garbage(pick(20));
        case 6:
            return ";" + garbage(pick(10));
        case 7:
            return pickOf({"\x80", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF", "\xFE"});
        case 8:
            // Now and then a line of a megabyte.
            return pick(400) == 0 ? std::string(1 << 20, pickOf({"a", "=", "[", "\""})[0])
                                  : garbage(pick(40));
        default:
            return garbage(pick(8));
        }
    }

    void flipBytes(std::string& text) {
        for (std::size_t i = 0, n = pick(8); i < n && !text.empty(); ++i)
            text[pick(text.size())] = char(pick(256));
    }

    // ASCII-looking UTF-16: every byte becomes one unit, sometimes with a byte cut at the end.
    std::string widened(const std::string& text, bool bigEndian) {
        std::string wide;
        for (char c : text) {
            wide += bigEndian ? '\0' : c;
            wide += bigEndian ? c : '\0';
        }
        if (!wide.empty() && pick(4) == 0)
            wide.pop_back();
        return wide;
    }

    std::mt19937 m_random;
};

SessionFile wellKnown() {
    SessionFile props;
    props.inputs.delo = "1";
    props.inputs.fond = "12";
    props.inputs.prefix = "\xD0\x90";
    props.place.top = 10;
    props.inputs.toWord = false;
    props.inputs.obnlist = {"5 7", ""};
    props.inputs.unolist = {""};
    return props;
}

TEST(HostileDataFile, GeneratedBrokenFilesRestoreWithinBoundsAndSaveOverThem) {
    BrokenFiles files(20240611);
    for (int round = 0; round < 3000; ++round) {
        const auto file = files.next();
        SCOPED_TRACE("file " + std::to_string(round) + " of " + std::to_string(file.size()) +
                     " bytes");
        SessionFile props;
        const auto peak = peakOfRestore(file, props);
        ASSERT_LE(peak, fixedMemory + memoryPerFileByte * file.size());
        // Items need at least "Item0=" each; empty lines for absent items one per 8 bytes.
        ASSERT_LE(listLines(props), file.size() / 6 + file.size() / 8 + 1);

        SessionFile back;
        restoreFromBytes(saveToBytes(file, wellKnown()), back);
        ASSERT_EQ(back, wellKnown());
    }
}

TEST(HostileDataFile, WorstCasesStayWithinBounds) {
    std::string counts;
    for (const char* list :
         {"literalist", "neobnlist", "obnlist", "outlist", "passlist", "unolist"}) {
        counts += "[TApplication.Form1.";
        counts += list;
        counts += "_Lines]\nCount=2000000000\n";
    }
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"six huge counts in a padded file", counts + std::string(1 << 20, ';')},
        {"a million one-letter lines",
         [] {
             std::string f = "[TApplication.Form1.outlist_Lines]\nCount=2000000000\n";
             for (int i = 0; i < 1000000; ++i)
                 f += "a\n";
             return f;
         }()},
        {"a million items",
         [] {
             std::string f = "[TApplication.Form1.outlist_Lines]\nCount=1000000\n";
             for (int i = 0; i < 1000000; ++i)
                 f += "Item" + std::to_string(i) + "=\n";
             return f;
         }()},
        {"a million repeated sections",
         [] {
             std::string f;
             for (int i = 0; i < 1000000; ++i)
                 f += "[TApplication.Form1]\n";
             return f;
         }()},
        {"a line of 8 megabytes", "[TApplication.Form1]\nprefix_Text=" + std::string(8 << 20, 'x')},
        {"a megabyte of line breaks", std::string(1 << 20, '\n') + counts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFile props;
        const auto peak = peakOfRestore(c.file, props);
        EXPECT_LE(peak, fixedMemory + memoryPerFileByte * c.file.size())
            << double(peak) / double(c.file.size()) << " bytes per file byte";
        EXPECT_LE(listLines(props), c.file.size() / 8 + 1000000);

        SessionFile back;
        restoreFromBytes(saveToBytes(c.file, wellKnown()), back);
        EXPECT_EQ(back, wellKnown());
    }
}

TEST(HostileDataFile, RestoreAndSaveOfAFileAtTheBoundStayUnderAFixedCap) {
    // Files are refused beyond maxFileSize, so the bound per file byte makes a fixed cap.
    constexpr std::size_t cap = fixedMemory + memoryPerFileByte * std::size_t(maxFileSize);
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"one-letter lines",
         [] {
             std::string f;
             while (f.size() + 2 <= maxFileSize)
                 f += "a\n";
             return f;
         }()},
        {"empty items of full lists, then one-letter lines",
         [] {
             std::string f;
             for (const char* list :
                  {"literalist", "neobnlist", "obnlist", "outlist", "passlist", "unolist"}) {
                 f += std::string("[TApplication.Form1.") + list + "_Lines]\nCount=1000\n";
                 for (int i = 0; i < 1000; ++i)
                     f += "Item" + std::to_string(i) + "=\n";
             }
             f += "[Foreign]\n";
             while (f.size() + 2 <= maxFileSize)
                 f += "a\n";
             return f;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFile props;
        const auto restorePeak = peakOfRestore(c.file, props);
        EXPECT_LE(restorePeak, cap) << restorePeak / 1'000'000 << " MB";
        std::size_t written = 0;
        const auto savePeak = peakOf([&] { written = saveToBytes(c.file, props).size(); });
        EXPECT_LE(savePeak, cap) << savePeak / 1'000'000 << " MB";
        EXPECT_GT(written, c.file.size());
    }
}

} // namespace
} // namespace talvinor::store
