#pragma once

#include "engine/closing_record.h"

#include <array>
#include <string>
#include <vector>

namespace talvinor::test {

// The worked example: fund 12, inventory 3, files 1 to 25, and a few numbers in every list
// (10 stands in two lists, 3а is a letter-suffixed file).
inline engine::PreparationInput workedExampleInput() {
    // Built in one go: GCC 12 warns falsely (-Wrestrict) on assigning literals member by member.
    return {.fond = "12",
            .Opic = "3",
            .delo = "1",
            .list = "25",
            .literalist = "3 3 7",
            .passlist = "4 5 10",
            .obnlist = "10",
            .neobnlist = "6",
            .outlist = "11-12",
            .unolist = "20 3а"};
}

// What the preparation of the worked example leaves for the reports.
inline engine::PreparationResult workedExampleResult() {
    return engine::prepare(workedExampleInput());
}

// The Word closing record of the worked example: its total line, then for each category that
// has files its heading and its list line, in the document's order (no found files, so no
// block for them).
inline const std::string workedExampleTotal =
    "Всего в опись внесена 20 (двадцать) ед.хр. с № 1 по № 25, в том числе:";
inline const std::vector<std::array<std::string, 2>> workedExampleBlocks = {
    {"- литерные: 3 ед.хр.", "3а, 3б, 7а;"}, {"- пропущенные: 3 ед.хр.", "4, 5, 10;"},
    {"- не принятые: 2 ед.хр.", "3а, 20;"},  {"- выбывшие: 2 ед.хр.", "11, 12;"},
    {"- не обнаруженные: 1 ед.хр.", "6;"},
};

} // namespace talvinor::test
