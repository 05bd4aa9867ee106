#include "reports/word_report.h"

#include "engine/list_line.h"
#include "reports/closing_record_text.h"
#include "store/utf8_path.h"
#include "text/quoted.h"

#include <iterator>
#include <string>
#include <vector>

namespace talvinor::reports {

using automation::AutomationFactory;
using automation::AutomationRef;
using automation::ServerCreationError;
using automation::Variant;

namespace {

// The one paragraph object every call of the document goes through.
class ParagraphCursor {
public:
    explicit ParagraphCursor(AutomationRef paragraph) : m_paragraph(std::move(paragraph)) {}

    void setText(const std::string& text) {
        m_paragraph->object("Range")->put("Text", Variant::text(text));
    }
    void newParagraph() { m_paragraph->object("Range")->call("InsertParagraphAfter"); }
    void bold(bool on) {
        m_paragraph->object("Range")->object("Font")->put("Bold", Variant::boolean(on));
    }
    AutomationRef font() { return m_paragraph->object("Range")->object("Font"); }
    AutomationRef format() { return m_paragraph->object("Format"); }

private:
    AutomationRef m_paragraph;
};

// Where the bar stands once each category of recordCategories is written; 0: it stays.
constexpr int categoryProgress[] = {10, 30, 50, 70, 90, 0};

std::string currentFolderFile(const std::string& name) {
    return store::utf8FromPath(std::filesystem::current_path() / store::pathFromUtf8(name));
}

} // namespace

void reporttoword(ReportHost& host, const ReportInputs& inputs,
                  const engine::EngineGlobals& globals, AutomationFactory& factory) {
    ReportRun run(host, inputs);

    AutomationRef word;
    try {
        word = factory.create("Word.Application");
    } catch (const ServerCreationError&) {
        // Departure: without Word the factory's built-in stand-in writes the report.
        if (AutomationFactory* standIn = factory.wordStandIn()) {
            word = standIn->create("Word.Application");
        } else {
            host.setProgressPosition(host.progressMaximum());
            host.information(wordMissingMessage);
            return;
        }
    }

    const AutomationRef document = word->object("Documents")->object("Add");
    ParagraphCursor paragraph(document->object("Content")->object("Paragraphs")->object("Add"));

    const std::string date = datePlaceholder(host.currentYear());
    // The second half of a sentence joins the first in one paragraph.
    std::vector<std::string> remarks;
    for (auto& remark : closingRemarks(date)) {
        if (remark.continues)
            remarks.back() += " " + remark.text;
        else
            remarks.push_back(std::move(remark.text));
    }

    paragraph.setText(remarks.front());
    paragraph.font()->put("name", Variant::text("Times New Roman"));
    paragraph.font()->put("size", Variant::shortInteger(14));
    paragraph.format()->put("Alignment", Variant::shortInteger(3));
    paragraph.format()->put("SpaceAfter", Variant::shortInteger(6));
    for (std::size_t i = 1; i < remarks.size(); ++i) {
        paragraph.newParagraph();
        paragraph.setText(remarks[i]);
    }
    for (int i = 0; i < 3; ++i)
        paragraph.newParagraph();

    paragraph.setText(totalLine(globals.presentcount) + " " + rangeLine(inputs.delo, inputs.list));
    paragraph.bold(true);

    for (std::size_t i = 0; i < std::size(recordCategories); ++i) {
        const auto& category = recordCategories[i];
        const std::int32_t count = globals.*category.count;
        if (count > 0) {
            paragraph.newParagraph();
            paragraph.newParagraph();
            paragraph.setText("- " + categoryLine(category, count));
            paragraph.bold(true);
            paragraph.newParagraph();
            paragraph.setText(engine::Converttoword(globals.*category.text));
            paragraph.bold(false);
        }
        if (categoryProgress[i] > 0)
            host.setProgressPosition(categoryProgress[i]);
    }

    paragraph.newParagraph();
    paragraph.newParagraph();
    paragraph.setText(std::string(chiefArchivistLine));
    paragraph.bold(false);
    paragraph.newParagraph();
    paragraph.setText(date);

    document->call("SaveAs", {Variant::textByRef(
                                 text::doubleQuoted(currentFolderFile(run.name() + ".docx")))});
    word->call("Quit");

    run.finish(".docx");
}

void writeTemplateCertificate(AutomationFactory& factory) {
    AutomationRef word;
    try {
        word = factory.create("Word.Application");
    } catch (const ServerCreationError&) {
        return;
    }
    word->object("Documents")->call("Open", {Variant::text(currentFolderFile("sha.docx"))});
    word->object("ActiveDocument")
        ->object("Variables", {Variant::text("director")})
        ->put("Value", Variant::text("Фамилия И.О."));
    word->object("ActiveDocument")
        ->call("SaveAs", {Variant::text(currentFolderFile("sha-1.docx"))});
    word->put("visible", Variant::boolean(true));
}

} // namespace talvinor::reports
