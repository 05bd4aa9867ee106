#pragma once

#include <string_view>

namespace talvinor::text {

// A-Z as a-z; every other byte, UTF-8 bytes included, as it is.
constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Equal but for the letter case of ASCII letters: how INI names and automation member names
// are matched.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace talvinor::text
