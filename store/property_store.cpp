#include "store/property_store.h"

#include "store/file_writer.h"
#include "store/ini.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace talvinor::store {

namespace {

using Lines = std::vector<std::string>;

// Calls visit(key, field) for every persisted property in the order they are written and read.
// The key is the control's name and the property's; files written by earlier versions depend
// on these names and on this order.
template <typename Session, typename Visit> void forEachProperty(Session& session, Visit&& visit) {
    auto& inputs = session.inputs;
    auto& place = session.place;
    visit("delo_Text", inputs.delo);
    visit("fond_Text", inputs.fond);
    visit("Form1_Height", place.height);
    visit("Form1_Left", place.left);
    visit("list_Text", inputs.list);
    visit("literalist_Lines", inputs.literalist);
    visit("neobnlist_Lines", inputs.neobnlist);
    visit("obnlist_Lines", inputs.obnlist);
    visit("Opic_Text", inputs.Opic);
    visit("outlist_Lines", inputs.outlist);
    visit("passlist_Lines", inputs.passlist);
    visit("prefix_Text", inputs.prefix);
    visit("Form1_Top", place.top);
    visit("unolist_Lines", inputs.unolist);
    visit("Form1_Width", place.width);
    visit("toExcel_Checked", inputs.toExcel);
    visit("toWord_Checked", inputs.toWord);
}

// Departure: a Count cannot allocate beyond what the file can hold.
// The fewest bytes one item line of a list takes in a file: "Item0=" and a line break.
constexpr std::size_t bytesPerItemLine = 8;

constexpr std::string_view itemPrefix = "Item";

std::string listSection(std::string_view key) {
    return std::string(mainSection) + "." + std::string(key);
}

// A decimal integer with an optional sign that fits in 32 bits; nothing for any other text.
std::optional<int> readDecimal(std::string_view text) {
    const bool plus = text.starts_with('+');
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-'))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The index of an item key: "Item" (any letter case) and a decimal index as the program
// writes it, without sign or leading zeros; nothing for any other key.
std::optional<std::size_t> itemIndex(std::string_view key) {
    if (key.size() <= itemPrefix.size() || key.size() > itemPrefix.size() + 10)
        return std::nullopt;
    if (!sameIniName(key.substr(0, itemPrefix.size()), itemPrefix))
        return std::nullopt;
    const auto digits = key.substr(itemPrefix.size());
    if (digits.size() > 1 && digits.front() == '0')
        return std::nullopt;
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return index;
}

// --- save -------------------------------------------------------------------------------

void writeProperty(IniDocument& ini, std::string_view key, const std::string& text) {
    ini.setValue(mainSection, key, stripped(text));
}

void writeProperty(IniDocument& ini, std::string_view key, int number) {
    ini.setValue(mainSection, key, std::to_string(number));
}

void writeProperty(IniDocument& ini, std::string_view key, bool ticked) {
    ini.setValue(mainSection, key, ticked ? "1" : "0");
}

void writeProperty(IniDocument& ini, std::string_view key, const Lines& lines) {
    const auto section = listSection(key);
    ini.removeSection(section);
    if (lines.empty())
        return;
    ini.appendSection(section);
    ini.appendKey("Count", std::to_string(lines.size()));
    std::string item(itemPrefix);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        item.resize(itemPrefix.size());
        item += std::to_string(i);
        ini.appendKey(item, lines[i]);
    }
}

// --- restore ----------------------------------------------------------------------------

class Reader {
public:
    Reader(const IniDocument& ini, std::size_t fileSize)
        : m_ini(ini), m_emptyLinesLeft(fileSize / bytesPerItemLine) {}

    void read(std::string_view key, std::string& text) const {
        if (auto value = m_ini.value(mainSection, key))
            text = stripped(*value);
    }

    void read(std::string_view key, int& number) const {
        if (auto value = m_ini.value(mainSection, key))
            number = readDecimal(*value).value_or(0);
    }

    void read(std::string_view key, bool& ticked) const {
        if (auto value = m_ini.value(mainSection, key))
            ticked = readDecimal(*value).value_or(0) != 0;
    }

