#pragma once

#include "engine/item_sequence.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::engine {

// The window's texts that the preparation reads: the edits as typed and line 0 of each list
// (an empty text for a list without any line).
struct PreparationInput {
    std::string fond;
    std::string Opic;
    std::string delo;
    std::string list;
    std::string literalist;
    std::string passlist;
    std::string obnlist;
    std::string neobnlist;
    std::string outlist;
    std::string unolist;

    bool operator==(const PreparationInput&) const = default;
};

// The engine globals: the figures and texts of the last preparation run, read by the reports.
// All zero and empty until the first run.
struct EngineGlobals {
    std::int32_t rangecount = 0;
    std::int32_t itemcount = 0;
    std::int32_t presentcount = 0;
    std::int32_t litercount = 0;
    std::int32_t passcount = 0;
    std::int32_t obncount = 0;
    std::int32_t neobncount = 0;
    std::int32_t outcount = 0;
    std::int32_t unocount = 0;
    std::string litertext;
    std::string passtext;
    std::string obntext;
    std::string neobntext;
    std::string outtext;
    std::string unotext;
    std::string gridtext;

    bool operator==(const EngineGlobals&) const = default;
};

struct PreparationResult {
    EngineGlobals globals;
    // The ten lines of the preview memo, without line ends.
    std::vector<std::string> preview;
    // The items found in several category lists, joined by ", "; empty when none.
    std::string duplicates;
    // The warning box text for the duplicates; empty when there are none.
    std::string duplicateWarning;
};

// What the window shows while the preparation runs. Every call happens on the caller's
// thread; none happens when the preparation is refused.
class PreparationObserver {
public:
    virtual ~PreparationObserver() = default;
    // The progress bar's range is 0..maximum (rangecount); called once, before any item.
    virtual void progressRange(std::int32_t maximum) { (void)maximum; }
    // Called after every tenth item with the item count, and once at the end with maximum.
    virtual void progressPosition(std::int32_t position) { (void)position; }
    // The duplicate warning, after the last item and before the final progress position.
    virtual void duplicateWarning(const std::string& message) { (void)message; }
};

// Departure: an inventory whose reports would write too much item text is refused.
// The item text the reports may write for one preparation, in bytes: every item each time a
// report writes it (in the grid; again in the letter-suffixed items' text and in its
// category's), each with its separator, every apostrophe of a suffix as the XML writes it
// ("&apos;", six bytes). An item is at most 13 bytes without apostrophes, so every inventory
// of maxItemCount items with at most 29 letter-suffixed items on a number (no apostrophes)
// stays within it; past it lie only thousands of letter-suffixed items on one number.
inline constexpr std::int64_t maxReportTextLength = 80'000'000;

// The preparation ("Подготовка"): expands the lists, builds the item sequence, categorises
// every item and returns the globals, the preview and the duplicate warning.
// Throws InventoryTooLarge (item_sequence.h: more than maxItemCount items, or an item text
// beyond maxItemTextLength; here: a report text beyond maxReportTextLength) before any
// observer call and before any result exists, so the caller keeps its globals and preview as
// they were. Time and memory are linear in the list
// texts and the item sequence; a range costs only the part of it inside the inventory.
// Progress positions count items, letter-suffixed ones included, so with letter-suffixed
// items a position may pass the maximum before the final call sets it to the maximum.
PreparationResult prepare(const PreparationInput& input, PreparationObserver* observer = nullptr);

// Departure: the box names 100 items and counts the rest; the result keeps them all.
// How many duplicate items the warning names; the rest are counted ("и ещё 12").
inline constexpr std::size_t maxShownDuplicates = 100;

// The warning box text for a non-empty duplicate list (items joined by ", ").
std::string duplicateWarningText(std::string_view duplicates);

} // namespace talvinor::engine
