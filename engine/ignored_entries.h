#pragma once

#include "engine/item_sequence.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace talvinor::engine {

// Why the preparation passes over an entry of a list: the entry names no item of the
// inventory, so it changes no figure, no text and no warning.
enum class IgnoredReason : std::uint8_t {
    emptyInventory,        // the inventory has no files (first or last missing, 0, reversed)
    outsideInventory,      // a number, or the number of a letter-suffixed item, outside it
    notANumber,            // "abc", "5'", anything that is no number
    dashNotHyphen,         // "5–7": an en dash, em dash, minus sign or soft hyphen for "-"
    separatorNotSpace,     // "1,2", "5;", "5<NBSP>6": only a plain space separates entries
    otherSpelling,         // "05", "+5", "$5": a number, but items are plain decimal text
    letterInLetterList,    // "5а" in the letter list, which takes the bare number once per file
    capitalLetter,         // "5А": the letters of letter-suffixed items are lower case
    latinLetter,           // "5a" with a Latin a
    noSuchLetterItem,      // "5в" when the letter list gives 5 fewer than three letter items
    rangeBoundMissing,     // "5-", "-5", "-"
    rangeBoundNotANumber,  // "5а-5в", "7-x", "1-2-3"
    rangeBackwards,        // "5-3"
    rangeOutsideInventory, // "30-40" in an inventory of files 1 to 25
    laterLine,             // any entry of a line after the first, which is never read
};

// An entry that the preparation passes over: its place in the list text, in bytes.
struct IgnoredEntry {
    std::size_t offset = 0;
    std::size_t length = 0;
    IgnoredReason reason = IgnoredReason::notANumber;

    bool operator==(const IgnoredEntry&) const = default;
};

// Which list a text is: the letter list (`literalist`) holds base numbers, whose occurrences
// make letter-suffixed items; a category list holds items, plain or letter-suffixed.
enum class ListKind : std::uint8_t { letters, category };

class ItemLookup;

// One list text cut into its non-empty entries once, each read as far as the text alone
// allows, so that a change of the inventory or of the letter list is checked again without
// reading the text again. The entries are read by readListEntries, as the count reads them;
// a reason is added only to what the count takes as a word or drops. Texts of 4 GiB or more
// are refused with std::length_error.
class ListEntries {
public:
    ListEntries() = default;
    ListEntries(std::string_view text, ListKind kind);

    ListKind kind() const { return m_kind; }
    std::size_t size() const { return m_entries.size(); }

private:
    friend class ItemLookup;
    friend std::vector<IgnoredEntry> ignoredEntries(const ListEntries&, const ItemLookup&);

    enum class Form : std::uint8_t {
        number,     // low: the number; -1 for a decimal beyond 32 bits
        letterItem, // low: the number, high: which of its letter-suffixed items (from 0)
        range,      // low..high, well-formed
        ignored,    // reason: ignored whatever the inventory
    };
    struct Entry {
        std::uint32_t offset;
        std::uint32_t length;
        std::int32_t low;
        std::int32_t high;
        Form form;
        IgnoredReason reason;
    };

    ListKind m_kind = ListKind::category;
    std::vector<Entry> m_entries;
};

// What decides whether an entry names an item: the inventory's files and the letter-suffixed
// items that the letter list gives each number.
class ItemLookup {
public:
    ItemLookup(InventoryRange range, const ListEntries& letterList);

    InventoryRange range() const { return m_range; }
    // How many letter-suffixed items follow a number of the inventory.
    std::int64_t letterCount(std::int32_t number) const;

private:
    InventoryRange m_range;
    std::vector<std::int32_t> m_numbers;     // letter list numbers inside the range, sorted
    std::vector<std::int64_t> m_rangeStarts; // well-formed ranges: lower bounds, sorted
    std::vector<std::int64_t> m_rangeStops;  // and one past the upper bounds, sorted
};

// The entries of a list that the preparation passes over, in text order. Every other
// non-empty entry names at least one item of the inventory: a category list entry is an
// item's text or a range holding one of its numbers; a letter list entry is a number of the
// inventory's range or a range reaching into it.
std::vector<IgnoredEntry> ignoredEntries(const ListEntries& entries, const ItemLookup& items);

// The same for one list of the window's texts (delo and list give the inventory, literalist
// the letter-suffixed items).
std::vector<IgnoredEntry> ignoredEntries(std::string_view text, ListKind kind,
                                         std::string_view delo, std::string_view list,
                                         std::string_view literalist);

// The entries of a list's line after the first: every one is passed over, since only the
// first line is read. Places are in bytes of the line, in text order.
std::vector<IgnoredEntry> ignoredLaterLine(std::string_view line);

// Why a bound of the inventory (the first or the last file number) makes it hold no file,
// though the figures still take it as written.
enum class BoundReason : std::uint8_t {
    notANumber, // "2O", "", "5 ": no integer text, taken as 0
    tooLarge,   // "99999999999": decimal digits beyond 32 bits, taken as 0
    negative,   // "-5": taken as 0
    backwards,  // a first number above the last, both above 0
};

// The reasons of the two bounds; none for a bound that is a number of 0 or more and makes no
// range backwards ("0", as the fields start, is a number: the inventory is not yet given).
struct BoundReasons {
    std::optional<BoundReason> first;
    std::optional<BoundReason> last;

    bool operator==(const BoundReasons&) const = default;
};

BoundReasons inventoryBoundReasons(std::string_view firstFile, std::string_view lastFile);

} // namespace talvinor::engine
