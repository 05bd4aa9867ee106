// The INI reader and the restore of a whole data file.
//
// An input that begins with "*N" and a line break is a data file of the rest repeated N times
// (to just beyond the largest file a restore reads): only its restore runs, held to the memory
// bound against its size.
// Every input is first restored as a data file of its own: that never fails and the lists it
// gives stay within what the file's size allows. Then the input is split at its first NUL byte
// into a description of the window's properties and the bytes of an existing working file (an
// input without NUL serves as both). The properties are saved over the existing bytes and
// restored into the designed defaults: every property must come back exactly as the reading
// rules make of what the writer wrote (spaces and control characters at the ends stripped,
// line breaks inside a value written as spaces, a surrounding pair of equal quotes dropped),
// and every section and key the store does not own must read as it did before the save.
#include "fuzz_support.h"
#include "store/ini.h"
#include "store/property_store.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace talvinor;
using fuzz::check;
using Lines = std::vector<std::string>;

// The most memory a restore may take: a fixed allowance and a multiple of the file's size (the
// worst file takes 20 bytes per byte: one-letter lines, each a string of its own, beside a
// count that takes the whole allowance of missing lines).
constexpr std::size_t memoryPerFileByte = 24;
constexpr std::size_t fixedMemory = 64 * 1024;
// Expanded data files reach a little beyond the largest file a restore reads.
constexpr std::size_t maxExpandedFile = std::size_t(store::maxFileSize) + (64u << 10);

std::string_view strip(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) < 33)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 33)
        text.remove_suffix(1);
    return text;
}

std::string_view unquote(std::string_view text) {
    if (text.size() >= 2 && text.front() == text.back() &&
        (text.front() == '"' || text.front() == '\''))
        return text.substr(1, text.size() - 2);
    return text;
}

std::string lineBreaksAsSpaces(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    return line;
}

// An edit's text: stripped when saved, then read back from its key line.
std::string expectedText(std::string_view text) {
    return std::string(strip(unquote(lineBreaksAsSpaces(strip(text)))));
}

// A list line: saved as it is, read back from its key line.
std::string expectedLine(std::string_view line) {
    return std::string(unquote(strip(lineBreaksAsSpaces(line))));
}

std::string describe(const Lines& lines) {
    std::string text = std::to_string(lines.size()) + " lines";
    for (const auto& line : lines)
        text += " [" + line + "]";
    return text;
}

void checkText(const std::string& restored, const std::string& saved, const char* what) {
    const std::string expected = expectedText(saved);
    if (restored != expected)
        fuzz::fail(what,
                   "saved [" + saved + "] expected [" + expected + "] restored [" + restored + "]");
}

void checkLines(const Lines& restored, const Lines& saved, const char* what) {
    Lines expected;
    for (const auto& line : saved)
        expected.push_back(expectedLine(line));
    if (restored != expected)
        fuzz::fail(what, "saved " + describe(saved) + " restored " + describe(restored));
}

std::string text(FuzzedDataProvider& in) {
    return in.ConsumeRandomLengthString(200);
}

Lines lines(FuzzedDataProvider& in) {
    Lines result(in.ConsumeIntegralInRange<std::size_t>(0, 5));
    for (auto& line : result)
        line = text(in);
    return result;
}

store::SessionFile propertiesFrom(std::string_view description) {
    FuzzedDataProvider in(reinterpret_cast<const std::uint8_t*>(description.data()),
                          description.size());
    store::SessionFile p;
    p.inputs.delo = text(in);
    p.inputs.fond = text(in);
    p.inputs.list = text(in);
    p.inputs.Opic = text(in);
    p.inputs.prefix = text(in);
    p.inputs.literalist = lines(in);
    p.inputs.neobnlist = lines(in);
    p.inputs.obnlist = lines(in);
    p.inputs.outlist = lines(in);
    p.inputs.passlist = lines(in);
    p.inputs.unolist = lines(in);
    p.place.height = in.ConsumeIntegral<int>();
    p.place.left = in.ConsumeIntegral<int>();
    p.place.top = in.ConsumeIntegral<int>();
    p.place.width = in.ConsumeIntegral<int>();
    p.inputs.toExcel = in.ConsumeBool();
    p.inputs.toWord = in.ConsumeBool();
    return p;
}

// The window's texts are Unicode; a working file in UTF-16 can only carry valid UTF-8.
void makeValidUtf8(store::SessionFile& p) {
    for (auto* t :
         {&p.inputs.delo, &p.inputs.fond, &p.inputs.list, &p.inputs.Opic, &p.inputs.prefix})
        *t = fuzz::validUtf8(*t);
    for (auto* l : {&p.inputs.literalist, &p.inputs.neobnlist, &p.inputs.obnlist, &p.inputs.outlist,
                    &p.inputs.passlist, &p.inputs.unolist})
        for (auto& line : *l)
            line = fuzz::validUtf8(line);
}

const std::string_view ownedMainKeys[] = {
    "delo_Text",   "fond_Text", "Form1_Height", "Form1_Left",      "list_Text",     "Opic_Text",
    "prefix_Text", "Form1_Top", "Form1_Width",  "toExcel_Checked", "toWord_Checked"};
const std::string_view listNames[] = {"literalist", "neobnlist", "obnlist",
                                      "outlist",    "passlist",  "unolist"};

bool ownedSection(std::string_view name) {
    if (store::sameIniName(name, store::mainSection))
        return true;
    for (const auto list : listNames)
        if (store::sameIniName(name, std::string(store::mainSection) + "." + std::string(list) +
                                         "_Lines"))
            return true;
    return false;
}

bool ownedMainKey(std::string_view key) {
    for (const auto owned : ownedMainKeys)
        if (store::sameIniName(key, owned))
            return true;
    return false;
}

