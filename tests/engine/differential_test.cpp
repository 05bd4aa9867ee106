// The engine against the reference algorithm on generated inputs: every global, the preview,
// the duplicates and the observer calls must agree exactly.
#include "engine/closing_record.h"
#include "engine/ignored_entries.h"
#include "engine/item_sequence.h"
#include "engine/number_list.h"
#include "engine_oracle.h"
#include "recording_observer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace talvinor::engine {
namespace {

// The last numbers of each digit length: a range across one of them changes the length of
// its cells.
constexpr std::array<std::int64_t, 9> digitEdges = {9,      99,      999,      9999,     99999,
                                                    999999, 9999999, 99999999, 999999999};

// Inputs near the edges the engine works around: tiny, empty and reversed inventories, the top
// of the 32-bit range, odd spellings, letter items, many letters on one number, ranges.
class InputGenerator {
public:
    explicit InputGenerator(std::uint32_t seed) : m_random(seed) {}

    PreparationInput next() {
        PreparationInput input;
        input.fond = pick({"12", "", "Р-1", " 7 "});
        input.Opic = pick({"3", "", "1а"});
        makeInventory(input);
        input.passlist = list(8);
        input.obnlist = list(6);
        input.neobnlist = list(6);
        input.outlist = list(6);
        input.unolist = list(6);
        input.literalist = literalList();
        return input;
    }

private:
    int uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    bool chance(int percent) { return uniform(1, 100) <= percent; }

    template <std::size_t N> std::string pick(const char* const (&choices)[N]) {
        return choices[uniform(0, int(N) - 1)];
    }
    std::string pick(std::initializer_list<const char*> choices) {
        return *(choices.begin() + uniform(0, int(choices.size()) - 1));
    }

    void makeInventory(PreparationInput& input) {
        const int mode = uniform(1, 100);
        if (mode <= 50) {
            m_first = uniform(1, 30);
            m_last = m_first + uniform(-3, 45);
        } else if (mode <= 65) {
            // Across a step in the number of digits, where the grid's cells change length.
            const std::int64_t edge =
                digitEdges[std::size_t(uniform(0, int(digitEdges.size()) - 1))];
            m_first = edge - uniform(0, 25);
            m_last = std::min<std::int64_t>(INT32_MAX, edge + uniform(0, 25));
        } else if (mode <= 75) {
            m_first = INT32_MAX - uniform(0, 25);
            m_last = INT32_MAX;
        } else if (mode <= 85) {
            m_first = uniform(1, 3);
            m_last = m_first + uniform(0, 2);
        } else {
            input.delo = pick({"0", "", "-3", "abc", "1 ", " 1", "\t2", "$A", "0x", "+5", "05",
                               "%11", "&7", "2147483647", "-2147483648", "1,5"});
            input.list = pick({"0", "", "12", "$14", "x", "30", "9 ", " 20", "7"});
            m_first = 1;
            m_last = 30;
            return;
        }
        input.delo = number(m_first);
        input.list = number(m_last);
    }

    // A number in one of the spellings that read as it.
    std::string number(std::int64_t n) {
        if (n < 0 || n > INT32_MAX || !chance(15))
            return std::to_string(n);
        char buffer[40];
        switch (uniform(0, 3)) {
        case 0:
            std::snprintf(buffer, sizeof buffer, "$%llX", static_cast<unsigned long long>(n));
            return buffer;
        case 1:
            std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(n));
            return buffer;
        case 2:
            return "+" + std::to_string(n);
        default:
            return " " + std::to_string(n);
        }
    }

    std::int64_t nearby() { return std::int64_t(m_first) + uniform(-3, m_last - m_first + 3); }

    std::string letterItem() {
        static const char* const letters[] = {"а", "б", "в", "я", "ю", "А", "Б", "ё", "й", "a"};
        std::string item = std::to_string(nearby()) + pick(letters);
        if (chance(20))
            item.append(std::size_t(uniform(1, 2)), '\'');
        return item;
    }

