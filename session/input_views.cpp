#include "session/input_views.h"

namespace talvinor::session {
namespace {

std::string firstLine(const std::vector<std::string>& lines) {
    return lines.empty() ? std::string() : lines.front();
}

} // namespace

engine::PreparationInput preparationInput(const store::Inputs& inputs) {
    engine::PreparationInput input;
    input.fond = inputs.fond;
    input.Opic = inputs.Opic;
    input.delo = inputs.delo;
    input.list = inputs.list;
    input.literalist = firstLine(inputs.literalist);
    input.passlist = firstLine(inputs.passlist);
    input.obnlist = firstLine(inputs.obnlist);
    input.neobnlist = firstLine(inputs.neobnlist);
    input.outlist = firstLine(inputs.outlist);
    input.unolist = firstLine(inputs.unolist);
    return input;
}

reports::ReportInputs reportInputs(const store::Inputs& inputs, std::vector<std::string> preview) {
    reports::ReportInputs report;
    report.prefix = inputs.prefix;
    report.fond = inputs.fond;
    report.Opic = inputs.Opic;
    report.delo = inputs.delo;
    report.list = inputs.list;
    report.preview = std::move(preview);
    return report;
}

} // namespace talvinor::session
