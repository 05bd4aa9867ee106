#pragma once

// A prepared inventory as the window holds it: each list on one line, as an archivist types or
// pastes it.
#include "engine/closing_record.h"
#include "store/inputs.h"

#include <string>
#include <vector>

namespace talvinor::bench {

inline store::Inputs oneLineInputs(const engine::PreparationInput& input) {
    const auto line = [](const std::string& text) { return std::vector<std::string>{text}; };
    store::Inputs inputs;
    inputs.fond = input.fond;
    inputs.Opic = input.Opic;
    inputs.delo = input.delo;
    inputs.list = input.list;
    inputs.literalist = line(input.literalist);
    inputs.passlist = line(input.passlist);
    inputs.obnlist = line(input.obnlist);
    inputs.neobnlist = line(input.neobnlist);
    inputs.outlist = line(input.outlist);
    inputs.unolist = line(input.unolist);
    return inputs;
}

} // namespace talvinor::bench
