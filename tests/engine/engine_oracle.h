#pragma once

// The closing-record algorithm transcribed step by step, with every membership test made as a
// substring search for space, item, space in the expanded texts. Slow on purpose: it is the
// reference that the engine is checked against and the baseline it is measured against. It
// shares nothing with the engine but the integer-text reader and the plain data types.

#include "engine/closing_record.h"

#include <string>

namespace talvinor::oracle {

std::string Convertpasslist(const std::string& text);

// The item sequence from the expanded literal list and the texts of delo and list.
std::string Addlists(std::string expandedLiteralist, const std::string& delo,
                     const std::string& list);

// The preparation: globals, preview, duplicates and the observer calls, in the written order.
engine::PreparationResult creatorClick(const engine::PreparationInput& input,
                                       engine::PreparationObserver* observer = nullptr);

// The list line of one category text, by repeated deletions on a copy of the text. An item
// without its closing TAB ends at the end of the text.
std::string Converttoword(const std::string& categoryText);

} // namespace talvinor::oracle