using Keys = std::vector<std::pair<std::string, std::string>>;

Keys keysOf(const store::IniDocument& ini, std::string_view section) {
    Keys keys;
    ini.forEachKey(section, [&](std::string_view key, std::string_view value) {
        keys.emplace_back(key, value);
    });
    return keys;
}

// The names of the sections, from the document's own lines.
std::vector<std::string> sectionNames(const store::IniDocument& ini) {
    store::IniDocument utf8 = ini;
    utf8.setEncoding(store::IniEncoding::Utf8);
    const std::string text = utf8.toBytes();
    std::vector<std::string> names;
    for (const auto line : fuzz::splitAt(text, '\n')) {
        const auto l = strip(line);
        if (l.size() >= 2 && l.front() == '[' && l.back() == ']')
            names.emplace_back(l.substr(1, l.size() - 2));
    }
    return names;
}

void checkForeignContentKept(const store::IniDocument& before, const store::IniDocument& after) {
    for (const auto& name : sectionNames(before)) {
        if (ownedSection(name))
            continue;
        check(keysOf(before, name) == keysOf(after, name), "a foreign section changed", name);
    }
    for (const auto& [key, value] : keysOf(before, store::mainSection)) {
        if (ownedMainKey(key))
            continue;
        check(before.value(store::mainSection, key) == after.value(store::mainSection, key),
              "a foreign key of the main section changed", key);
    }
}

void checkRawRestore(std::string_view bytes) {
    store::SessionFile restored;
    {
        const fuzz::MemoryUse memory;
        store::restoreFromBytes(bytes, restored);
        memory.checkWithin(memoryPerFileByte, bytes.size(), fixedMemory,
                           "a restore's memory out of proportion to the file");
    }
    // Missing items cost one line per 8 bytes of the file, present ones take at least
    // "Item0=" and a line break.
    std::size_t lineCount = 0;
    for (const auto* l :
         {&restored.inputs.literalist, &restored.inputs.neobnlist, &restored.inputs.obnlist,
          &restored.inputs.outlist, &restored.inputs.passlist, &restored.inputs.unolist})
        lineCount += l->size();
    check(lineCount <= bytes.size() / 8 + bytes.size() / 6, "more list lines than the file holds");

    // Reading what was written gives the same document again.
    const std::string once = store::IniDocument::fromBytes(bytes).toBytes();
    const std::string twice = store::IniDocument::fromBytes(once).toBytes();
    check(once == twice, "a document read and written twice changes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.starts_with('*') && input.find('\n') != std::string_view::npos) {
        // A data file of many megabytes from a short input: "*N", a line break, and the bytes
        // to repeat N times.
        const auto count = input.substr(1, input.find('\n') - 1);
        std::size_t copies = 0;
        std::from_chars(count.data(), count.data() + count.size(), copies);
        const std::string_view once = input.substr(count.size() + 2);
        if (once.empty())
            return 0;
        copies = std::min(copies, fuzz::largeInputLimit(maxExpandedFile) / once.size());
        std::string file;
        file.reserve(copies * once.size());
        for (std::size_t i = 0; i < copies; ++i)
            file += once;
        checkRawRestore(file);
        return 0;
    }
    checkRawRestore(input);

    const auto nul = input.find('\0');
    const std::string_view description = input.substr(0, nul);
    const std::string_view existing = nul == std::string_view::npos ? input : input.substr(nul + 1);

    store::SessionFile saved = propertiesFrom(description);
    const auto before = store::IniDocument::fromBytes(existing);
    if (before.encoding() == store::IniEncoding::Utf16Le ||
        before.encoding() == store::IniEncoding::Utf16Be)
        makeValidUtf8(saved);

    const std::string written = store::saveToBytes(existing, saved);
    check(store::saveToBytes(written, saved) == written, "a second save changes the file");
    const auto after = store::IniDocument::fromBytes(written);
    check(after.encoding() == before.encoding(), "the save changed the encoding");
    checkForeignContentKept(before, after);

    store::SessionFile restored;
    if (store::restoreFromBytes(written, restored)) {
        // Refused whole: only inputs beyond the controls' bounds may be, and nothing is read.
        check(store::checkBounds(saved).has_value(), "inputs within the bounds were refused");
        check(restored == store::SessionFile{}, "a refused file changed the inputs");
        return 0;
    }
    checkText(restored.inputs.delo, saved.inputs.delo, "delo");
    checkText(restored.inputs.fond, saved.inputs.fond, "fond");
    checkText(restored.inputs.list, saved.inputs.list, "list");
    checkText(restored.inputs.Opic, saved.inputs.Opic, "Opic");
    checkText(restored.inputs.prefix, saved.inputs.prefix, "prefix");
    checkLines(restored.inputs.literalist, saved.inputs.literalist, "literalist");
    checkLines(restored.inputs.neobnlist, saved.inputs.neobnlist, "neobnlist");
    checkLines(restored.inputs.obnlist, saved.inputs.obnlist, "obnlist");
    checkLines(restored.inputs.outlist, saved.inputs.outlist, "outlist");
    checkLines(restored.inputs.passlist, saved.inputs.passlist, "passlist");
    checkLines(restored.inputs.unolist, saved.inputs.unolist, "unolist");
    check(restored.place.height == saved.place.height, "Form1_Height");
    check(restored.place.left == saved.place.left, "Form1_Left");
    check(restored.place.top == saved.place.top, "Form1_Top");
    check(restored.place.width == saved.place.width, "Form1_Width");
    check(restored.inputs.toExcel == saved.inputs.toExcel, "toExcel");
    check(restored.inputs.toWord == saved.inputs.toWord, "toWord");
    return 0;
}
