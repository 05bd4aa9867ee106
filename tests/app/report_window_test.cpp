// "Сформировать отчет" and the hidden "Импорт" through the window: the check of the boxes and
// of the report name, both writers in order with their notices, openings and snapshots, the
// errors that end the click, and Word missing.
#include "app/application.h"
#include "app/main_window.h"
#include "app/progress_bar.h"
#include "support/python_reader.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <map>
#include <memory>

namespace {

const QString duplicateWarning = QStringLiteral(
    "Обращаю внимание,что дело 10 присутствует в нескольких списках. Результат может быть "
    "некоректным.");

QString notice(const fs::path& document) {
    return QStringLiteral("Формирование отчета завершено.\r\n\r\nОтчет находится в файле:\r\n") +
           QString::fromStdString(document.string());
}

// What openpyxl reads from the workbook: one line per cell with a value, then the rows.
QStringList readWorkbook(const fs::path& file) {
    const auto read = talvinor::test::readXlsx("cells", file);
    if (read.exitCode != 0)
        qWarning("read_xlsx.py: %s", read.describe().c_str());
    return QString::fromStdString(read.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList cellsOf(const QStringList& workbook, const QString& sheet) {
    QStringList cells;
    for (const QString& line : workbook)
        if (line.startsWith(sheet + QLatin1Char('!')))
            cells << line;
    return cells;
}

// Runs the shared docx reader; its standard output, or an empty text when it fails.
std::string docxTool(const std::string& mode, const fs::path& file,
                     const std::vector<std::string>& more = {}) {
    const auto read = talvinor::test::readDocx(mode, file, more);
    if (read.exitCode != 0) {
        qWarning("read_docx.py: %s", read.describe().c_str());
        return {};
    }
    return read.output;
}

// One part of a .docx package, read by Python's own ZIP reader.
std::string docxPart(const fs::path& file, const char* part) {
    return docxTool("part", file, {part});
}

// A small certificate template: the variable "director" in the settings and a DOCVARIABLE
// field that shows it in the text.
void writeCertificateTemplate(const fs::path& file) {
    docxTool("template", file);
}

// Every file below the folder, as relative paths.
QStringList filesBelow(const fs::path& folder) {
    QStringList names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            names << QString::fromStdString(fs::relative(entry.path(), folder).string());
    names.sort();
    return names;
}

} // namespace

class ReportWindowTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

private:
    void setTicked(const char* name, bool ticked) { child<QCheckBox>(name)->setChecked(ticked); }
    fs::path here(const std::string& name) const { return m_folder->path() / name; }
    const ProgressBar& express() const { return talvinor::app::test::expressOf(*m_window); }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() {
        beginCase();
        newWindow(countedEnd());
        showWindow();
    }

    void cleanup() {
        QCOMPARE(m_terminated, 0);
        endCase();
    }

    void theWorkedExampleEndToEnd() {
        fs::create_directory("data");
        talvinor::app::test::typeWorkedExample(m_window.get());
        click("creator");
        QCOMPARE(m_messages.informations, QStringList({duplicateWarning}));

        // Each document is opened only after its notice has been closed.
        std::vector<std::size_t> openedAtNotice;
        m_messages.onInformation = [&](const QString&) {
            openedAtNotice.push_back(m_opener.opened.size());
        };
        click("reportto");

        const fs::path xlsx = here("_12_3_заверитель.xlsx");
        const fs::path docx = here("_12_3_заверитель.docx");
        QVERIFY(m_messages.errorReports.isEmpty());
        QCOMPARE(m_messages.informations,
                 QStringList({duplicateWarning, notice(xlsx), notice(docx)}));
        QCOMPARE(openedAtNotice, std::vector<std::size_t>({0, 1}));
        QCOMPARE(m_opener.opened, std::vector<fs::path>({xlsx, docx}));
        QCOMPARE(m_automation->created, std::vector<std::string>({"Word.Application"}));
        QCOMPARE(express().progressPosition(), 100);
        QCOMPARE(express().progressMaximum(), 100);

        // The snapshot is the working file as the report saved it.
        const std::string working = readFile("talvinor.ini");
        QVERIFY(working.find("fond_Text=12\r\n") != std::string::npos);
        QCOMPARE(readFile("data/_12_3_заверитель.data"), working);

        const QStringList workbook = readWorkbook(xlsx);
        QVERIFY(!workbook.isEmpty());
        QCOMPARE(workbook.first(), QStringLiteral("sheets: Проверка наличия, Заверитель; active: "
                                                  "Проверка наличия"));
        const QStringList check = cellsOf(workbook, QStringLiteral("Проверка наличия"));
        const QStringList expectedCheck = {
            "Проверка наличия!E1 'Фонд 12 опись 3' str size=16.0 bold=False align=None",
            "Проверка наличия!D3 'Всего в наличии: 20 ед.хр.' str size=16.0 bold=False align=None",
            "Проверка наличия!C5 'Литерные: 3 ед.хр.' str size=16.0 bold=False align=None",
            "Проверка наличия!C6 'Пропущенные(п): 3 ед.хр.' str size=16.0 bold=False align=None",
            "Проверка наличия!C7 'Не принятые(нп): 2 ед.хр.' str size=16.0 bold=False align=None",
            "Проверка наличия!C8 'Выбывшие(в): 2 ед.хр.' str size=16.0 bold=False align=None",
            "Проверка наличия!C9 'Обнаруженные(о): 0 ед.хр.' str size=16.0 bold=False align=None",
            "Проверка наличия!C10 'Не обнаруженные(н): 1 ед.хр.' str size=16.0 bold=False "
            "align=None",
            "Проверка наличия!A12 '\\n' str size=16.0 bold=False align=right",
            "Проверка наличия!B12 1 int size=16.0 bold=False align=right",
            "Проверка наличия!E12 'нп3а' str size=16.0 bold=False align=right",
            "Проверка наличия!G12 'п4' str size=16.0 bold=False align=right",
            "Проверка наличия!K12 '7а' str size=16.0 bold=False align=right",
            "Проверка наличия!D13 'п10' str size=16.0 bold=False align=right",
            "Проверка наличия!I14 25 int size=16.0 bold=False align=right",
        };
        for (const QString& cell : expectedCheck)
            QVERIFY2(check.contains(cell), qPrintable(cell + "\n---\n" + check.join('\n')));

        const QStringList certificate = cellsOf(workbook, QStringLiteral("Заверитель"));
        const QStringList expectedCertificate = {
            "Заверитель!B4 'Акт о технических ошибках в учетных документах от __.__.2031 № __.' "
            "str size=16.0 bold=False align=None",
            "Заверитель!A13 'Всего в опись внесена 20 (двадцать) ед.хр.' str size=16.0 bold=True "
            "align=None",
            "Заверитель!A14 'с № 1 по № 25, в том числе:' str size=16.0 bold=True align=None",
            "Заверитель!A16 'литерные: 3 ед.хр.' str size=16.0 bold=True align=None",
            "Заверитель!C17 '3а' str size=16.0 bold=False align=right",
            "Заверитель!A19 'пропущенные: 3 ед.хр.' str size=16.0 bold=True align=None",
            "Заверитель!E20 10 int size=16.0 bold=False align=right",
            "Заверитель!A22 'не принятые: 2 ед.хр.' str size=16.0 bold=True align=None",
            "Заверитель!A25 'выбывшие: 2 ед.хр.' str size=16.0 bold=True align=None",
            "Заверитель!A28 'не обнаруженные: 1 ед.хр.' str size=16.0 bold=True align=None",
            "Заверитель!C29 6 int size=16.0 bold=False align=right",
            "Заверитель!B32 'Главный архивист:' str size=16.0 bold=False align=None",
            "Заверитель!B33 '__.__.2031' str size=16.0 bold=False align=None",
        };
        for (const QString& cell : expectedCertificate)
            QVERIFY2(certificate.contains(cell),
                     qPrintable(cell + "\n---\n" + certificate.join('\n')));
        QVERIFY(!certificate.join('\n').contains(QStringLiteral("обнаруженные: 0")));

        const std::string document = docxPart(docx, "word/document.xml");
        QVERIFY(document.find("Всего в опись внесена 20 (двадцать) ед.хр. с № 1 по № 25, в том "
                              "числе:") != std::string::npos);
        QVERIFY(document.find("4, 5, 10;") != std::string::npos);
        QVERIFY(document.find("__.__.2031") != std::string::npos);
        QVERIFY(document.find("2022") == std::string::npos);
    }

    // The record is never one of other fields: without «Подготовка» the report prepares first.
    void aReportBeforeAnyPreparationPreparesFirst() {
        child<QLineEdit>("delo")->setText(QStringLiteral("1"));
        child<QLineEdit>("list")->setText(QStringLiteral("120"));
        click("reportto");
        const fs::path xlsx = here("_0_0_заверитель.xlsx");
        const fs::path docx = here("_0_0_заверитель.docx");
        QVERIFY(m_messages.errorReports.isEmpty());
        QCOMPARE(m_messages.informations, QStringList({notice(xlsx), notice(docx)}));
        QCOMPARE(m_opener.opened, std::vector<fs::path>({xlsx, docx}));
        // No data folder: the snapshot makes "DATA" rather than being lost without a word.
        QVERIFY(fs::is_regular_file("DATA/_0_0_заверитель.data"));
        QVERIFY(!fs::exists("data"));
        // The preview shows what the report was made from, and it is not out of date.
        const auto preview = talvinor::app::test::shownPreview(*m_window);
        QVERIFY(!preview.empty());
        QCOMPARE(preview.front(), std::string("\t\t\t\tФонд 0 опись 0"));
        QVERIFY(child<QLabel>("staleNotice")->isHidden());

        const QStringList workbook = readWorkbook(xlsx);
        const QStringList check = cellsOf(workbook, QStringLiteral("Проверка наличия"));
        QVERIFY2(check.contains(QStringLiteral("Проверка наличия!D3 'Всего в наличии: 120 "
                                               "ед.хр.' str size=16.0 bold=False align=None")),
                 qPrintable(check.join('\n')));
        const QStringList certificate = cellsOf(workbook, QStringLiteral("Заверитель"));
        for (const QString& cell :
             {QStringLiteral("Заверитель!A13 'Всего в опись внесена 120 (сто двадцать) ед.хр.' "
                             "str size=16.0 bold=True align=None"),
              QStringLiteral("Заверитель!A14 'с № 1 по № 120, в том числе:' str size=16.0 "
                             "bold=True align=None"),
              QStringLiteral("Заверитель!B17 'Главный архивист:' str size=16.0 bold=False "
                             "align=None"),
              QStringLiteral("Заверитель!B18 '__.__.2031' str size=16.0 bold=False align=None")})
            QVERIFY2(certificate.contains(cell),
                     qPrintable(cell + "\n---\n" + certificate.join('\n')));
        const std::string document = docxPart(docx, "word/document.xml");
        QVERIFY(document.find("Всего в опись внесена 120 (сто двадцать) ед.хр. с № 1 по № 120") !=
                std::string::npos);
    }

    // Fund 5, inventory 2, files 1 to 25, 3 skipped and prepared; then the last number and the
    // skipped list change, and the report is asked for without another «Подготовка».
    void aReportAfterTheFieldsChangedPreparesThemFirst() {
        fs::create_directory("data");
        talvinor::app::test::typeInto(m_window.get(), "fond", QStringLiteral("5"));
        talvinor::app::test::typeInto(m_window.get(), "Opic", QStringLiteral("2"));
        talvinor::app::test::typeInto(m_window.get(), "delo", QStringLiteral("1"));
        talvinor::app::test::typeInto(m_window.get(), "list", QStringLiteral("25"));
        talvinor::app::test::typeInto(m_window.get(), "passlist", QStringLiteral("3"));
        click("creator");
        talvinor::app::test::typeInto(m_window.get(), "list", QStringLiteral("40"));
        talvinor::app::test::typeInto(m_window.get(), "passlist", QStringLiteral(" 30-35"));
        click("reportto");
        QVERIFY(m_messages.errorReports.isEmpty());

        const fs::path xlsx = here("_5_2_заверитель.xlsx");
        const fs::path docx = here("_5_2_заверитель.docx");
        const QStringList workbook = readWorkbook(xlsx);
        const QStringList check = cellsOf(workbook, QStringLiteral("Проверка наличия"));
        QVERIFY2(check.contains(QStringLiteral("Проверка наличия!D3 'Всего в наличии: 33 "
                                               "ед.хр.' str size=16.0 bold=False align=None")),
                 qPrintable(check.join('\n')));
        QVERIFY2(check.join('\n').contains(QStringLiteral("'п35'")), qPrintable(check.join('\n')));
        QVERIFY2(check.join('\n').contains(QStringLiteral(" 40 int ")),
                 qPrintable(check.join('\n')));
        const QStringList certificate = cellsOf(workbook, QStringLiteral("Заверитель"));
        QVERIFY2(certificate.contains(
                     QStringLiteral("Заверитель!A13 'Всего в опись внесена 33 (тридцать три) "
                                    "ед.хр.' str size=16.0 bold=True align=None")),
                 qPrintable(certificate.join('\n')));
        const std::string document = docxPart(docx, "word/document.xml");
        QVERIFY(document.find("Всего в опись внесена 33 (тридцать три) ед.хр. с № 1 по № 40") !=
                std::string::npos);
        QVERIFY(readFile("data/_5_2_заверитель.data").find("Item0=3 30-35\r\n") !=
                std::string::npos);
    }

    void bothBoxesClearedOnlySaySo() {
        setTicked("toExcel", false);
        setTicked("toWord", false);
        click("reportto");
        QCOMPARE(m_messages.informations,
                 QStringList({QStringLiteral("Не выбран формат выходного файла.")}));
        QVERIFY(m_messages.errorReports.isEmpty());
        QVERIFY(fs::is_empty(m_folder->path()));
        QVERIFY(m_automation->created.empty());
        QCOMPARE(express().progressPosition(), 0);
    }

    void eachBoxAloneRunsItsWriterOnly_data() {
        QTest::addColumn<bool>("excel");
        QTest::newRow("spreadsheet") << true;
        QTest::newRow("word") << false;
    }

    void eachBoxAloneRunsItsWriterOnly() {
        QFETCH(bool, excel);
        setTicked("toExcel", excel);
        setTicked("toWord", !excel);
        click("reportto");
        const fs::path document = here(excel ? "_0_0_заверитель.xlsx" : "_0_0_заверитель.docx");
        QCOMPARE(m_messages.informations, QStringList({notice(document)}));
        QCOMPARE(m_opener.opened, std::vector<fs::path>({document}));
        QCOMPARE(filesBelow(m_folder->path()),
                 QStringList({QStringLiteral("DATA/_0_0_заверитель.data"),
                              QString::fromStdString(document.filename().string()),
                              QStringLiteral("talvinor.ini")}));
        QCOMPARE(m_automation->created.size(), excel ? std::size_t(0) : std::size_t(1));
    }

    void aNameThatCannotBeAFileStopsTheClick_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("caption");
        QTest::newRow("slash in prefix") << "prefix"
                                         << "../A/B"
                                         << "«/»"
                                         << "Префикс";
        QTest::newRow("colon in fond") << "fond"
                                       << "12:1"
                                       << "«:»"
                                       << "Фонд";
        QTest::newRow("star in Opic") << "Opic"
                                      << "3*"
                                      << "«*»"
                                      << "Опись";
        QTest::newRow("backslash in prefix") << "prefix"
                                             << "a\\b"
                                             << "«\\»"
                                             << "Префикс";
    }