    std::string range() {
        const int form = uniform(1, 100);
        const std::int64_t low = nearby();
        const std::int64_t high = low + uniform(-2, 12);
        if (form <= 60)
            return std::to_string(low) + "-" + std::to_string(high);
        if (form <= 75)
            return number(low) + "-" + number(high);
        if (form <= 82)
            return "0" + std::to_string(low) + "-0" + std::to_string(high);
        if (form <= 87)
            return std::to_string(low) + "-" + std::to_string(low + uniform(100, 400));
        return pick({"-2-4", "5-", "1-2-3", "3--1", "5а-5в", "-", "x-5", "$FFFFFFFE-2", "0-1",
                     "1- 2", "2147483640-$7FFFFFFF"});
    }

    std::string entry() {
        const int kind = uniform(1, 100);
        if (kind <= 40)
            return std::to_string(nearby());
        if (kind <= 50)
            return pick({"0", "+"}) + std::to_string(nearby());
        if (kind <= 55)
            return number(nearby());
        if (kind <= 70)
            return letterItem();
        if (kind <= 88)
            return range();
        return pick({"", "1,2", "5;", "a", "5\t", "\t5", "05", "+3", "$A", "5а", "5А", "00",
                     "2147483648", "-0"});
    }

    std::string list(int maxEntries) {
        std::string text = chance(10) ? " " : "";
        const int count = chance(25) ? 0 : uniform(1, maxEntries);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += chance(10) ? "  " : " ";
            text += entry();
        }
        if (chance(5))
            text += " ";
        return text;
    }

    // Besides ordinary entries, sometimes one number many times over, to pass the 29 letters.
    std::string literalList() {
        std::string text = list(6);
        if (chance(15)) {
            const std::string base = std::to_string(nearby());
            const std::string entry = chance(50) ? base : base + "-" + base;
            for (int n = uniform(25, 65); n > 0; --n)
                text += " " + entry;
        }
        if (chance(10)) {
            const std::int64_t low = nearby();
            const std::string r = std::to_string(low) + "-" + std::to_string(low + uniform(0, 5));
            for (int n = uniform(2, 35); n > 0; --n)
                text += " " + r;
        }
        return text;
    }

    std::mt19937 m_random;
    std::int64_t m_first = 1;
    std::int64_t m_last = 1;
};

// Prepares the input with the engine and with the reference algorithm and checks that they
// agree: every global, the preview, the duplicates and the observer's calls. The box names at
// most the first hundred duplicates, the written text all of them: past that the warning is
// compared only as a call. The engine's result goes to `fast`.
void expectAgreement(const PreparationInput& input, PreparationResult& fast) {
    RecordingObserver fastCalls;
    RecordingObserver writtenCalls;
    fast = prepare(input, &fastCalls);
    const PreparationResult written = oracle::creatorClick(input, &writtenCalls);
    ASSERT_EQ(fast.globals, written.globals);
    ASSERT_EQ(fast.preview, written.preview);
    ASSERT_EQ(fast.duplicates, written.duplicates);
    if (std::count(fast.duplicates.begin(), fast.duplicates.end(), ',') <
        std::ptrdiff_t(maxShownDuplicates)) {
        ASSERT_EQ(fast.duplicateWarning, written.duplicateWarning);
    } else {
        for (auto* events : {&fastCalls.events, &writtenCalls.events})
            for (auto& event : *events)
                if (event.rfind("warning ", 0) == 0)
                    event = "warning";
    }
    ASSERT_EQ(fastCalls.events, writtenCalls.events);
}

TEST(Differential, PreparationAgreesWithTheReferenceAlgorithm) {
    InputGenerator generate(20220222);
    int withDuplicates = 0;
    int withLetters = 0;
    int beyondTheAlphabet = 0;
    for (int i = 0; i < 20000; ++i) {
        const PreparationInput input = generate.next();
        SCOPED_TRACE(testing::Message()
                     << "case " << i << ": delo «" << input.delo << "» list «" << input.list
                     << "» literalist «" << input.literalist << "» passlist «" << input.passlist
                     << "» obnlist «" << input.obnlist << "» neobnlist «" << input.neobnlist
                     << "» outlist «" << input.outlist << "» unolist «" << input.unolist << "»");
        PreparationResult fast;
        ASSERT_NO_FATAL_FAILURE(expectAgreement(input, fast));

        withDuplicates += !fast.duplicates.empty();
        withLetters += fast.globals.litercount > 0;
        beyondTheAlphabet += fast.globals.litertext.find('\'') != std::string::npos;
    }
    // The generator must keep reaching the cases it is there for.
    EXPECT_GT(withDuplicates, 2000);
    EXPECT_GT(withLetters, 2000);
    EXPECT_GT(beyondTheAlphabet, 500);
}

