// The views of the inputs that the preparation and the reports read.
#include "session/input_views.h"

#include <gtest/gtest.h>

using namespace talvinor;
using Lines = std::vector<std::string>;

namespace {

// Every field different, every list with a second line that must not be read.
store::Inputs distinctInputs() {
    store::Inputs inputs;
    inputs.prefix = " Р-1 ";
    inputs.fond = "12 ";
    inputs.Opic = "3а";
    inputs.delo = " 1";
    inputs.list = "250";
    inputs.literalist = {"3 3 7", "lit"};
    inputs.passlist = {"4 5", "pass"};
    inputs.obnlist = {"10", "obn"};
    inputs.neobnlist = {"  6", "neobn"};
    inputs.outlist = {"11-12", "out"};
    inputs.unolist = {"20 3а", "uno"};
    inputs.toExcel = false;
    return inputs;
}

} // namespace

TEST(PreparationInput, TakesTheEditsAsTypedAndLineZeroOfEachList) {
    const auto input = session::preparationInput(distinctInputs());
    EXPECT_EQ(input.fond, "12 ");
    EXPECT_EQ(input.Opic, "3а");
    EXPECT_EQ(input.delo, " 1");
    EXPECT_EQ(input.list, "250");
    EXPECT_EQ(input.literalist, "3 3 7");
    EXPECT_EQ(input.passlist, "4 5");
    EXPECT_EQ(input.obnlist, "10");
    EXPECT_EQ(input.neobnlist, "  6");
    EXPECT_EQ(input.outlist, "11-12");
    EXPECT_EQ(input.unolist, "20 3а");
}

TEST(PreparationInput, AListWithoutALineAndAnEmptyLineBothReadEmpty) {
    store::Inputs inputs = distinctInputs();
    inputs.literalist = {};
    inputs.unolist = {"", "second"};
    const auto input = session::preparationInput(inputs);
    EXPECT_EQ(input.literalist, "");
    EXPECT_EQ(input.unolist, "");
    EXPECT_EQ(input.passlist, "4 5");
}

TEST(ReportInputs, TakesTheEditsAsTypedAndThePreviewAsShown) {
    const Lines preview = {"\t\t\t\tФонд 12  опись 3а", "", "\t\t\tВсего в наличии: 0 ед.хр."};
    const auto report = session::reportInputs(distinctInputs(), preview);
    EXPECT_EQ(report.prefix, " Р-1 ");
    EXPECT_EQ(report.fond, "12 ");
    EXPECT_EQ(report.Opic, "3а");
    EXPECT_EQ(report.delo, " 1");
    EXPECT_EQ(report.list, "250");
    EXPECT_EQ(report.preview, preview);
    EXPECT_TRUE(session::reportInputs(store::Inputs(), {}).preview.empty());
}
