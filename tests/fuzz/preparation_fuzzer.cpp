// The preparation on arbitrary window texts. The input holds the ten fields one per line, in
// the order fond, Opic, delo, list, literalist, passlist, obnlist, neobnlist, outlist, unolist
// (missing lines are empty fields; the window's fields hold no line break either).
//
// Properties: the preparation is refused exactly when the item sequence would pass its bounds,
// and then before any observer call; otherwise the figures are those the inventory and the
// literal list give, presentcount = itemcount - passcount - neobncount - outcount - unocount,
// nothing is negative, the texts hold as many items as their counters say, and, for inputs
// small enough to run it, every result and observer call agrees with the reference algorithm,
// and of every list the entries reported ignored change nothing there while every other entry
// names an item of the written item sequence (or, in the letter list, makes one).
#include "engine/closing_record.h"
#include "engine/ignored_entries.h"
#include "engine/integer_text.h"
#include "engine/item_sequence.h"
#include "engine/number_list.h"
#include "engine_oracle.h"
#include "fuzz_support.h"
#include "preparation_input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace talvinor;
using fuzz::check;

// Above this many items the whole preparation is too slow to run on every input of the suite
// (which asks for 200,000; the seeds and scripts/fuzz run up to the bound); the refusal decision
// is still checked on the item sequence alone.
const std::int64_t fullRunItems = std::int64_t(fuzz::largeInputLimit(engine::maxItemCount));
// The memory a preparation may take: the bar for the whole program, and in proportion to the
// inventory: its items and their text.
constexpr std::size_t memoryBar = 400u << 20;
constexpr std::size_t memoryPerItem = 24;
constexpr std::size_t memoryPerTextByte = 4;
constexpr std::size_t fixedMemory = 1u << 20;
// Inputs this small are run through the reference algorithm as well.
constexpr std::int64_t oracleRange = 300;
constexpr std::size_t oracleListBytes = 300;
constexpr std::int64_t oracleExpandedNumbers = 3'000;

std::int64_t fileNumber(std::string_view text) {
    return std::max<std::int64_t>(engine::readIntegerText(text).value_or(0), 0);
}

// A well-formed range entry's bounds: the text around the first "-" read as integer texts.
std::optional<std::pair<std::int64_t, std::int64_t>> rangeOf(std::string_view entry) {
    const auto dash = entry.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto lower = engine::readIntegerText(entry.substr(0, dash));
    const auto upper = engine::readIntegerText(entry.substr(dash + 1));
    if (!lower || !upper || *upper < *lower)
        return std::nullopt;
    return std::pair<std::int64_t, std::int64_t>(*lower, *upper);
}

// How many numbers the reference algorithm writes out for the ranges of a list.
std::int64_t expandedNumbers(std::string_view list) {
    std::int64_t total = 0;
    for (const auto entry : fuzz::splitAt(list, ' '))
        if (const auto r = rangeOf(entry))
            total += r->second - r->first + 1;
    return total;
}

int decimalLength(std::int64_t n) {
    int length = 1;
    for (; n >= 10; n /= 10)
        ++length;
    return length;
}

// What the inventory and the literal list make of the item sequence, worked out from the
// entries: the numbers of the range, one letter-suffixed item per occurrence of a number's
// decimal text in the literal list, and the bytes of the sequence text.
struct Expected {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t rangecount = 0;
    std::int64_t letters = 0;
    std::int64_t items = 0;
    std::int64_t textLength = 0; // only worked out when items is within the bound
};

