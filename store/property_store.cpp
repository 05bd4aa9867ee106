#include "store/property_store.h"

#include "store/file_writer.h"
#include "store/ini.h"
#include "store/utf8_path.h"
#include "text/utf8.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <functional>
#include <optional>
#include <type_traits>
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

// More lines than a save adds to a file: the main section's keys, and six list sections of at
// most maxListLines items.
constexpr std::size_t roomForSavedLines = 6 * (maxListLines + 2) + 32;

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

// --- bounds -----------------------------------------------------------------------------

std::optional<FileRefusal> checkField(std::string_view key, const std::string& text) {
    if (const auto length = controlLength(text); length > maxTextLength)
        return FileRefusal{FileRefusal::Reason::TextTooLong, std::string(key), length};
    return std::nullopt;
}

std::optional<FileRefusal> checkField(std::string_view key, const Lines& lines) {
    if (lines.size() > maxListLines)
        return FileRefusal{FileRefusal::Reason::ListTooManyLines, std::string(key), lines.size()};
    std::size_t length = lines.empty() ? 0 : lines.size() - 1; // the line breaks
    for (const auto& line : lines)
        length += controlLength(line);
    if (length > maxListLength)
        return FileRefusal{FileRefusal::Reason::ListTooLong, std::string(key), length};
    return std::nullopt;
}

std::optional<FileRefusal> checkField(std::string_view, int) {
    return std::nullopt;
}

std::optional<FileRefusal> checkField(std::string_view, bool) {
    return std::nullopt;
}

// The part of a set-aside name that says why.
std::string_view setAsideReason(const FileRefusal& refusal) {
    switch (refusal.reason) {
    case FileRefusal::Reason::FileTooLarge:
        return "слишком-большой";
    case FileRefusal::Reason::NotRegular:
        return "не-обычный-файл";
    default:
        return "слишком-длинное-поле";
    }
}

// The local time as a name can carry it on every system: 2026-12-24T23-59-01.
std::string timeInName(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &local);
    return text;
}

} // namespace

std::size_t controlLength(std::string_view utf8) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++length;
            ++i;
            continue;
        }
        const auto step = text::decodeUtf8(utf8, i);
        if (!step.valid) {
            ++length;
            ++i;
            continue;
        }
        length += step.codePoint >= 0x10000 ? 2 : 1;
        i += step.length;
    }
    return length;
}

std::optional<FileRefusal> checkBounds(const SessionFile& session) {
    std::optional<FileRefusal> refusal;
    forEachProperty(session, [&](std::string_view key, const auto& field) {
        if (!refusal)
            refusal = checkField(key, field);
    });
    return refusal;
}

std::string saveToBytes(std::string_view existing, const SessionFile& session) {
    auto ini = IniDocument::fromBytes(existing, roomForSavedLines);
    forEachProperty(
        session, [&](std::string_view key, const auto& field) { writeProperty(ini, key, field); });
    return ini.toBytes();
}

namespace {

// Restore from the parsed bytes of a file of fileSize bytes; a null document is a file whose
// reading failed at once.
std::optional<FileRefusal> restoreFromIni(const IniDocument* ini, std::size_t fileSize,
                                          SessionFile& session) noexcept {
    SessionFile read = session;
    try {
        if (ini) {
            Reader reader(*ini, fileSize);
            forEachProperty(read,
                            [&](std::string_view key, auto& field) { reader.read(key, field); });
        }
    } catch (...) {
        // An error while reading stops the reading; what was read until then stays.
    }
    try {
        if (auto refusal = checkBounds(read))
            return refusal;
        session = std::move(read);
    } catch (...) {
        // Out of memory while checking or keeping the values: nothing is restored.
    }
    return std::nullopt;
}

std::optional<IniDocument> parsed(std::string_view bytes) noexcept {
    try {
        return IniDocument::fromBytes(bytes);
    } catch (...) {
        return std::nullopt;
    }
}

// Whether the document holds the main section with a key of the program's, or a list section.
bool holdsInventory(const IniDocument& ini) {
    bool holds = false;
    const SessionFile layout;
    forEachProperty(layout, [&](std::string_view key, const auto& field) {
        if (holds)
            return;
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, Lines>)
            holds = ini.hasSection(listSection(key));
        else
            holds = ini.value(mainSection, key).has_value();
    });
    return holds;
}

} // namespace

std::optional<FileRefusal> restoreFromBytes(std::string_view bytes, SessionFile& session) noexcept {
    const auto ini = parsed(bytes);
    return restoreFromIni(ini ? &*ini : nullptr, bytes.size(), session);
}

