#pragma once

#include "engine/number_list.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::engine {

// The suffix letters of letter-suffixed items, in order (ё, й, ъ and ь are not among them).
inline constexpr std::string_view literletters = "абвгдежзиклмнопрстуфхцчшщыэюя";
inline constexpr int literletterCount = 29;

// Departure: larger inventories are refused instead of exhausting memory.
// The refused inventories. An item sequence may hold at most maxItemCount items (letter-
// suffixed ones included), and its text (every item followed by one space) at most
// maxItemTextLength bytes; only thousands of letter-suffixed items on one number, with their
// growing runs of apostrophes, come near the second bound.
inline constexpr std::int64_t maxItemCount = 2'000'000;
inline constexpr std::int64_t maxItemTextLength = 40'000'000;

// Thrown before anything is computed or reported when the item sequence would exceed one of
// the bounds above; the message is the Russian text for the information box.
class InventoryTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file numbers of the inventory: the first and the last number read as integer texts,
// anything else, and negative numbers, as 0. Empty (both 0) when either is 0 or last < first.
struct InventoryRange {
    std::int32_t first = 0;
    std::int32_t last = 0;

    bool empty() const { return first == 0; }
    // rangecount: last - first + 1, or 0 for an empty range.
    std::int32_t size() const { return empty() ? 0 : last - first + 1; }
};

InventoryRange readInventoryRange(std::string_view firstFile, std::string_view lastFile);

// Appends the suffix of the k-th letter-suffixed item of one base number (k from 0): letter
// k mod 29, then k div 29 apostrophes.
void appendLiterSuffix(std::string& out, std::int32_t k);

// A number of the range that letter-suffixed items follow, and how many of them.
struct LetteredNumber {
    std::int32_t number = 0;
    std::int32_t letters = 0;

    bool operator==(const LetteredNumber&) const = default;
};

// The item sequence in counted form: every number of the range, and for each number how many
// letter-suffixed items follow it (one per occurrence of its decimal text in the literal list,
// a range counting once for each of its numbers). Built in time linear in the list and in the
// letter-suffixed items, whatever the ranges of the list span.
class ItemSequence {
public:
    // Throws InventoryTooLarge when the sequence would exceed maxItemCount items (checked from
    // the entries alone, before any memory for the items is taken) or maxItemTextLength bytes
    // of text.
    ItemSequence(InventoryRange range, const NumberList& literalist);

    InventoryRange range() const { return m_range; }
    // itemcount: the numbers of the range plus the letter-suffixed items.
    std::int32_t itemCount() const { return m_itemCount; }
    // Bytes of the item sequence text (Addlists), every item with its space.
    std::int64_t textLength() const { return m_textLength; }
    // The numbers with letter-suffixed items, ascending.
    const std::vector<LetteredNumber>& letteredNumbers() const { return m_lettered; }
    // How many letter-suffixed items follow the given number.
    std::int32_t letterCount(std::int32_t number) const;

private:
    InventoryRange m_range;
    std::int32_t m_itemCount = 0;
    std::int64_t m_textLength = 0;
    std::vector<LetteredNumber> m_lettered;
};

// The item sequence as text, every item followed by one space («1 2 3 3а 3б 4 »).
std::string Addlists(const ItemSequence& items);

} // namespace talvinor::engine
