#include "xlsx/xlsx_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace talvinor::xlsx {

namespace {

void appendChars(std::string& out, double value, std::chars_format format, int precision) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    out.append(buffer, result.ptr);
}

} // namespace

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendGeneral17(std::string& out, double value) {
    appendChars(out, value, std::chars_format::general, 17);
}

void appendNumber15(std::string& out, double value) {
    // Whole numbers of up to 15 digits print as their digits; skip the general conversion.
    if (std::fabs(value) < 1e15 && value == std::trunc(value) &&
        !(value == 0 && std::signbit(value))) {
        appendInteger(out, static_cast<std::int64_t>(value));
        return;
    }
    appendChars(out, value, std::chars_format::general, 15);
}

void appendFixed2(std::string& out, double value) {
    appendChars(out, value, std::chars_format::fixed, 2);
}

std::string columnName(int column) {
    char letters[8];
    std::size_t n = 0;
    for (unsigned c = unsigned(column) + 1; c > 0; c = (c - 1) / 26)
        letters[n++] = char('A' + (c - 1) % 26);
    std::string name;
    while (n > 0)
        name.push_back(letters[--n]);
    return name;
}

std::string cellName(int row, int column) {
    return columnName(column) + std::to_string(row + 1);
}

} // namespace talvinor::xlsx
