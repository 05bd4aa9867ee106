#include "fake_report_host.h"
#include "recording_automation.h"
#include "reports/word_report.h"
#ifdef _WIN32
#include "automation/automation_default.h"
#endif
#include "store/utf8_path.h"
#include "support/temp_dir.h"
#include "support/worked_example.h"

#include <gtest/gtest.h>

namespace talvinor::reports {
namespace {

using automation::AutomationError;
using test::CurrentDir;
using test::FakeReportHost;
using test::RecordingFactory;
using test::TempDir;

// The call lines of the document steps, built from the steps' own vocabulary.
class ExpectedCalls {
public:
    void setText(const std::string& text) {
        lines.push_back("Add.Range method or property get");
        lines.push_back("Range.Text property put text \"" + text + "\"");
    }
    void newParagraph() {
        lines.push_back("Add.Range method or property get");
        lines.push_back("Range.InsertParagraphAfter method");
    }
    void bold(bool on) {
        lines.push_back("Add.Range method or property get");
        lines.push_back("Range.Font method or property get");
        lines.push_back(std::string("Font.Bold property put bool ") + (on ? "true" : "false"));
    }
    std::vector<std::string> lines;
};

std::vector<std::string> expectedDocument(const std::string& total,
                                          const std::vector<std::array<std::string, 2>>& blocks,
                                          const std::string& savedAs) {
    ExpectedCalls e;
    e.lines = {"word.Documents method or property get", "Documents.Add method or property get",
               "Add.Content method or property get", "Content.Paragraphs method or property get",
               "Paragraphs.Add method or property get"};
    e.setText(
        "Исправлены арифметические ошибки при подсчёте дел в предыдущие проверки наличия (__).");
    e.lines.insert(e.lines.end(),
                   {"Add.Range method or property get", "Range.Font method or property get",
                    "Font.name property put text \"Times New Roman\"",
                    "Add.Range method or property get", "Range.Font method or property get",
                    "Font.size property put i2 14", "Add.Format method or property get",
                    "Format.Alignment property put i2 3", "Add.Format method or property get",
                    "Format.SpaceAfter property put i2 6"});
    for (const char* text :
         {"Учтено как пропущенное дело № __.",
          "Акт о технических ошибках в учетных документах от __.__.2031 № __.",
          "Поставлены на учет дела №№ __.",
          "Акт об обнаружении архивных документов (неучтённых) от __.__.2031 № __.",
          "Учтены как литерные и как выбывшие дела №№ __.",
          "Акт о технических ошибках в учетных документах от __.__.2031 № __."}) {
        e.newParagraph();
        e.setText(text);
    }
    e.newParagraph();
    e.newParagraph();
    e.newParagraph();
    e.setText(total);
    e.bold(true);
    for (const auto& [heading, line] : blocks) {
        e.newParagraph();
        e.newParagraph();
        e.setText(heading);
        e.bold(true);
        e.newParagraph();
        e.setText(line);
        e.bold(false);
    }
    e.newParagraph();
    e.newParagraph();
    e.setText("Главный архивист:");
    e.bold(false);
    e.newParagraph();
    e.setText("__.__.2031");
    e.lines.push_back("Add.SaveAs method ref text \"\"" + savedAs + "\"\"");
    e.lines.push_back("word.Quit method");
    return e.lines;
}

class WordReportTest : public ::testing::Test {
protected:
    TempDir dir;
    CurrentDir cd{dir.path()};
    FakeReportHost host;
    RecordingFactory factory;

    void SetUp() override { host.year = 2031; }
    std::string docx() const {
        return store::utf8FromPath(std::filesystem::current_path() / u8"_12_3_заверитель.docx");
    }
};

TEST_F(WordReportTest, WorkedExampleCallSequence) {
    reporttoword(host, test::workedExampleTexts(), test::workedExampleResult().globals, factory);
    EXPECT_EQ(factory.created, std::vector<std::string>{"Word.Application"});
    const auto expected =
        expectedDocument(test::workedExampleTotal, test::workedExampleBlocks, docx());
    EXPECT_EQ(factory.log->lines, expected);
    EXPECT_EQ(host.positions, (std::vector<int>{5, 10, 30, 50, 70, 90, 100}));
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0],
              "Формирование отчета завершено.\r\n\r\nОтчет находится в файле:\r\n" + docx());
    ASSERT_EQ(host.documents.opened.size(), 1u);
    EXPECT_EQ(host.documents.opened[0].string(), docx());
}

TEST_F(WordReportTest, BeforeAnyPreparationOnlyPreambleTotalAndSignature) {
    ReportInputs in = test::workedExampleTexts();
    in.delo = "10а";
    reporttoword(host, in, engine::EngineGlobals{}, factory);
    EXPECT_EQ(
        factory.log->lines,
        expectedDocument("Всего в опись внесена 0 (ноль) ед.хр. с № 10а по № 25, в том числе:", {},
                         docx()));
}