    void read(std::string_view key, Lines& lines) {
        const auto section = listSection(key);
        const auto count = readDecimal(m_ini.value(section, "Count").value_or(""));
        if (!count || *count <= 0) {
            lines.clear();
            return;
        }
        lines = readItems(section, std::size_t(*count));
    }

private:
    // Lines 0 .. count-1 of a list section: the values of the item keys the section holds
    // (the first of a repeated key counts), empty lines for the missing ones while the
    // allowance of empty lines lasts.
    Lines readItems(const std::string& section, std::size_t count) {
        std::vector<std::pair<std::size_t, std::string>> items;
        m_ini.forEachKey(section, [&](std::string_view key, std::string_view value) {
            if (auto index = itemIndex(key); index && *index < count)
                items.emplace_back(*index, value);
        });
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });

        Lines lines;
        lines.reserve(std::min(count, items.size() + m_emptyLinesLeft));
        for (auto& [index, value] : items) {
            if (index < lines.size())
                continue; // a repeated key
            const auto missing = index - lines.size();
            if (missing > m_emptyLinesLeft) {
                lines.resize(lines.size() + m_emptyLinesLeft);
                m_emptyLinesLeft = 0;
                return lines;
            }
            m_emptyLinesLeft -= missing;
            lines.resize(index);
            lines.push_back(std::move(value));
        }
        const auto tail = std::min(count - lines.size(), m_emptyLinesLeft);
        m_emptyLinesLeft -= tail;
        lines.resize(lines.size() + tail);
        return lines;
    }

    const IniDocument& m_ini;
    std::size_t m_emptyLinesLeft; // empty lines for missing items that lists may still get
};

} // namespace

std::string saveToBytes(std::string_view existing, const SessionFile& session) {
    auto ini = IniDocument::fromBytes(existing);
    forEachProperty(
        session, [&](std::string_view key, const auto& field) { writeProperty(ini, key, field); });
    return ini.toBytes();
}

void restoreFromBytes(std::string_view bytes, SessionFile& session) noexcept {
    try {
        const auto ini = IniDocument::fromBytes(bytes);
        Reader reader(ini, bytes.size());
        forEachProperty(session,
                        [&](std::string_view key, auto& field) { reader.read(key, field); });
    } catch (...) {
        // An error while reading stops the reading; what was read until then stays.
    }
}

void save(const std::filesystem::path& file, const SessionFile& session, const FileWriter& writer) {
    std::string existing;
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) {
        try {
            existing = readWholeFile(file);
        } catch (const std::exception&) {
            // Writing without the old content would lose its foreign sections and keys.
            throw WriteError(file, "the existing file cannot be read");
        }
    }
    writer.write(file, saveToBytes(existing, session));
}

void restore(const std::filesystem::path& file, SessionFile& session) noexcept {
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            return;
        restoreFromBytes(readWholeFile(file), session);
    } catch (...) {
        // A file that cannot be read restores nothing.
    }
}

void clearForNew(Inputs& inputs) {
    // Copied from one string: GCC 12 warns falsely (-Wrestrict) on assigning a literal here.
    const std::string zero(1, '0');
    inputs.fond = zero;
    inputs.Opic = zero;
    inputs.delo = zero;
    inputs.list = zero;
    for (auto* lines : {&inputs.literalist, &inputs.passlist, &inputs.obnlist, &inputs.neobnlist,
                        &inputs.outlist, &inputs.unolist})
        lines->clear();
}

bool openDataFile(const std::filesystem::path& chosen, const std::filesystem::path& workingFile,
                  SessionFile& session, const FileWriter& writer) {
    const bool copied = writer.copy(chosen, workingFile);
    restore(workingFile, session);
    return copied;
}

bool saveAs(const std::filesystem::path& workingFile, const SessionFile& session,
            const std::filesystem::path& destination, const FileWriter& writer) {
    save(workingFile, session, writer);
    return writer.copy(workingFile, destination);
}

} // namespace talvinor::store