Expected expectedSequence(const engine::PreparationInput& in) {
    Expected e;
    e.first = fileNumber(in.delo);
    e.last = fileNumber(in.list);
    if (e.first == 0 || e.last == 0 || e.last < e.first)
        return e;
    e.rangecount = e.last - e.first + 1;
    // Letter-suffixed items per number: +1 where a run of them starts, -1 past its end.
    std::vector<std::pair<std::int64_t, int>> steps;
    for (const auto entry : fuzz::splitAt(in.literalist, ' ')) {
        std::int64_t lower, upper;
        if (entry.find('-') != std::string_view::npos) {
            const auto r = rangeOf(entry);
            if (!r)
                continue;
            lower = std::max(r->first, e.first);
            upper = std::min(r->second, e.last);
        } else {
            // Only an entry that is a number's own decimal text stands for that number.
            const auto value = engine::readIntegerText(entry);
            if (!value || std::to_string(*value) != entry)
                continue;
            lower = upper = *value;
            if (lower < e.first || lower > e.last)
                continue;
        }
        if (lower > upper)
            continue;
        e.letters += upper - lower + 1;
        steps.emplace_back(lower, 1);
        steps.emplace_back(upper + 1, -1);
    }
    e.items = e.rangecount + e.letters;
    if (e.items > engine::maxItemCount)
        return e;

    for (std::int64_t digits = 1, low = 1; digits <= 10; ++digits, low *= 10) {
        const std::int64_t from = std::max(e.first, low);
        const std::int64_t to = std::min(e.last, low * 10 - 1);
        if (from <= to)
            e.textLength += (to - from + 1) * (digits + 1);
    }
    std::sort(steps.begin(), steps.end());
    std::int64_t active = 0;
    for (std::size_t s = 0; s < steps.size();) {
        const std::int64_t at = steps[s].first;
        for (; s < steps.size() && steps[s].first == at; ++s)
            active += steps[s].second;
        const std::int64_t next = s < steps.size() ? steps[s].first : at;
        // Letter item k of number n: n, a two-byte letter, k / 29 apostrophes and a space.
        for (std::int64_t n = at; n < next && active > 0; ++n)
            for (std::int64_t k = 0; k < active; ++k)
                e.textLength += decimalLength(n) + 3 + k / 29;
    }
    return e;
}

class RecordingObserver : public engine::PreparationObserver {
public:
    std::vector<std::string> events;
    std::vector<std::int32_t> positions;
    int ranges = 0;

    void progressRange(std::int32_t maximum) override {
        ++ranges;
        check(events.empty(), "the progress range comes first");
        events.push_back("range " + std::to_string(maximum));
    }
    void progressPosition(std::int32_t position) override {
        positions.push_back(position);
        events.push_back("position " + std::to_string(position));
    }
    void duplicateWarning(const std::string& message) override {
        events.push_back("warning " + message);
    }
};

// Items of a category-text form: two TABs, an item and a TAB each, LF and two TABs after
// every tenth.
void checkCategoryText(const std::string& text, std::int32_t count, const char* what) {
    const auto tabs = std::count(text.begin(), text.end(), '\t');
    const auto breaks = std::count(text.begin(), text.end(), '\n');
    check(text.starts_with("\t\t"), what, text);
    check(tabs == 2 + count + 2 * (count / 10), what, text);
    check(breaks == count / 10, what, text);
}

// The warning of the reference algorithm with its list cut after maxShownDuplicates items and
// the rest counted: "..., 100 и ещё 5 присутствуют ...".
std::string shownWarning(const std::string& duplicates, const std::string& written) {
    std::size_t cut = 0;
    std::size_t items = 1;
    for (auto at = duplicates.find(", "); at != std::string::npos;
         at = duplicates.find(", ", at + 2))
        if (++items == engine::maxShownDuplicates + 1)
            cut = at;
    if (items <= engine::maxShownDuplicates)
        return written;
    return "Обращаю внимание,что дела: " + duplicates.substr(0, cut) + " и ещё " +
           std::to_string(items - engine::maxShownDuplicates) +
           " присутствуют в нескольких списках. Результат может быть некоректным.";
}

