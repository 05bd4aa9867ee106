#pragma once

#include "store/file_writer.h"
#include "store/inputs.h"

#include <filesystem>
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
void restoreFromBytes(std::string_view bytes, SessionFile& session) noexcept;

// Save: reads the working file when it exists, applies saveToBytes and replaces the file
// atomically. Throws WriteError naming the file when it cannot be read or written; the old
// file then stays whole.
void save(const std::filesystem::path& file, const SessionFile& session,
          const FileWriter& writer = systemFileWriter());

// Restore: reads the working file into session by restoreFromBytes. A file that is missing or
// cannot be read changes nothing; no error ever leaves this function.
void restore(const std::filesystem::path& file, SessionFile& session) noexcept;

// The menu commands on the working file and the data files.

// New: fond, Opic, delo and list become "0", the six lists lose every line, prefix stays.
void clearForNew(Inputs& inputs);

// Open: copies the chosen data file over the working file when it exists (silently; a failed
// copy leaves the working file as it was), then restores session from the working file.
// Returns whether the data file was copied; nothing else looks at that.
bool openDataFile(const std::filesystem::path& chosen, const std::filesystem::path& workingFile,
                  SessionFile& session, const FileWriter& writer = systemFileWriter());

// Save as, and the data snapshot of a report: saves the working file (which may throw
// WriteError, and then nothing is copied), then copies it to destination silently.
// Returns whether the copy was made; nothing else looks at that.
bool saveAs(const std::filesystem::path& workingFile, const SessionFile& session,
            const std::filesystem::path& destination,
            const FileWriter& writer = systemFileWriter());

} // namespace talvinor::store
