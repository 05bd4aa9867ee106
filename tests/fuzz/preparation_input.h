#pragma once

#include "engine/closing_record.h"
#include "fuzz_support.h"

#include <string>
#include <string_view>

namespace talvinor::fuzz {

// A preparation's inputs from a fuzzer's text, one field a line in the window's order: fond,
// Opic, delo, list, then the six lists; missing lines are empty fields.
inline engine::PreparationInput preparationInputOf(std::string_view lines) {
    const auto fields = splitAt(lines, '\n');
    const auto field = [&](std::size_t i) {
        return i < fields.size() ? std::string(fields[i]) : std::string();
    };
    engine::PreparationInput input;
    input.fond = field(0);
    input.Opic = field(1);
    input.delo = field(2);
    input.list = field(3);
    input.literalist = field(4);
    input.passlist = field(5);
    input.obnlist = field(6);
    input.neobnlist = field(7);
    input.outlist = field(8);
    input.unolist = field(9);
    return input;
}

} // namespace talvinor::fuzz
