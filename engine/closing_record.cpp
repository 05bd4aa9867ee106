#include "engine/closing_record.h"

#include "engine/number_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace talvinor::engine {

namespace {

// The categories in the order an item is tested against them; bit c of a mask is category c.
constexpr int categoryCount = 5;
constexpr std::array<std::string_view, categoryCount> markers = {"п", "о", "н", "в", "нп"};
enum Category { pass, obn, neobn, out, uno };

// Which category lists hold each item. An item is in a list exactly when it equals one of
// the list's literals or is the decimal text of a number in one of its ranges; plain items are
// looked up by number, letter-suffixed items by their text among the literals.
class CategoryIndex {
public:
    CategoryIndex(InventoryRange range, const std::array<NumberList, categoryCount>& lists)
        : m_first(range.first) {
        if (range.empty())
            return;
        const auto size = std::size_t(range.size());
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        for (int c = 0; c < categoryCount; ++c) {
            const auto bit = std::uint8_t(1u << c);
            for (const auto literal : lists[std::size_t(c)].literals) {
                if (const auto number = readDecimalText(literal)) {
                    if (*number >= range.first && *number <= range.last)
                        masks(size)[std::size_t(*number - range.first)] |= bit;
                } else if (!isAllDigits(literal)) {
                    // Only a literal with some non-digit can spell a letter-suffixed item.
                    m_literalMasks[literal] |= bit;
                }
            }
            // Ranges are clamped to the inventory and merged, so each number is marked once
            // per list however long or overlapping the ranges are.
            spans.clear();
            for (const auto& r : lists[std::size_t(c)].ranges) {
                const std::int64_t lower = std::max<std::int64_t>(r.lower, range.first);
                const std::int64_t upper = std::min<std::int64_t>(r.upper, range.last);
                if (lower <= upper)
                    spans.emplace_back(lower - range.first, upper - range.first);
            }
            std::sort(spans.begin(), spans.end());
            std::int64_t marked = 0; // every offset below this one is marked already
            for (const auto& [lower, upper] : spans) {
                auto& m = masks(size);
                for (std::int64_t offset = std::max(lower, marked); offset <= upper; ++offset)
                    m[std::size_t(offset)] |= bit;
                marked = std::max(marked, upper + 1);
            }
        }
    }

    std::uint8_t numberMask(std::int32_t number) const {
        return m_numberMasks.empty() ? 0 : m_numberMasks[std::size_t(number - m_first)];
    }

    bool hasLiterals() const { return !m_literalMasks.empty(); }

    std::uint8_t literalMask(std::string_view item) const {
        const auto found = m_literalMasks.find(item);
        return found == m_literalMasks.end() ? 0 : found->second;
    }

private:
    static bool isAllDigits(std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    }

    std::vector<std::uint8_t>& masks(std::size_t size) {
        if (m_numberMasks.empty())
            m_numberMasks.assign(size, 0);
        return m_numberMasks;
    }

    std::int32_t m_first;
    std::vector<std::uint8_t> m_numberMasks;                           // per number, from the first
    std::unordered_map<std::string_view, std::uint8_t> m_literalMasks; // non-numeric literals
};

// The decimal text of an ascending number, stepped without a division per number.
class DecimalCounter {
public:
    explicit DecimalCounter(std::int32_t value) {
        m_length = int(std::to_chars(m_digits, m_digits + sizeof m_digits, value).ptr - m_digits);
    }

    std::string_view text() const { return {m_digits, std::size_t(m_length)}; }

    void increment() {
        int i = m_length - 1;
        while (i >= 0 && m_digits[i] == '9')
            m_digits[i--] = '0';
        if (i >= 0) {
            ++m_digits[i];
        } else {
            std::memmove(m_digits + 1, m_digits, std::size_t(m_length));
            m_digits[0] = '1';
            ++m_length;
        }
    }

private:
    char m_digits[12];
    int m_length = 0;
};

// One category-text form: two TABs, then every item with a TAB, LF and two TABs after every
// tenth item.
struct CategoryText {
    std::int32_t& count;
    std::string& text;

    void add(std::string_view item) {
        text.append(item);
        text.push_back('\t');
        if (++count % 10 == 0)
            text.append("\n\t\t");
    }
};

std::string countLine(std::string_view indent, std::string_view label, std::int32_t count) {
    std::string line(indent);
    line.append(label);
    line.append(std::to_string(count));
    line.append(" ед.хр.");
    return line;
}

} // namespace

