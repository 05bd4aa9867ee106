#include "support/text_difference.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>

namespace talvinor::test {

namespace {

constexpr std::size_t contextBytes = 40;

// The bytes around the offset, with CR, LF, TAB and other control bytes made visible.
std::string around(const std::string& text, std::size_t at) {
    const std::size_t from = at > contextBytes ? at - contextBytes : 0;
    std::string shown;
    for (const char c : text.substr(from, 2 * contextBytes)) {
        switch (c) {
        case '\r':
            shown += "\\r";
            break;
        case '\n':
            shown += "\\n";
            break;
        case '\t':
            shown += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
                shown += escaped;
            } else {
                shown += c;
            }
        }
    }
    return shown;
}

} // namespace

std::string firstDifference(const std::string& expected, const std::string& actual) {
    if (expected == actual)
        return {};
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    std::size_t line = 1, column = 1;
    for (std::size_t k = 0; k < i; ++k) {
        if (expected[k] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    std::ostringstream out;
    out << "first difference at byte " << i << " (line " << line << ", column " << column
        << "; lengths " << expected.size() << " and " << actual.size() << ")\n expected: ["
        << around(expected, i) << "]\n   actual: [" << around(actual, i) << "]";
    return out.str();
}

::testing::AssertionResult samePart(const char* expectedExpression, const char* actualExpression,
                                    const std::string& expected, const std::string& actual) {
    const std::string difference = firstDifference(expected, actual);
    if (difference.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << actualExpression << " differs from " << expectedExpression << ": " << difference;
}

} // namespace talvinor::test
