#include "engine/number_words.h"

#include <array>
#include <string_view>

namespace talvinor::engine {

namespace {

constexpr std::array<std::string_view, 10> hundreds = {
    "",         "сто ",      "двести ",  "триста ",    "четыреста ",
    "пятьсот ", "шестьсот ", "семьсот ", "восемьсот ", "девятьсот "};

constexpr std::array<std::string_view, 10> tens = {"",
                                                   "",
                                                   "двадцать ",
                                                   "тридцать ",
                                                   "сорок ",
                                                   "пятьдесят ",
                                                   "шестьдесят ",
                                                   "семьдесят ",
                                                   "восемьдесят ",
                                                   "девяносто "};

constexpr std::array<std::string_view, 20> unitsMasculine = {"",
                                                             "один ",
                                                             "два ",
                                                             "три ",
                                                             "четыре ",
                                                             "пять ",
                                                             "шесть ",
                                                             "семь ",
                                                             "восемь ",
                                                             "девять ",
                                                             "десять ",
                                                             "одиннадцать ",
                                                             "двенадцать ",
                                                             "тринадцать ",
                                                             "четырнадцать ",
                                                             "пятнадцать ",
                                                             "шестнадцать ",
                                                             "семнадцать ",
                                                             "восемнадцать ",
                                                             "девятнадцать "};

struct Scale {
    std::uint64_t divisor;
    std::string_view one;  // for a group ending in 1 (but not 11)
    std::string_view few;  // 2 to 4
    std::string_view many; // everything else
    bool feminine;
};

constexpr std::array<Scale, 6> scales = {{
    {1'000'000'000'000'000'000ull, "квинтиллион ", "квинтиллиона ", "квинтиллионов ", false},
    {1'000'000'000'000'000ull, "квадриллион ", "квадриллиона ", "квадриллионов ", false},
    {1'000'000'000'000ull, "триллион ", "триллиона ", "триллионов ", false},
    {1'000'000'000ull, "миллиард ", "миллиарда ", "миллиардов ", false},
    {1'000'000ull, "миллион ", "миллиона ", "миллионов ", false},
    {1'000ull, "тысяча ", "тысячи ", "тысяч ", true},
}};

// Writes a group of 0 to 999 and returns the part of it that decides the plural of its scale
// word: the last two digits below 20, otherwise the last digit.
unsigned addTriad(std::string& out, unsigned group, bool feminine) {
    out.append(hundreds[group / 100]);
    group %= 100;
    if (group >= 20) {
        out.append(tens[group / 10]);
        group %= 10;
    }
    if (feminine && group == 1)
        out.append("одна ");
    else if (feminine && group == 2)
        out.append("две ");
    else
        out.append(unitsMasculine[group]);
    return group;
}

} // namespace

std::string Propis(std::int64_t n) {
    if (n == 0)
        return "ноль";
    std::string out;
    // The magnitude in unsigned arithmetic, so that INT64_MIN has one too.
    std::uint64_t rest = static_cast<std::uint64_t>(n);
    // Departure: numbers outside 0 to 10^15-1 are named too, where the reference algorithm fails.
    if (n < 0) {
        out = "минус ";
        rest = 0 - rest;
    }
    for (const Scale& scale : scales) {
        if (rest < scale.divisor)
            continue; // a zero group writes no scale word
        const std::uint64_t quotient = rest / scale.divisor;
        const unsigned plural = addTriad(out, unsigned(quotient), scale.feminine);
        out.append(plural == 1 ? scale.one : plural >= 2 && plural <= 4 ? scale.few : scale.many);
        rest -= quotient * scale.divisor;
    }
    addTriad(out, unsigned(rest), true);
    out.pop_back();
    return out;
}

} // namespace talvinor::engine
