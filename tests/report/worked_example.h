#pragma once

#include "engine/closing_record.h"
#include "reports/report_steps.h"

namespace talvinor::test {

// The worked example: fund 12, inventory 3, files 1 to 25, and a few numbers in every list.
inline engine::PreparationInput workedExampleInput() {
    engine::PreparationInput in;
    in.fond = "12";
    in.Opic = "3";
    in.delo = "1";
    in.list = "25";
    in.literalist = "3 3 7";
    in.obnlist = "10";
    in.outlist = "11-12";
    in.passlist = "4 5 10";
    in.neobnlist = "6";
    in.unolist = "20 3а";
    return in;
}

// What the preparation of the worked example leaves for the reports.
inline engine::PreparationResult workedExampleResult() {
    return engine::prepare(workedExampleInput());
}

// The window's texts a report reads after that preparation.
inline reports::ReportInputs workedExampleTexts() {
    const auto in = workedExampleInput();
    reports::ReportInputs texts;
    texts.fond = in.fond;
    texts.Opic = in.Opic;
    texts.delo = in.delo;
    texts.list = in.list;
    texts.preview = workedExampleResult().preview;
    return texts;
}

} // namespace talvinor::test
