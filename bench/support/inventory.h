#pragma once

// The inventory the benchmarks share: files 1 to size, about a tenth of the numbers in each
// category list (single numbers and short ranges), a hundredth letter-suffixed, and a tenth
// of the letter-suffixed files in a category list too.
#include "engine/closing_record.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace talvinor::bench {

inline std::string listOf(std::mt19937& random, int last, double singles, double ranges,
                          std::vector<int>* members = nullptr) {
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::uniform_int_distribution<int> length(2, 10);
    std::string text;
    for (int i = 1; i <= last;) {
        const double c = coin(random);
        if (!text.empty() && (c < singles || c < singles + ranges))
            text.push_back(' ');
        if (c < singles) {
            text += std::to_string(i);
            if (members)
                members->push_back(i);
            ++i;
        } else if (c < singles + ranges) {
            const int upper = std::min(last, i + length(random) - 1);
            text.append(std::to_string(i)).append("-").append(std::to_string(upper));
            if (members)
                for (int j = i; j <= upper; ++j)
                    members->push_back(j);
            i = upper + 1;
        } else {
            ++i;
        }
    }
    return text;
}

inline engine::PreparationInput inventoryOf(int size) {
    std::mt19937 random(2022);
    engine::PreparationInput input;
    input.fond = std::string("12");
    input.Opic = std::string("3");
    input.delo = std::string("1");
    input.list = std::to_string(size);
    // 7% single numbers and 0.5% ranges of 2 to 10 numbers: about 10% of the numbers.
    input.passlist = listOf(random, size, 0.07, 0.005);
    input.obnlist = listOf(random, size, 0.07, 0.005);
    input.neobnlist = listOf(random, size, 0.07, 0.005);
    input.outlist = listOf(random, size, 0.07, 0.005);
    input.unolist = listOf(random, size, 0.07, 0.005);
    std::vector<int> lettered;
    input.literalist = listOf(random, size, 0.008, 0.0004, &lettered);
    // A tenth of the letter-suffixed files stand in a category list too.
    std::string* lists[] = {&input.passlist, &input.obnlist, &input.neobnlist, &input.outlist,
                            &input.unolist};
    for (std::size_t i = 0; i < lettered.size(); i += 10)
        lists[i % 5]->append(" ").append(std::to_string(lettered[i])).append("а");
    return input;
}

} // namespace talvinor::bench
