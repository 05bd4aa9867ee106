#pragma once

#include <cstdint>
#include <string>

namespace talvinor::engine {

// A whole number in Russian words, nominative, for the total of storage units ("ед.хр.", a
// feminine noun): the last group and the thousands in the feminine ("одна", "две тысячи"),
// millions and above in the masculine ("один миллион"). Lower case, single spaces, no
// punctuation; 0 gives "ноль". Never fails, for any argument:
// - a negative number gives "минус " and the words of its magnitude (INT64_MIN included);
// - from 10^15 on the scales go on with квадриллион (10^15) and квинтиллион (10^18), so every
//   64-bit value has words and no group ever exceeds 999.
std::string Propis(std::int64_t n);

} // namespace talvinor::engine