bool holdsInventoryData(std::string_view bytes) {
    const auto ini = parsed(bytes);
    return ini && holdsInventory(*ini);
}

// Departure: a save that the next start would refuse is refused; the old file stays.
std::string savedBytes(const std::filesystem::path& file, const SessionFile& session) {
    // The controls keep within their bounds; this is the last guard, so that the program never
    // writes a file that it refuses at the next start.
    if (const auto beyond = checkBounds(session))
        throw WriteError(file, WriteFailure::TooLarge,
                         "the field " + beyond->key + " holds " + std::to_string(beyond->size) +
                             (beyond->reason == FileRefusal::Reason::ListTooManyLines
                                  ? " lines"
                                  : " characters") +
                             ", more than the program reads");
    std::string existing;
    const auto notRegular = notRegularFile(file);
    // A FIFO, a device or a socket in the working file's place was refused at the start and not
    // set aside; a folder is left to the writer, which names it as in the way.
    if (notRegular && *notRegular != NotRegular::Missing && *notRegular != NotRegular::Folder)
        throw WriteError(file, WriteFailure::KeptUnread,
                         "the existing file is no regular file, and the program did not read it");
    if (!notRegular) {
        std::optional<std::string> read;
        try {
            read = readWholeFile(file, maxFileSize);
        } catch (const std::exception&) {
            // Writing without the old content would lose its foreign sections and keys.
            throw WriteError(file, "the existing file cannot be read");
        }
        // Put there by another program: not read, and not replaced either.
        if (!read)
            throw WriteError(file, WriteFailure::TooLarge,
                             "the existing file is larger than the " + std::to_string(maxFileSize) +
                                 " bytes the program reads");
        existing = std::move(*read);
        // Departure: a file the program refused to read is not saved over, whatever the refusal.
        // Its fields beyond their bounds would be replaced by what the window shows: the user's
        // lists, refused at the start and not set aside, would be lost without a word.
        SessionFile unread;
        if (const auto refusal = restoreFromBytes(existing, unread))
            throw WriteError(file, WriteFailure::KeptUnread,
                             "the existing file holds the field " + refusal->key +
                                 " beyond its bound, which the program did not read");
    }
    const auto bytes = saveToBytes(existing, session);
    // Only lines the program keeps but does not write, added by hand, can take a file past the
    // bound: the program's own keys stay far below it.
    if (bytes.size() > maxFileSize)
        throw WriteError(file, WriteFailure::TooLarge,
                         "the file would be " + std::to_string(bytes.size()) +
                             " bytes, more than the " + std::to_string(maxFileSize) +
                             " bytes the program reads");
    return bytes;
}

void save(const std::filesystem::path& file, const SessionFile& session, const FileWriter& writer) {
    writer.write(file, savedBytes(file, session));
}

namespace {

// Reads a working or data file within the bound: the bytes, a refusal, or nothing at all for a
// file that is missing or cannot be read.
struct BoundedFile {
    std::optional<std::string> bytes;
    std::optional<FileRefusal> refusal;
};

BoundedFile readBounded(const std::filesystem::path& file) noexcept {
    try {
        auto bytes = readRegularFile(file, maxFileSize);
        if (!bytes) {
            // Refused by its size before any of it was read; the size is for the message.
            std::error_code ec;
            const auto size = std::filesystem::file_size(file, ec);
            return {std::nullopt,
                    FileRefusal{FileRefusal::Reason::FileTooLarge,
                                {},
                                std::max<std::uintmax_t>(ec ? 0 : size, maxFileSize + 1)}};
        }
        return {std::move(bytes), std::nullopt};
    } catch (const ReadError& failed) {
        // Departure: what is no regular file is refused with its reason, never opened to be read.
        if (failed.notRegular() && *failed.notRegular() != NotRegular::Missing)
            return {std::nullopt,
                    FileRefusal{FileRefusal::Reason::NotRegular, {}, 0, *failed.notRegular()}};
        return {};
    } catch (...) {
        return {};
    }
}

// A folder in the working file's place is not read and not refused: the save names it as in the
// way, and nothing of the user's is moved.
bool isFolder(const std::optional<FileRefusal>& refusal) {
    return refusal && refusal->reason == FileRefusal::Reason::NotRegular &&
           refusal->kind == NotRegular::Folder;
}

// Whether the working file is there and restore refuses it.
bool workingFileRefused(const std::filesystem::path& file) noexcept {
    auto read = readBounded(file);
    if (read.refusal)
        return !isFolder(read.refusal);
    if (!read.bytes)
        return false;
    SessionFile unread;
    return restoreFromBytes(*read.bytes, unread).has_value();
}

// Departure: Open refuses a file without any key of the program's; it would empty the lists.
// What Open refuses of a data file's bytes; session gets what they hold when they pass.
std::optional<FileRefusal> dataFileRefusal(std::string_view bytes, SessionFile& session) {
    const auto ini = parsed(bytes);
    if (!ini || !holdsInventory(*ini))
        return FileRefusal{FileRefusal::Reason::NoInventoryData, {}, bytes.size()};
    return restoreFromIni(&*ini, bytes.size(), session);
}

} // namespace

