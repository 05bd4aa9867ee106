#pragma once

#include "store/file_reader.h"
#include "store/file_writer.h"
#include "store/inputs.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::store {

// What the working file holds: the inputs and the window's place. A missing working file
// leaves the designed values in place.
struct SessionFile {
    Inputs inputs;
    WindowPlace place;

    bool operator==(const SessionFile&) const = default;
};

// The section that holds the main window's keys; each list has the section
// "TApplication.Form1.<list>_Lines".
inline constexpr std::string_view mainSection = "TApplication.Form1";

// Departure: working and data files beyond these bounds are refused before they reach the window.
// What the window's controls take, and so the most that a working or data file may hold. The
// lengths count characters as the controls do (UTF-16 code units); a list's line breaks count
// too. A keystroke in a list at its bound stays well under 50 ms (bench/window).
inline constexpr std::size_t maxListLength = 65'536;
inline constexpr std::size_t maxListLines = 1'000;
inline constexpr std::size_t maxTextLength = 32'767; // one single-line edit
// The largest working or data file that is read. The program's own keys take at most
// 1.75 MB at the bounds above (six full lists and five full edits, in UTF-8 or UTF-16); the
// rest is room for lines it keeps but does not write. A save never writes a larger file.
inline constexpr std::uintmax_t maxFileSize = 4 * 1024 * 1024;

// Why a working or data file is not read: it is larger than maxFileSize, one of its fields
// holds more than its control takes, or it is no regular file at all (a folder, a FIFO, a
// device, a socket), which is never opened to be read; a data file to open, also when it holds
// no inventory at all.
struct FileRefusal {
    enum class Reason {
        FileTooLarge,
        ListTooLong,
        ListTooManyLines,
        TextTooLong,
        NotRegular,
        NoInventoryData
    };
    Reason reason = Reason::FileTooLarge;
    // The key of the field ("passlist_Lines", "prefix_Text"); empty for the whole file.
    std::string key;
    // The file's bytes, the list's characters or lines, or the text's characters.
    std::uintmax_t size = 0;
    // What stands at the name, for NotRegular.
    store::NotRegular kind = store::NotRegular::Other;

    bool operator==(const FileRefusal&) const = default;
};

// Characters a text takes in a control (UTF-16 code units); an invalid UTF-8 byte counts as
// one, as much as the control's replacement character can take.
std::size_t controlLength(std::string_view utf8);

// The first field of the session that its control could not take, or nothing.
std::optional<FileRefusal> checkBounds(const SessionFile& session);

// Save in memory: the working file's new bytes, given its current bytes (empty when there is
// no file). Keys that exist are updated where they stand, new keys go to the end of the main
// section, every list section is removed and written anew at the end of the file, and
// everything else stays; the encoding of the current bytes is kept.
std::string saveToBytes(std::string_view existing, const SessionFile& session);

// Restore in memory: reads every persisted property that the bytes hold into session. Absent
// keys leave their property alone, numbers that are no decimal integer count as 0, and a list
// whose section or count is absent, 0, negative or no number becomes empty.
//
// A list's "Count" may name more lines than the file holds items; each missing item is an empty
// line. Those empty lines are bounded: all lists together get at most one per 8 bytes of the
// file (the fewest bytes an item line takes: "Item0=" and a line break), so no count can make a
// small file fill memory. A list stops where the allowance runs out; the items the file holds
// take nothing from it, so a file whose lists have all their items (every file the program
// writes) is never cut.
//
// When a field then holds more than its control takes (checkBounds), session stays as it was
// and the refusal is returned.
std::optional<FileRefusal> restoreFromBytes(std::string_view bytes, SessionFile& session) noexcept;