// Every step in the number of digits, and the top of the 32-bit range, with each list and
// letter items around the step.
TEST(Differential, PreparationAgreesAcrossEveryDigitLengthStep) {
    std::vector<std::int64_t> edges(digitEdges.begin(), digitEdges.end());
    edges.push_back(INT32_MAX);
    for (const std::int64_t edge : edges) {
        SCOPED_TRACE(edge);
        const std::int64_t first = edge - 12;
        const std::int64_t last = std::min<std::int64_t>(INT32_MAX, edge + 12);
        auto at = [&](std::int64_t offset) { return std::to_string(edge + offset); };
        PreparationInput input;
        input.fond = "1";
        input.Opic = "2";
        input.delo = std::to_string(first);
        input.list = std::to_string(last);
        input.literalist = at(-1) + " " + at(-1) + " " + at(0);
        input.passlist = at(-2) + "-" + at(0);
        input.obnlist = at(1 - (edge == INT32_MAX) * 3);
        input.neobnlist = at(-5) + " " + at(-2);
        input.outlist = at(-7);
        input.unolist = at(-9) + "-" + at(-8);
        const PreparationResult fast = prepare(input);
        const PreparationResult written = oracle::creatorClick(input);
        EXPECT_EQ(fast.globals, written.globals);
        EXPECT_EQ(fast.preview, written.preview);
        EXPECT_EQ(fast.globals.gridtext.find('\0'), std::string::npos);
    }
}

// Inventories large enough to be written in several stretches side by side: entries of every
// list around each place where a range of 2 to 8 equal stretches has an edge (wherever the
// cores put them), and a few over the rest of the range; letter items, ranges across the
// edges, duplicates.
TEST(Differential, LargeInventoriesAgreeWithTheReferenceAlgorithm) {
    struct Inventory {
        std::int64_t first;
        std::int64_t last;
    };
    const Inventory inventories[] = {
        {1, 262'144}, {99'000, 420'000}, {INT32_MAX - 300'000, INT32_MAX}};
    std::mt19937 random(20261225);
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    for (const auto& [first, last] : inventories) {
        SCOPED_TRACE(testing::Message() << first << "-" << last);
        std::vector<std::int64_t> places;
        for (std::int64_t count = 2; count <= 8; ++count) {
            const std::int64_t numbers = last - first + 1;
            const std::int64_t each = (numbers + count - 1) / count;
            for (std::int64_t k = 1; k < count; ++k)
                places.push_back(first + k * each);
        }
        for (std::int64_t n = first; n <= last; n += 20'000)
            places.push_back(n);
        const auto spread = [&](bool letters) {
            std::string text;
            for (const std::int64_t place : places) {
                for (int i = 0; i < 3; ++i) {
                    const std::int64_t n = std::clamp(place + uniform(-3, 2), first, last);
                    if (!text.empty())
                        text += ' ';
                    const auto kind = uniform(1, 10);
                    if (letters && kind <= 4)
                        text += std::to_string(n) + (kind == 1 ? "б" : "а");
                    else if (kind <= 7)
                        text += std::to_string(n);
                    else
                        text += std::to_string(n) + "-" +
                                std::to_string(std::min<std::int64_t>(last, n + uniform(0, 6)));
                }
            }
            return text;
        };
        PreparationInput input;
        input.fond = "1";
        input.Opic = "2";
        input.delo = std::to_string(first);
        input.list = std::to_string(last);
        input.literalist = spread(false);
        input.passlist = spread(true);
        input.obnlist = spread(true);
        input.neobnlist = spread(false);
        input.outlist = spread(false);
        input.unolist = spread(true);
        PreparationResult fast;
        ASSERT_NO_FATAL_FAILURE(expectAgreement(input, fast));
        EXPECT_GT(fast.globals.litercount, 0);
        EXPECT_FALSE(fast.duplicates.empty());
    }
}

TEST(Differential, ListAndSequenceTextsAgreeWithTheReferenceAlgorithm) {
    InputGenerator generate(7);
    for (int i = 0; i < 20000; ++i) {
        const PreparationInput input = generate.next();
        SCOPED_TRACE(testing::Message() << "case " << i << ": delo «" << input.delo << "» list «"
                                        << input.list << "» literalist «" << input.literalist
                                        << "» passlist «" << input.passlist << "»");
        ASSERT_EQ(Convertpasslist(input.passlist), oracle::Convertpasslist(input.passlist));
        ASSERT_EQ(Convertpasslist(input.literalist), oracle::Convertpasslist(input.literalist));
        const ItemSequence items(readInventoryRange(input.delo, input.list),
                                 parseNumberList(input.literalist));
        const std::string sequence = Addlists(items);
        ASSERT_EQ(sequence, oracle::Addlists(oracle::Convertpasslist(input.literalist), input.delo,
                                             input.list));
        ASSERT_EQ(items.textLength(), std::int64_t(sequence.size()));
    }
}

// The non-empty entries of a list text, as pieces of it.
std::vector<std::string_view> entriesOf(std::string_view text) {
    std::vector<std::string_view> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = text.find(' ', start);
        const std::string_view entry = text.substr(start, space - start);
        if (!entry.empty())
            entries.push_back(entry);
        if (space == std::string_view::npos)
            return entries;
        start = space + 1;
    }
}