std::string duplicateWarningText(std::string_view duplicates) {
    const bool one = duplicates.find(',') == std::string_view::npos;
    std::string text = one ? "Обращаю внимание,что дело " : "Обращаю внимание,что дела: ";
    text.append(duplicates);
    text.append(one ? " присутствует в нескольких списках."
                    : " присутствуют в нескольких списках.");
    text.append(" Результат может быть некоректным.");
    return text;
}

PreparationResult prepare(const PreparationInput& input, PreparationObserver* observer) {
    // Everything that can refuse the run comes before the first observer call.
    const std::array<NumberList, categoryCount> lists = {
        parseNumberList(input.passlist), parseNumberList(input.obnlist),
        parseNumberList(input.neobnlist), parseNumberList(input.outlist),
        parseNumberList(input.unolist)};
    const NumberList literalist = parseNumberList(input.literalist);
    const InventoryRange range = readInventoryRange(input.delo, input.list);
    const ItemSequence items(range, literalist);
    const CategoryIndex index(range, lists);

    PreparationResult result;
    EngineGlobals& g = result.globals;
    g.rangecount = range.size();
    if (observer)
        observer->progressRange(g.rangecount);

    g.litertext = g.passtext = g.obntext = g.neobntext = g.outtext = g.unotext = "\t\t";
    std::array<CategoryText, categoryCount> categories = {{{g.passcount, g.passtext},
                                                           {g.obncount, g.obntext},
                                                           {g.neobncount, g.neobntext},
                                                           {g.outcount, g.outtext},
                                                           {g.unocount, g.unotext}}};
    CategoryText letters{g.litercount, g.litertext};

    // The grid opens its first row at once; every tenth item closes a row and opens the next.
    const int widest = range.empty() ? 1 : int(DecimalCounter(range.last).text().size());
    g.gridtext.reserve(std::size_t(items.itemCount()) * std::size_t(widest + 2) +
                       std::size_t(items.itemCount() / 10) * 2 + 2);
    g.gridtext = "\n\t";

    auto addItem = [&](std::string_view item, std::uint8_t mask, bool letterSuffixed) {
        ++g.itemcount;
        if (std::popcount(mask) >= 2) {
            if (!result.duplicates.empty())
                result.duplicates.append(", ");
            result.duplicates.append(item);
        }
        if (letterSuffixed)
            letters.add(item);
        if (mask != 0) {
            const auto c = std::size_t(std::countr_zero(mask));
            g.gridtext.append(markers[c]);
            categories[c].add(item);
        }
        g.gridtext.append(item);
        g.gridtext.push_back('\t');
        if (g.itemcount % 10 == 0) {
            g.gridtext.append("\n\t");
            if (observer)
                observer->progressPosition(g.itemcount);
        }
    };

    if (!range.empty()) {
        DecimalCounter number(range.first);
        std::string letterItem;
        for (std::int64_t i = range.first; i <= range.last; ++i, number.increment()) {
            const auto n = static_cast<std::int32_t>(i);
            addItem(number.text(), index.numberMask(n), false);
            const std::int32_t count = items.letterCount(n);
            for (std::int32_t k = 0; k < count; ++k) {
                letterItem.assign(number.text());
                appendLiterSuffix(letterItem, k);
                addItem(letterItem, index.hasLiterals() ? index.literalMask(letterItem) : 0, true);
            }
        }
    }

    if (!result.duplicates.empty()) {
        result.duplicateWarning = duplicateWarningText(result.duplicates);
        if (observer)
            observer->duplicateWarning(result.duplicateWarning);
    }
    if (observer)
        observer->progressPosition(g.rangecount);

    g.presentcount = g.itemcount - g.passcount - g.neobncount - g.outcount - g.unocount;

    std::string header = "\t\t\t\tФонд ";
    header.append(input.fond);
    header.append(" опись ");
    header.append(input.Opic);
    result.preview = {std::move(header),
                      "",
                      countLine("\t\t\t", "Всего в наличии: ", g.presentcount),
                      "",
                      countLine("\t\t", "Литерные: ", g.litercount),
                      countLine("\t\t", "Пропущенные(п): ", g.passcount),
                      countLine("\t\t", "Не принятые(нп): ", g.unocount),
                      countLine("\t\t", "Выбывшие(в): ", g.outcount),
                      countLine("\t\t", "Обнаруженные(о): ", g.obncount),
                      countLine("\t\t", "Не обнаруженные(н): ", g.neobncount)};
    return result;
}

} // namespace talvinor::engine
