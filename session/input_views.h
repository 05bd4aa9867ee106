#pragma once

#include "engine/closing_record.h"
#include "reports/report_steps.h"
#include "store/inputs.h"

#include <string>
#include <vector>

namespace talvinor::session {

// What the preparation reads: the edits as typed and line 0 of each list (empty for a list
// without any line).
engine::PreparationInput preparationInput(const store::Inputs& inputs);

// What a report reads: the edits as typed and the preview lines as shown.
reports::ReportInputs reportInputs(const store::Inputs& inputs, std::vector<std::string> preview);

} // namespace talvinor::session
