#pragma once

#include "automation/automation.h"
#include "engine/closing_record.h"
#include "reports/report_steps.h"

namespace talvinor::reports {

inline constexpr const char* wordMissingMessage =
    "Microsoft Word не установлен на данном компьютере.";

// The closing record as a Word document (`reporttoword`): the shared steps, then the
// document built paragraph by paragraph through "Word.Application", saved as the report
// name + ".docx" in the current folder. When no server can be created the bar goes to its
// maximum and the information box says Word is missing. Any later error of the server
// propagates and ends the report; every automation object is released on every path.
void reporttoword(ReportHost& host, const ReportInputs& inputs,
                  const engine::EngineGlobals& globals, automation::AutomationFactory& factory);

// The template certificate (the window's `importClick`): "sha.docx" of the current folder with its
// variable "director" set, saved as "sha-1.docx" and shown. Nothing happens when no server
// can be created; later errors propagate.
void writeTemplateCertificate(automation::AutomationFactory& factory);

} // namespace talvinor::reports