TEST_F(WordReportTest, MissingWordFillsTheBarAndSaysSo) {
    factory.failCreation = true;
    reporttoword(host, test::workedExampleTexts(), test::workedExampleResult().globals, factory);
    EXPECT_EQ(host.events.back(), "info Microsoft Word не установлен на данном компьютере.");
    EXPECT_EQ(host.positions, (std::vector<int>{5, 100}));
    EXPECT_TRUE(factory.log->lines.empty());
    EXPECT_TRUE(host.documents.opened.empty());
    EXPECT_TRUE(std::filesystem::exists("talvinor.ini")) << "the snapshot's save stays";
}

TEST_F(WordReportTest, MissingWordWithAStandInHasTheStandInWriteTheWholeReport) {
    RecordingFactory builtIn;
    factory.failCreation = true;
    factory.standIn = &builtIn;
    reporttoword(host, test::workedExampleTexts(), test::workedExampleResult().globals, factory);
    EXPECT_EQ(factory.created, std::vector<std::string>{"Word.Application"});
    EXPECT_EQ(builtIn.created, std::vector<std::string>{"Word.Application"});
    EXPECT_EQ(builtIn.log->lines,
              expectedDocument(test::workedExampleTotal, test::workedExampleBlocks, docx()));
    EXPECT_EQ(host.positions, (std::vector<int>{5, 10, 30, 50, 70, 90, 100}));
    EXPECT_EQ(host.notices,
              std::vector<std::string>{
                  "Формирование отчета завершено.\r\n\r\nОтчет находится в файле:\r\n" + docx()});
    ASSERT_EQ(host.documents.opened.size(), 1u);
}

#ifdef _WIN32
// The program's own factory where Word is not installed (Wine has none): the built-in server
// writes the document, and the report ends as it does with Word.
TEST_F(WordReportTest, WithoutWordTheProgramsFactoryStillWritesTheDocument) {
    ASSERT_TRUE(automation::initializeAutomation());
    const auto programs = automation::makeDefaultAutomationFactory(host.documents);
    reporttoword(host, test::workedExampleTexts(), test::workedExampleResult().globals, *programs);
    const auto document = std::filesystem::current_path() / u8"_12_3_заверитель.docx";
    EXPECT_EQ(test::readFile(document).substr(0, 2), "PK");
    EXPECT_EQ(host.notices,
              std::vector<std::string>{
                  "Формирование отчета завершено.\r\n\r\nОтчет находится в файле:\r\n" + docx()});
    EXPECT_EQ(host.documents.opened, std::vector<std::filesystem::path>{document});
    EXPECT_EQ(host.positions.back(), 100);
}
#endif

TEST_F(WordReportTest, ServerErrorEndsTheReportWithoutQuitNoticeOrOpening) {
    factory.log->failOn = "Add.SaveAs";
    EXPECT_THROW(reporttoword(host, test::workedExampleTexts(), test::workedExampleResult().globals,
                              factory),
                 AutomationError);
    EXPECT_NE(factory.log->lines.back().find("SaveAs"), std::string::npos);
    EXPECT_TRUE(host.notices.empty());
    EXPECT_TRUE(host.documents.opened.empty());
    EXPECT_EQ(host.positions.back(), 90);
}

TEST(TemplateCertificate, CallSequenceOfTheCertificate) {
    TempDir dir;
    CurrentDir cd(dir.path());
    RecordingFactory factory;
    writeTemplateCertificate(factory);
    const auto here = std::filesystem::current_path();
    const std::vector<std::string> expected = {
        "word.Documents method or property get",
        "Documents.Open method text \"" + (here / "sha.docx").string() + "\"",
        "word.ActiveDocument method or property get",
        "ActiveDocument.Variables method or property get text \"director\"",
        "Variables.Value property put text \"Фамилия И.О.\"",
        "word.ActiveDocument method or property get",
        "ActiveDocument.SaveAs method text \"" + (here / "sha-1.docx").string() + "\"",
        "word.visible property put bool true"};
    EXPECT_EQ(factory.log->lines, expected);
}

TEST(TemplateCertificate, NoServerMeansNothingAtAll) {
    RecordingFactory factory;
    factory.failCreation = true;
    // The certificate is Word's own: a stand-in for the report is not asked.
    RecordingFactory builtIn;
    factory.standIn = &builtIn;
    EXPECT_NO_THROW(writeTemplateCertificate(factory));
    EXPECT_TRUE(factory.log->lines.empty());
    EXPECT_TRUE(builtIn.created.empty());
}

} // namespace
} // namespace talvinor::reports
