#include "reports/word_report.h"

#include "engine/list_line.h"
#include "engine/number_words.h"
#include "store/utf8_path.h"

#include <string>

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

struct WordCategory {
    const char* heading;
    std::int32_t count;
    const std::string& text;
    int progressAfter; // 0: the bar stays where it is
};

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
        host.setProgressPosition(host.progressMaximum());
        host.information(kWordMissingMessage);
        return;
    }

    const AutomationRef document = word->object("Documents")->object("Add");
    ParagraphCursor paragraph(document->object("Content")->object("Paragraphs")->object("Add"));

    const std::string date = datePlaceholder(host.currentYear());
    const std::string technicalAct =
        "Акт о технических ошибках в учетных документах от " + date + " № __.";

    paragraph.setText(
        "Исправлены арифметические ошибки при подсчёте дел в предыдущие проверки наличия (__).");
    paragraph.font()->put("name", Variant::text("Times New Roman"));
    paragraph.font()->put("size", Variant::shortInteger(14));
    paragraph.format()->put("Alignment", Variant::shortInteger(3));
    paragraph.format()->put("SpaceAfter", Variant::shortInteger(6));
    for (const std::string& text :
         {std::string("Учтено как пропущенное дело № __."), technicalAct,
          std::string("Поставлены на учет дела №№ __."),
          "Акт об обнаружении архивных документов (неучтённых) от " + date + " № __.",
          std::string("Учтены как литерные и как выбывшие дела №№ __."), technicalAct}) {
        paragraph.newParagraph();
        paragraph.setText(text);
    }
    for (int i = 0; i < 3; ++i)
        paragraph.newParagraph();

    paragraph.setText("Всего в опись внесена " + std::to_string(globals.presentcount) + " (" +
                      engine::Propis(globals.presentcount) + ") ед.хр. с № " + inputs.delo +
                      " по № " + inputs.list + ", в том числе:");
    paragraph.bold(true);

    const WordCategory categories[] = {
        {"- литерные: ", globals.litercount, globals.litertext, 10},
        {"- пропущенные: ", globals.passcount, globals.passtext, 30},
        {"- не принятые: ", globals.unocount, globals.unotext, 50},
        {"- выбывшие: ", globals.outcount, globals.outtext, 70},
        {"- обнаруженные: ", globals.obncount, globals.obntext, 90},
        {"- не обнаруженные: ", globals.neobncount, globals.neobntext, 0},
    };
    for (const auto& category : categories) {
        if (category.count > 0) {
            paragraph.newParagraph();
            paragraph.newParagraph();
            paragraph.setText(category.heading + std::to_string(category.count) + " ед.хр.");
            paragraph.bold(true);
            paragraph.newParagraph();
            paragraph.setText(engine::Converttoword(category.text));
            paragraph.bold(false);
        }
        if (category.progressAfter > 0)
            host.setProgressPosition(category.progressAfter);
    }

    paragraph.newParagraph();
    paragraph.newParagraph();
    paragraph.setText("Главный архивист:");
    paragraph.bold(false);
    paragraph.newParagraph();
    paragraph.setText(date);

    document->call("SaveAs",
                   {Variant::textByRef("\"" + currentFolderFile(run.name() + ".docx") + "\"")});
    word->call("Quit");

    run.finish(".docx");
}

void importClick(AutomationFactory& factory) {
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