    void aNameThatCannotBeAFileStopsTheClick() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, character);
        QFETCH(QString, caption);
        fs::create_directory("data");
        child<QLineEdit>(qPrintable(field))->setText(value);
        click("reportto");
        QCOMPARE(m_messages.informations.size(), 1);
        const QString message = m_messages.informations[0];
        QVERIFY2(message.contains(character) && message.contains(QStringLiteral("«") + caption),
                 qPrintable(message));
        QVERIFY(m_messages.errorReports.isEmpty());
        // Nothing written: no working file, no snapshot, no document, and no server asked.
        QVERIFY(filesBelow(m_folder->path()).isEmpty());
        QVERIFY(m_automation->created.empty());
        QVERIFY(m_opener.opened.empty());
    }

    void anUnwritableSpreadsheetEndsTheWholeClick() {
        fs::create_directory("data");
        fs::create_directory("_12_3_заверитель.xlsx");
        talvinor::app::test::typeWorkedExample(m_window.get());
        click("creator");
        m_messages.informations.clear();
        click("reportto");

        QCOMPARE(m_messages.errorReports.size(), 1);
        QVERIFY2(m_messages.errorReports[0].contains(QStringLiteral("_12_3_заверитель.xlsx")),
                 qPrintable(m_messages.errorReports[0]));
        QVERIFY(m_messages.informations.isEmpty());
        QVERIFY(m_opener.opened.empty());
        QVERIFY(m_automation->created.empty());
        QVERIFY(!fs::exists("_12_3_заверитель.docx"));
        QVERIFY(fs::is_directory("_12_3_заверитель.xlsx"));
        QCOMPARE(readFile("data/_12_3_заверитель.data"), readFile("talvinor.ini"));
        QVERIFY(express().progressPosition() < express().progressMaximum());

        // OK goes back to the window, which works on: another name reports in full.
        child<QLineEdit>("prefix")->setText(QStringLiteral("2"));
        click("reportto");
        QCOMPARE(m_messages.errorReports.size(), 1);
        QCOMPARE(m_messages.informations.size(), 2);
        QVERIFY(fs::exists("2_12_3_заверитель.xlsx") && fs::exists("2_12_3_заверитель.docx"));
    }

    void aFailureOfWordEndsTheClickInTheGeneralReport() {
        fs::create_directory("_0_0_заверитель.docx");
        setTicked("toExcel", false);
        click("reportto");
        QCOMPARE(m_messages.errorReports.size(), 1);
        QVERIFY2(m_messages.errorReports[0].contains(QStringLiteral("_0_0_заверитель.docx")),
                 qPrintable(m_messages.errorReports[0]));
        QVERIFY(m_messages.informations.isEmpty());
        QVERIFY(m_opener.opened.empty());
    }

    void wordMissingSaysSoWithTheBarFull() {
        fs::create_directory("data");
        m_automation->unavailable = true;
        setTicked("toExcel", false);
        click("reportto");
        QCOMPARE(
            m_messages.informations,
            QStringList({QStringLiteral("Microsoft Word не установлен на данном компьютере.")}));
        QVERIFY(m_messages.errorReports.isEmpty());
        QCOMPARE(express().progressPosition(), express().progressMaximum());
        QCOMPARE(express().text(), QStringLiteral("100%"));
        QVERIFY(m_opener.opened.empty());
        // The save and the snapshot have happened; no document.
        QCOMPARE(filesBelow(m_folder->path()),
                 QStringList({QStringLiteral("data/_0_0_заверитель.data"),
                              QStringLiteral("talvinor.ini")}));
    }

    void wordMissingAfterTheSpreadsheet() {
        m_automation->unavailable = true;
        click("reportto");
        QCOMPARE(
            m_messages.informations,
            QStringList({notice(here("_0_0_заверитель.xlsx")),
                         QStringLiteral("Microsoft Word не установлен на данном компьютере.")}));
        QCOMPARE(m_opener.opened, std::vector<fs::path>({here("_0_0_заверитель.xlsx")}));
    }

    void importFillsTheTemplate() {
        writeCertificateTemplate("sha.docx");
        const std::string original = readFile("sha.docx");
        QPushButton* import = child<QPushButton>("import");
        QVERIFY(import->isHidden());
        import->click();
        QVERIFY(m_messages.errorReports.isEmpty());
        QVERIFY(m_messages.informations.isEmpty());
        QCOMPARE(m_automation->created, std::vector<std::string>({"Word.Application"}));
        QVERIFY(docxPart("sha-1.docx", "word/settings.xml").find("w:val=\"Фамилия И.О.\"") !=
                std::string::npos);
        QVERIFY(docxPart("sha-1.docx", "word/document.xml").find("Фамилия И.О.") !=
                std::string::npos);
        QCOMPARE(m_opener.opened, std::vector<fs::path>({here("sha-1.docx")}));
        QCOMPARE(readFile("sha.docx"), original);
        // The certificate neither saves the working file nor moves the bar.
        QVERIFY(!fs::exists("talvinor.ini"));
        QCOMPARE(express().progressPosition(), 0);
    }

    void importWithoutTemplateReportsTheError() {
        child<QPushButton>("import")->click();
        QCOMPARE(m_messages.errorReports.size(), 1);
        QVERIFY2(m_messages.errorReports[0].contains(QStringLiteral("sha.docx")),
                 qPrintable(m_messages.errorReports[0]));
        QVERIFY(!fs::exists("sha-1.docx"));
        QVERIFY(m_opener.opened.empty());
    }

    void importWithWordMissingShowsNothing() {
        writeCertificateTemplate("sha.docx");
        m_automation->unavailable = true;
        child<QPushButton>("import")->click();
        QVERIFY(m_messages.errorReports.isEmpty());
        QVERIFY(m_messages.informations.isEmpty());
        QCOMPARE(filesBelow(m_folder->path()), QStringList({QStringLiteral("sha.docx")}));
    }
};

QTEST_MAIN(ReportWindowTest)
#include "report_window_test.moc"
