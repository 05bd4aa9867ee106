// The integer-text reader on arbitrary text.
#include "engine/integer_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto value = talvinor::engine::readIntegerText(text);

    // Leading blanks never change the reading; a trailing space always spoils it.
    if (talvinor::engine::readIntegerText(" \t" + text) != value)
        std::abort();
    if (talvinor::engine::readIntegerText(text + " ").has_value())
        std::abort();
    if (value) {
        // Whatever was read, its decimal text reads back as the same value.
        if (talvinor::engine::readIntegerText(std::to_string(*value)) != value)
            std::abort();
    }
    return 0;
}