std::optional<FileRefusal> restore(const std::filesystem::path& file,
                                   SessionFile& session) noexcept {
    auto read = readBounded(file);
    if (isFolder(read.refusal))
        return std::nullopt;
    if (read.refusal)
        return read.refusal;
    if (!read.bytes)
        return std::nullopt; // a file that cannot be read restores nothing
    return restoreFromBytes(*read.bytes, session);
}

std::optional<std::filesystem::path> setAside(const std::filesystem::path& file,
                                              const FileRefusal& refusal,
                                              std::chrono::system_clock::time_point when) {
    const auto base = utf8FromPath(file.filename()) + "." + std::string(setAsideReason(refusal)) +
                      "-" + timeInName(when);
    for (int attempt = 1; attempt < 100; ++attempt) {
        const auto name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        const auto target = file.parent_path() / pathFromUtf8(name);
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
            continue;
        std::filesystem::rename(file, target, ec);
        if (ec)
            return std::nullopt;
        return target;
    }
    return std::nullopt;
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

OpenedFile openDataFile(const std::filesystem::path& chosen,
                        const std::filesystem::path& workingFile, SessionFile& session,
                        const FileWriter& writer, const std::function<bool()>& mayReplace) {
    OpenedFile opened;
    auto read = readBounded(chosen);
    if (read.refusal) {
        opened.refusal = read.refusal;
        return opened;
    }
    SessionFile checked = session;
    if (read.bytes) {
        if (auto refusal = dataFileRefusal(*read.bytes, checked)) {
            opened.refusal = refusal;
            return opened;
        }
    }
    // Asked once nothing stands in the way, before anything changes.
    if (mayReplace && !mayReplace()) {
        opened.declined = true;
        return opened;
    }
    if (read.bytes) {
        // The refused working file stays as the start found it; the inputs come from the data
        // file, and the saves of this session are refused over it (save).
        if (workingFileRefused(workingFile)) {
            session = std::move(checked);
            opened.readInPlace = true;
            return opened;
        }
        // The copy, byte for byte, of what was checked; it fails silently and leaves the
        // working file as it was.
        try {
            writer.write(workingFile, *read.bytes, chosen);
            opened.copied = true;
        } catch (...) {
        }
    }
    opened.refusal = restore(workingFile, session);
    opened.workingFileRefused = opened.refusal.has_value();
    return opened;
}

std::exception_ptr saveSnapshot(const std::filesystem::path& workingFile,
                                const SessionFile& session,
                                const std::filesystem::path& destination,
                                const FileWriter& writer) {
    save(workingFile, session, writer);
    try {
        writer.copyOrThrow(workingFile, destination);
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

// Departure: a working file that cannot be written does not stop the inputs from being saved
// elsewhere; that is the way out the error report leaves the user.
bool saveAsDataFile(const std::filesystem::path& workingFile, const SessionFile& session,
                    const std::filesystem::path& destination, const FileWriter& writer) {
    try {
        save(workingFile, session, writer);
    } catch (const WriteError& failed) {
        // Inputs beyond the bounds would be refused in the copy too.
        if (failed.failure() == WriteFailure::TooLarge)
            throw;
        std::string existing;
        // What a refused working file holds stays out of the copy, as it stayed out of the window.
        if (failed.failure() != WriteFailure::KeptUnread) {
            try {
                // The lines of the working file that the program keeps but does not write.
                existing = readWholeFile(workingFile, maxFileSize).value_or(std::string());
            } catch (const std::exception&) {
            }
        }
        try {
            writer.write(destination, saveToBytes(existing, session));
        } catch (const std::exception&) {
        }
        throw;
    }
    return writer.copy(workingFile, destination);
}

} // namespace talvinor::store
