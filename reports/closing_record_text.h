#pragma once

#include "engine/closing_record.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The wording of the closing record, shared by the workbook and the Word document: the
// remarks the archivist completes by hand, the totals, the categories in report order and
// their headings. Each writer lays them out its own way.
namespace talvinor::reports {

// One line of the remarks above the totals.
struct Remark {
    std::string text;
    // The second half of a sentence: a row of its own in the workbook, the same paragraph
    // (after a space) in the document.
    bool continues = false;
    // The first of a group: the workbook leaves an empty row before it.
    bool startsGroup = false;
};

// The remarks in order, with the date placeholder filled in.
std::vector<Remark> closingRemarks(std::string_view date);

// "Всего в опись внесена 250 (двести пятьдесят) ед.хр."
std::string totalLine(std::int32_t presentcount);

// "с № 1 по № 250, в том числе:" with the first and last file as typed.
std::string rangeLine(std::string_view firstFile, std::string_view lastFile);

// A category of the record: its heading and where the engine keeps its count and its text.
struct RecordCategory {
    std::string_view heading; // "литерные"
    std::int32_t engine::EngineGlobals::* count;
    std::string engine::EngineGlobals::* text;
};

// The six categories in the order both reports list them.
inline constexpr RecordCategory recordCategories[] = {
    {"литерные", &engine::EngineGlobals::litercount, &engine::EngineGlobals::litertext},
    {"пропущенные", &engine::EngineGlobals::passcount, &engine::EngineGlobals::passtext},
    {"не принятые", &engine::EngineGlobals::unocount, &engine::EngineGlobals::unotext},
    {"выбывшие", &engine::EngineGlobals::outcount, &engine::EngineGlobals::outtext},
    {"обнаруженные", &engine::EngineGlobals::obncount, &engine::EngineGlobals::obntext},
    {"не обнаруженные", &engine::EngineGlobals::neobncount, &engine::EngineGlobals::neobntext},
};

// "литерные: 3 ед.хр."
std::string categoryLine(const RecordCategory& category, std::int32_t count);

// The line above the signature date.
inline constexpr std::string_view chiefArchivistLine = "Главный архивист:";

} // namespace talvinor::reports