std::string countLine(const char* indentAndLabel, std::int32_t count) {
    return indentAndLabel + std::to_string(count) + " ед.хр.";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::PreparationInput input = fuzz::preparationInputOf(text);

    const Expected expected = expectedSequence(input);
    const bool refused =
        expected.items > engine::maxItemCount || expected.textLength > engine::maxItemTextLength;

    if (!refused && expected.items > fullRunItems) {
        // Too big to prepare on every input: the item sequence alone decides the refusal.
        try {
            const engine::ItemSequence items(engine::readInventoryRange(input.delo, input.list),
                                             engine::parseNumberList(input.literalist));
            check(items.itemCount() == expected.items, "itemcount of a large inventory");
            check(items.textLength() == expected.textLength, "text length of a large inventory");
        } catch (const engine::InventoryTooLarge&) {
            fuzz::fail("a large inventory within the bounds is refused");
        }
        return 0;
    }

    RecordingObserver observer;
    engine::PreparationResult result;
    const fuzz::MemoryUse memory;
    try {
        result = engine::prepare(input, &observer);
        // The recording observer keeps a step for every ten items: not the engine's memory.
        const std::size_t listBytes = std::size_t(expected.textLength) + input.literalist.size() +
                                      input.passlist.size() + input.obnlist.size() +
                                      input.neobnlist.size() + input.outlist.size() +
                                      input.unolist.size();
        check(memory.peak() <= memoryBar, "a preparation above the memory bar",
              std::to_string(memory.peak()));
        memory.checkWithin(
            1, memoryPerItem * std::size_t(expected.items) + memoryPerTextByte * listBytes,
            fixedMemory, "a preparation's memory out of proportion");
    } catch (const engine::InventoryTooLarge& e) {
        check(refused, "an inventory within the bounds is refused", e.what());
        check(observer.events.empty(), "a refused preparation reports progress");
        check(std::string_view(e.what()).starts_with("Опись слишком велика"),
              "the refusal's message", e.what());
        return 0;
    }
    check(!refused, "an inventory beyond the bounds is prepared");

    const engine::EngineGlobals& g = result.globals;
    check(g.rangecount == expected.rangecount, "rangecount");
    check(g.itemcount == expected.items, "itemcount");
    check(g.litercount == expected.letters, "litercount");
    for (const std::int32_t count :
         {g.presentcount, g.passcount, g.obncount, g.neobncount, g.outcount, g.unocount})
        check(count >= 0, "a negative count");
    check(std::int64_t(g.passcount) + g.obncount + g.neobncount + g.outcount + g.unocount <=
              g.itemcount,
          "more categorised items than items");
    check(g.presentcount == g.itemcount - g.passcount - g.neobncount - g.outcount - g.unocount,
          "presentcount = itemcount - passcount - neobncount - outcount - unocount");

    checkCategoryText(g.litertext, g.litercount, "litertext");
    checkCategoryText(g.passtext, g.passcount, "passtext");
    checkCategoryText(g.obntext, g.obncount, "obntext");
    checkCategoryText(g.neobntext, g.neobncount, "neobntext");
    checkCategoryText(g.outtext, g.outcount, "outtext");
    checkCategoryText(g.unotext, g.unocount, "unotext");
    // The grid: LF and TAB open every row, every item ends with a TAB.
    const auto rows = g.itemcount / 10 + 1;
    check(g.gridtext.starts_with("\n\t"), "gridtext opens with LF TAB");
    check(std::count(g.gridtext.begin(), g.gridtext.end(), '\n') == rows, "grid rows");
    check(std::count(g.gridtext.begin(), g.gridtext.end(), '\t') == rows + g.itemcount,
          "grid cells");

    check(result.preview.size() == 10, "ten preview lines");
    check(result.preview[0] == "\t\t\t\tФонд " + input.fond + " опись " + input.Opic,
          "preview header");
    check(result.preview[2] == countLine("\t\t\tВсего в наличии: ", g.presentcount),
          "preview total");
    check(result.duplicateWarning.empty() == result.duplicates.empty(), "duplicate warning");
    if (!result.duplicates.empty())
        check(result.duplicateWarning == engine::duplicateWarningText(result.duplicates),
              "duplicate warning text");

    check(observer.ranges == 1, "one progress range");
    check(!observer.positions.empty() && observer.positions.back() == g.rangecount,
          "the progress bar ends full");
    for (std::size_t i = 0; i + 1 < observer.positions.size(); ++i)
        check(observer.positions[i] == std::int32_t(10 * (i + 1)), "a progress step");

    // Small enough for the reference algorithm, which writes out every range of every list.
    const std::string* lists[] = {&input.literalist, &input.passlist, &input.obnlist,
                                  &input.neobnlist,  &input.outlist,  &input.unolist};
    std::int64_t expanded = 0;
    bool shortLists = true;
    for (const std::string* list : lists) {
        expanded += expandedNumbers(*list);
        shortLists = shortLists && list->size() <= oracleListBytes;
    }
    if (expected.rangecount > oracleRange || !shortLists || expanded > oracleExpandedNumbers)
        return 0;

    for (const std::string* list : lists)
        check(engine::Convertpasslist(*list) == oracle::Convertpasslist(*list),
              "Convertpasslist differs from the reference algorithm", *list);

    RecordingObserver oracleObserver;
    const engine::PreparationResult literal = oracle::creatorClick(input, &oracleObserver);
    check(g == literal.globals, "the globals differ from the reference algorithm");
    check(result.preview == literal.preview, "the preview differs from the reference algorithm");
    check(result.duplicates == literal.duplicates,
          "the duplicates differ from the reference algorithm", result.duplicates);
    // The box names at most the first hundred duplicates and counts the rest; the written text
    // names them all.
    const std::string warning = shownWarning(literal.duplicates, literal.duplicateWarning);
    check(result.duplicateWarning == warning, "the warning differs from the reference algorithm",
          result.duplicateWarning);
    std::vector<std::string> events = oracleObserver.events;
    for (auto& event : events)
        if (event == "warning " + literal.duplicateWarning)
            event = "warning " + warning;
    check(observer.events == events, "the observer calls differ from the reference algorithm");

    const std::string sequence =
        oracle::Addlists(oracle::Convertpasslist(input.literalist), input.delo, input.list);
    const auto items = fuzz::splitAt(sequence, ' ');
    const std::size_t plainSequence = oracle::Addlists(" ", input.delo, input.list).size();
    for (std::size_t l = 0; l < std::size(lists); ++l) {
        const auto kind = l == 0 ? engine::ListKind::letters : engine::ListKind::category;
        const auto ignored =
            engine::ignoredEntries(*lists[l], kind, input.delo, input.list, input.literalist);
        engine::PreparationInput without = input;
        std::string* const rest =
            l == 0 ? &without.literalist
                   : std::array{&without.passlist, &without.obnlist, &without.neobnlist,
                                &without.outlist, &without.unolist}[l - 1];
        for (auto e = ignored.rbegin(); e != ignored.rend(); ++e) {
            check(e->offset + e->length <= rest->size(), "an ignored entry beyond the text");
            rest->erase(e->offset, e->length);
        }
        const engine::PreparationResult kept = oracle::creatorClick(without);
        check(kept.globals == literal.globals && kept.preview == literal.preview &&
                  kept.duplicates == literal.duplicates,
              "an entry reported ignored counts", *lists[l]);
        for (const auto entry : fuzz::splitAt(*rest, ' ')) {
            if (entry.empty())
                continue;
            const std::string entryItems = oracle::Convertpasslist(std::string(entry));
            const bool names =
                l == 0 ? oracle::Addlists(entryItems, input.delo, input.list).size() > plainSequence
                       : std::any_of(items.begin(), items.end(), [&](std::string_view t) {
                             return !t.empty() && entryItems.find(" " + std::string(t) + " ") !=
                                                      std::string::npos;
                         });
            check(names, "an entry not reported ignored names no item", std::string(entry));
        }
    }
    return 0;
}
