#pragma once

#include <string>
#include <string_view>

namespace talvinor::text {

// The text between two double quotation marks. Built by appending: GCC 12 warns falsely
// (-Wrestrict) on "\"" + text + "\"".
inline std::string doubleQuoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

} // namespace talvinor::text