// Save: reads the working file when it exists, applies saveToBytes and replaces the file
// atomically. Throws WriteError naming the file when it cannot be read or written; with
// WriteFailure::TooLarge when a field of session is beyond its bound (checkBounds), the existing
// file is larger than maxFileSize, or the new one would be; with WriteFailure::KeptUnread when
// the existing file is one that restore refuses (a field beyond its bound, a FIFO, a device, a
// socket), since saving over it would lose what the program could not read. The old file then stays
// whole.
void save(const std::filesystem::path& file, const SessionFile& session,
          const FileWriter& writer = systemFileWriter());
// What save would write to the file, with the same checks and the same errors, writing nothing.
std::string savedBytes(const std::filesystem::path& file, const SessionFile& session);

// Restore: reads the working file into session by restoreFromBytes. A file that is missing or
// cannot be read changes nothing; no error ever leaves this function. A file larger than
// maxFileSize is refused before any of it is read, and a file with a field beyond its bound
// after; both leave session as it was and return the refusal. So is a FIFO, a device or a socket,
// which is never opened to be read; a folder restores nothing and is no refusal (the save says
// that it stands in the way).
std::optional<FileRefusal> restore(const std::filesystem::path& file,
                                   SessionFile& session) noexcept;

// A working file refused at start-up goes out of the way under a name that says why and when:
// "talvinor.ini.слишком-большой-2026-12-24T23-59-01" for a file beyond maxFileSize,
// "talvinor.ini.слишком-длинное-поле-..." for a field beyond its bound (the local time; "-2",
// "-3" ... added when the name is taken). Returns the new name, or nothing when the file could
// not be renamed (it then stays where it was).
std::optional<std::filesystem::path> setAside(const std::filesystem::path& file,
                                              const FileRefusal& refusal,
                                              std::chrono::system_clock::time_point when);

// The menu commands on the working file and the data files.

// New: fond, Opic, delo and list become "0", the six lists lose every line, prefix stays.
void clearForNew(Inputs& inputs);

// Whether the bytes hold an inventory: the main section with at least one key of the program's,
// or a list section (names in any letter case).
bool holdsInventoryData(std::string_view bytes);

// Open: copies the chosen data file over the working file when it exists (silently; a failed
// copy leaves the working file as it was), then restores session from the working file. A
// chosen file that restore would refuse, or that holds no inventory (holdsInventoryData), is
// neither copied nor read: the working file and session stay as they were, and the refusal is
// returned. A working file that restore refuses (one that could not be set aside at the start)
// is never copied over: session is read from the chosen file itself and the working file stays
// as it is. A chosen folder, FIFO, device or socket is refused unread. mayReplace, when given,
// is asked once the chosen file has passed these checks and before anything changes; false
// leaves everything as it was.
struct OpenedFile {
    bool copied = false;      // the data file was copied over the working file
    bool readInPlace = false; // read from the chosen file, the refused working file kept
    bool declined = false;    // mayReplace said no: nothing changed
    std::optional<FileRefusal> refusal;
    // The refusal is the working file's (changed by another program since the start), not the
    // chosen file's.
    bool workingFileRefused = false;
};
OpenedFile openDataFile(const std::filesystem::path& chosen,
                        const std::filesystem::path& workingFile, SessionFile& session,
                        const FileWriter& writer = systemFileWriter(),
                        const std::function<bool()>& mayReplace = {});

// The data snapshot of a report: saves the working file (which may throw WriteError, and then
// nothing is copied), then copies it to destination without throwing. Returns why the copy
// was not made (a WriteError for the destination, as a rule); null when it was made.
std::exception_ptr saveSnapshot(const std::filesystem::path& workingFile,
                                const SessionFile& session,
                                const std::filesystem::path& destination,
                                const FileWriter& writer = systemFileWriter());

// "Сохранить как ...": saves the working file and copies it to destination, except that when the
// working file cannot be written the destination is still written with the bytes the working file
// would have held, and then the working file's WriteError is rethrown. A failure of that write
// stays silent, as the copy's.
bool saveAsDataFile(const std::filesystem::path& workingFile, const SessionFile& session,
                    const std::filesystem::path& destination,
                    const FileWriter& writer = systemFileWriter());

} // namespace talvinor::store
