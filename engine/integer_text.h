#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace talvinor::engine {

// Reads a text as an integer the one way the program reads numbers everywhere:
// optional leading spaces and tabs, an optional sign, an optional base prefix
// ("$", "x", "X", "0x", "0X" hexadecimal; "%" binary; "&" octal), at least one digit
// of that base and nothing after the last digit. Decimal values must fit in 32 signed
// bits; other bases may use all 32 bits and are read as a two's-complement pattern
// ("$FFFFFFFF" is -1). Returns nothing for any other text.
std::optional<std::int32_t> readIntegerText(std::string_view text);

// readIntegerText, with 0 for a text that is no integer text.
inline std::int32_t integerTextOrZero(std::string_view text) {
    return readIntegerText(text).value_or(0);
}

} // namespace talvinor::engine
