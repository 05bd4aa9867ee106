#pragma once

#include <string>
#include <string_view>

namespace talvinor::engine {

// The list line of one category text: its items with runs of consecutive numbers compressed,
// «1-3, 5, 7, 8;» for the items 1 2 3 5 7 8. A run of two is written «4, 5», a run of three or
// more «9-25»; the first number of a run keeps the item's own spelling, the other is written
// from its value. An item that is no integer text (a letter-suffixed one) has the value 0.
// An empty category text gives an empty line. Runs in linear time; a last item without its
// TAB ends at the end of the text.
std::string Converttoword(std::string_view categoryText);

} // namespace talvinor::engine
