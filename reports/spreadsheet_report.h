#pragma once

#include "engine/closing_record.h"
#include "reports/report_steps.h"
#include "xlsx/workbook.h"

#include <functional>
#include <optional>
#include <string_view>

namespace talvinor::reports {

// The closing record as a two-sheet workbook (`reporttoexcel`): the shared steps, the check
// sheet "Проверка наличия" (preview lines and item grid), the certification sheet
// "Заверитель", saved as the report name + ".xlsx" in the current folder, replacing an
// existing file. Errors of the save propagate and end the report before the notice.
void reporttoexcel(ReportHost& host, const ReportInputs& inputs,
                   const engine::EngineGlobals& globals);

// Where the item grid's cells are: held in the check sheet like every other cell, or streamed
// from the grid text when the workbook is written (Worksheet::streamRows), which then must
// outlive the workbook. Both give the same file.
enum class GridCells { Held, Streamed };

// Fills the report workbook without writing it: the part of `reporttoexcel` between the
// shared steps and the save. `progress` receives the positions along the way.
void fillReportWorkbook(xlsx::Workbook& book, const ReportInputs& inputs,
                        const engine::EngineGlobals& globals, int year,
                        const std::function<void(int)>& progress, GridCells grid = GridCells::Held);

// The number test of a cell piece: the whole piece is a decimal number (leading spaces,
// a sign, digits with an optional fraction after a point, an optional exponent).
std::optional<double> readsAsNumber(std::string_view piece);

} // namespace talvinor::reports