// Entries reported ignored contribute nothing: without them the reference algorithm gives the
// same figures, texts and duplicates. Every entry not reported names an item of the written
// item sequence (a category list) or makes a letter-suffixed item (the letter list).
TEST(Differential, IgnoredEntriesContributeNothingAndTheOthersDo) {
    InputGenerator generate(1425);
    int reported = 0;
    int kept = 0;
    for (int i = 0; i < 4000; ++i) {
        const PreparationInput input = generate.next();
        const PreparationResult written = oracle::creatorClick(input);
        const std::string sequence =
            oracle::Addlists(oracle::Convertpasslist(input.literalist), input.delo, input.list);
        const std::vector<std::string_view> items = entriesOf(sequence);
        const std::size_t plainSequence = oracle::Addlists(" ", input.delo, input.list).size();

        std::string PreparationInput::* const lists[] = {
            &PreparationInput::literalist, &PreparationInput::passlist, &PreparationInput::obnlist,
            &PreparationInput::neobnlist,  &PreparationInput::outlist,  &PreparationInput::unolist};
        for (const auto member : lists) {
            const std::string& text = input.*member;
            const ListKind kind =
                member == &PreparationInput::literalist ? ListKind::letters : ListKind::category;
            SCOPED_TRACE(testing::Message()
                         << "case " << i << ": delo «" << input.delo << "» list «" << input.list
                         << "» literalist «" << input.literalist << "» list text «" << text << "»");
            const auto ignored =
                ignoredEntries(text, kind, input.delo, input.list, input.literalist);

            PreparationInput without = input;
            std::string& rest = without.*member;
            for (auto e = ignored.rbegin(); e != ignored.rend(); ++e)
                rest.erase(e->offset, e->length);
            const PreparationResult result = oracle::creatorClick(without);
            ASSERT_EQ(result.globals, written.globals);
            ASSERT_EQ(result.preview, written.preview);
            ASSERT_EQ(result.duplicates, written.duplicates);

            for (const std::string_view entry : entriesOf(rest)) {
                SCOPED_TRACE(testing::Message() << "entry «" << entry << "»");
                const std::string expanded = oracle::Convertpasslist(std::string(entry));
                if (kind == ListKind::letters) {
                    ASSERT_GT(oracle::Addlists(expanded, input.delo, input.list).size(),
                              plainSequence);
                } else {
                    ASSERT_TRUE(std::any_of(items.begin(), items.end(), [&](std::string_view t) {
                        // Appended: GCC 12 warns falsely (-Wrestrict) on " " + text + " ".
                        std::string spaced(1, ' ');
                        spaced.append(t);
                        spaced.push_back(' ');
                        return expanded.find(spaced) != std::string::npos;
                    }));
                }
            }
            reported += int(ignored.size());
            kept += int(entriesOf(rest).size());
        }
    }
    // The generator must keep reaching both sides.
    EXPECT_GT(reported, 20000);
    EXPECT_GT(kept, 20000);
}

} // namespace
} // namespace talvinor::engine
