#include "store/property_store.h"

#include "store/file_writer.h"
#include "store/ini.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>
#include <variant>

namespace talvinor::store {

namespace {

using Lines = std::vector<std::string>;
using Member = std::variant<std::string SessionProperties::*, int SessionProperties::*,
                            bool SessionProperties::*, Lines SessionProperties::*>;

struct Persisted {
    std::string_view key; // key in the main section, or the suffix of a list's section
    Member member;
};

// The persisted properties in the order they are written and read. The key is the control's
// name and the property's; files written by earlier versions depend on these names.
const Persisted kPersisted[] = {
    {"delo_Text", &SessionProperties::delo},
    {"fond_Text", &SessionProperties::fond},
    {"Form1_Height", &SessionProperties::Form1_Height},
    {"Form1_Left", &SessionProperties::Form1_Left},
    {"list_Text", &SessionProperties::list},
    {"literalist_Lines", &SessionProperties::literalist},
    {"neobnlist_Lines", &SessionProperties::neobnlist},
    {"obnlist_Lines", &SessionProperties::obnlist},
    {"Opic_Text", &SessionProperties::Opic},
    {"outlist_Lines", &SessionProperties::outlist},
    {"passlist_Lines", &SessionProperties::passlist},
    {"prefix_Text", &SessionProperties::prefix},
    {"Form1_Top", &SessionProperties::Form1_Top},
    {"unolist_Lines", &SessionProperties::unolist},
    {"Form1_Width", &SessionProperties::Form1_Width},
    {"toExcel_Checked", &SessionProperties::toExcel},
    {"toWord_Checked", &SessionProperties::toWord},
};

// The fewest bytes one item line of a list takes in a file: "Item0=" and a line break.
constexpr std::size_t kBytesPerItemLine = 8;

constexpr std::string_view kItemPrefix = "Item";

std::string listSection(std::string_view key) {
    return std::string(kMainSection) + "." + std::string(key);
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
    if (key.size() <= kItemPrefix.size() || key.size() > kItemPrefix.size() + 10)
        return std::nullopt;
    if (!sameIniName(key.substr(0, kItemPrefix.size()), kItemPrefix))
        return std::nullopt;
    const auto digits = key.substr(kItemPrefix.size());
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
    ini.setValue(kMainSection, key, stripped(text));
}

void writeProperty(IniDocument& ini, std::string_view key, int number) {
    ini.setValue(kMainSection, key, std::to_string(number));
}

void writeProperty(IniDocument& ini, std::string_view key, bool ticked) {
    ini.setValue(kMainSection, key, ticked ? "1" : "0");
}

void writeProperty(IniDocument& ini, std::string_view key, const Lines& lines) {
    const auto section = listSection(key);
    ini.removeSection(section);
    if (lines.empty())
        return;
    ini.appendSection(section);
    ini.appendKey("Count", std::to_string(lines.size()));
    std::string item(kItemPrefix);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        item.resize(kItemPrefix.size());
        item += std::to_string(i);
        ini.appendKey(item, lines[i]);
    }
}

// --- restore ----------------------------------------------------------------------------

class Reader {
public:
    Reader(const IniDocument& ini, std::size_t fileSize)
        : m_ini(ini), m_emptyLinesLeft(fileSize / kBytesPerItemLine) {}

    void read(std::string_view key, std::string& text) const {
        if (auto value = m_ini.value(kMainSection, key))
            text = stripped(*value);
    }

    void read(std::string_view key, int& number) const {
        if (auto value = m_ini.value(kMainSection, key))
            number = readDecimal(*value).value_or(0);
    }

    void read(std::string_view key, bool& ticked) const {
        if (auto value = m_ini.value(kMainSection, key))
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

std::string saveToBytes(std::string_view existing, const SessionProperties& props) {
    auto ini = IniDocument::fromBytes(existing);
    // A structured binding cannot be captured by clang 14, which builds the fuzzers.
    for (const auto& persisted : kPersisted)
        std::visit([&](auto field) { writeProperty(ini, persisted.key, props.*field); },
                   persisted.member);
    return ini.toBytes();
}

void restoreFromBytes(std::string_view bytes, SessionProperties& props) noexcept {
    try {
        const auto ini = IniDocument::fromBytes(bytes);
        Reader reader(ini, bytes.size());
        for (const auto& persisted : kPersisted)
            std::visit([&](auto field) { reader.read(persisted.key, props.*field); },
                       persisted.member);
    } catch (...) {
        // An error while reading stops the reading; what was read until then stays.
    }
}

void save(const std::filesystem::path& file, const SessionProperties& props,
          const FileWriter& writer) {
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
    writer.write(file, saveToBytes(existing, props));
}

void restore(const std::filesystem::path& file, SessionProperties& props) noexcept {
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            return;
        restoreFromBytes(readWholeFile(file), props);
    } catch (...) {
        // A file that cannot be read restores nothing.
    }
}

void clearForNew(SessionProperties& props) {
    props.fond = "0";
    props.Opic = "0";
    props.delo = "0";
    props.list = "0";
    for (auto* lines : {&props.literalist, &props.passlist, &props.obnlist, &props.neobnlist,
                        &props.outlist, &props.unolist})
        lines->clear();
}

void newSession(const std::filesystem::path& workingFile, SessionProperties& props,
                const FileWriter& writer) {
    clearForNew(props);
    save(workingFile, props, writer);
}

void openDataFile(const std::filesystem::path& chosen, const std::filesystem::path& workingFile,
                  SessionProperties& props, const FileWriter& writer) {
    writer.copy(chosen, workingFile);
    restore(workingFile, props);
}

void saveAs(const std::filesystem::path& workingFile, const SessionProperties& props,
            const std::filesystem::path& destination, const FileWriter& writer) {
    save(workingFile, props, writer);
    writer.copy(workingFile, destination);
}

} // namespace talvinor::store
