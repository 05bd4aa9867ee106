// The property store in the window: the working file read before the window is shown and
// written at the end, the window's place and size, and the File commands New, Open, Save and
// Save as through the dialog seam.
#include "app/application.h"
#include "app/list_field.h"
#include "app/main_window.h"
#include "app/progress_bar.h"
#include "store/file_writer.h"
#include "store/temporary_files.h"
#include "support/failing_file_writer.h"
#include "support/sample_working_file.h"
#include "support/temp_dir.h"
#include "support/text_difference.h"
#include "support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const listNames[] = {"literalist", "passlist", "obnlist",
                                 "neobnlist",  "outlist",  "unolist"};

// What a first run in an empty folder leaves behind when the window is closed untouched.
const std::string& designedFile = talvinor::test::designedWorkingFile;

using talvinor::test::sampleWorkingFile;

store::Inputs sampleInputs() {
    store::Inputs inputs;
    inputs.fond = "12";
    inputs.Opic = "3";
    inputs.delo = "1";
    inputs.list = "250";
    inputs.literalist = {"12 12"};
    inputs.outlist = {"15 20-22"};
    return inputs;
}

// Inputs in which every field differs from the designed values.
store::Inputs fullInputs() {
    store::Inputs inputs;
    inputs.prefix = "Р-7";
    inputs.fond = "12";
    inputs.Opic = "3";
    inputs.delo = "1";
    inputs.list = "25";
    inputs.literalist = {"3 3 7"};
    inputs.passlist = {"4 5 10"};
    inputs.obnlist = {"10", "вторая строка"};
    inputs.neobnlist = {"6"};
    inputs.outlist = {"11-12"};
    inputs.unolist = {""};
    inputs.toExcel = false;
    inputs.toWord = true;
    return inputs;
}

// A working file in the program's layout with the given place and size and the sample inputs.
std::string fileWithGeometry(int left, int top, int width, int height) {
    return "[TApplication.Form1]\r\ndelo_Text=1\r\nfond_Text=12\r\nForm1_Height=" +
           std::to_string(height) + "\r\nForm1_Left=" + std::to_string(left) +
           "\r\nlist_Text=250\r\nOpic_Text=3\r\nprefix_Text=\r\nForm1_Top=" + std::to_string(top) +
           "\r\nForm1_Width=" + std::to_string(width) +
           "\r\ntoExcel_Checked=1\r\ntoWord_Checked=0\r\n";
}

using talvinor::app::test::keyValue;
using talvinor::app::test::placeOf;
using talvinor::app::test::savedPlace;

} // namespace

class WorkingFileWindowTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

public:
    // Every file the window writes goes through m_files.
    WorkingFileWindowTest() : WindowRig(Files::Failing) {}

private:
    TForm1& makeWindow(const fs::path& privateFolders = {}) {
        return newWindow(endFails(), nullptr, privateFolders);
    }
    void show() { showWindow(); }
    void trigger(const char* item) { child<QAction>(item)->trigger(); }
    // Runs one start of the program: restore, show, close.
    void runOnce() {
        makeWindow();
        show();
        QVERIFY(m_window->close());
    }

    // Both titles are drawn in the bar, none hidden in its extension button.
    static void checkTitlesInside(QMenuBar& bar) {
        const QList<QAction*> titles = bar.actions();
        QCOMPARE(titles.size(), 2);
        for (QAction* title : titles) {
            QVERIFY2(bar.rect().contains(bar.actionGeometry(title)), qPrintable(title->text()));
        }
        for (auto* button : bar.findChildren<QToolButton*>())
            QVERIFY2(button->isHidden(), "the extension button shows");
    }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() { beginCase(); }

    void cleanup() { endCase(); }

    void aFirstRunWritesTheMainSectionAtClose() {
        makeWindow();
        QCOMPARE(m_window->form().inputs(), store::Inputs());
        for (const char* name : listNames)
            QVERIFY2(child<ListField>(name)->hasNoLine(), name);
        show();
        QCOMPARE(placeOf(*m_window), QRect(331, 71, 782, 570));
        QVERIFY(!fs::exists("talvinor.ini"));

        QVERIFY(m_window->close());
        QCOMPARE(readFile("talvinor.ini"), designedFile);
        QVERIFY(m_messages.informations.isEmpty());
    }

    void aFreshSaveIsTheSampleFileByteForByte() {
        makeWindow();
        m_window->form().setInputs(sampleInputs());
        show();
        trigger("MenuItem11");
        const std::string written = readFile("talvinor.ini");
        QVERIFY2(written == sampleWorkingFile,
                 talvinor::test::firstDifference(sampleWorkingFile, written).c_str());
    }

    void theWorkingFileIsReadBeforeTheWindowIsShown() {
        writeFile("talvinor.ini", fileWithGeometry(120, 90, 900, 640));
        makeWindow();
        QVERIFY(!m_window->isVisible());
        store::Inputs expected = sampleInputs();
        expected.literalist.clear(); // the file has no list sections
        expected.outlist.clear();
        expected.toWord = false;
        QCOMPARE(m_window->form().inputs(), expected);
        QCOMPARE(m_window->pos(), QPoint(120, 90));
        QCOMPARE(m_window->size(), QSize(900, 640));

        show();
        QCOMPARE(placeOf(*m_window), QRect(120, 90, 900, 640));
        // The size is the window's own: the menu bar takes 20 of it, the client the rest.
        QCOMPARE(m_window->centralWidget()->size(), QSize(900, 620));
    }

    void thePlaceAndSizeNeverCreep_data() {
        QTest::addColumn<QRect>("stored");
        QTest::newRow("designed") << QRect(331, 71, 782, 570);
        QTest::newRow("moved and grown") << QRect(140, 95, 1001, 680);
        QTest::newRow("at the screen's corner") << QRect(0, 0, 700, 500);
        QTest::newRow("smallest") << QRect(50, 60, 655, 440);
    }

    void thePlaceAndSizeNeverCreep() {
        QFETCH(QRect, stored);
        writeFile("talvinor.ini",
                  fileWithGeometry(stored.x(), stored.y(), stored.width(), stored.height()));
        for (int run = 0; run < 4; ++run) {
            runOnce();
            QCOMPARE(savedPlace(readFile("talvinor.ini")), stored);
        }
        // The same through Open of a data file and Save, in a window that is already shown.
        fs::create_directory("DATA");
        writeFile("DATA/место.data", readFile("talvinor.ini"));
        writeFile("talvinor.ini", fileWithGeometry(331, 71, 782, 570));
        makeWindow();
        show();
        m_dialogs.openAnswer = QStringLiteral("DATA/место.data");
        trigger("MenuItem6");
        QTRY_COMPARE(placeOf(*m_window), stored);
        trigger("MenuItem11");
        QCOMPARE(savedPlace(readFile("talvinor.ini")), stored);
    }

    // Windows' menu font may need more than the designed bar: the bar grows to show every
    // title (none goes into the extension button), the fields keep their places below it, and
    // the working file keeps the designed window's size both ways.
    void theMenuBarFollowsItsFont_data() {
        QTest::addColumn<int>("pixelSize"); // 0: the program's own menu font
        QTest::addColumn<bool>("taller");
        QTest::newRow("designed") << 0 << false;
        QTest::newRow("16 px") << 16 << true;
        QTest::newRow("30 px") << 30 << true;
    }

    void theMenuBarFollowsItsFont() {
        QFETCH(int, pixelSize);
        QFETCH(bool, taller);
        const QFont designedFont = QApplication::font("QMenuBar");
        QFont font = designedFont;
        if (pixelSize > 0)
            font.setPixelSize(pixelSize);
        QApplication::setFont(font, "QMenuBar");
        const auto restore = qScopeGuard([&] { QApplication::setFont(designedFont, "QMenuBar"); });

        writeFile("talvinor.ini", fileWithGeometry(331, 71, 782, 570));
        makeWindow();
        show();
        QMenuBar* bar = m_window->menuBar();
        checkTitlesInside(*bar);
        const int extra = bar->height() - 20;
        QCOMPARE(extra > 0, taller);
        QVERIFY(extra >= 0);
        QCOMPARE(placeOf(*m_window), QRect(331, 71, 782, 570 + extra));
        QCOMPARE(m_window->centralWidget()->geometry(), QRect(0, 20 + extra, 782, 550));
        QCOMPARE(child<QLineEdit>("prefix")->geometry(), QRect(7, 18, 68, 28));
        QCOMPARE(m_window->minimumHeight(), 440 + extra);

        // A size of the user's own is kept as the designed window would have it.
        m_window->resize(900, 600 + extra);
        QTRY_COMPARE(m_window->size(), QSize(900, 600 + extra));
        trigger("MenuItem11");
        QCOMPARE(savedPlace(readFile("talvinor.ini")), QRect(331, 71, 900, 600));
        QVERIFY(m_window->close());
        QCOMPARE(savedPlace(readFile("talvinor.ini")), QRect(331, 71, 900, 600));
    }

    // A font changed while the window is shown (the user's text size on Windows) moves the
    // bar's height and the window's by as much, and back.
    void theMenuBarFollowsAFontChangedWhileShown() {
        makeWindow();
        show();
        QMenuBar* bar = m_window->menuBar();
        const QSize designed = m_window->size();
        QCOMPARE(bar->height(), 20);
        QFont font = bar->font();
        font.setPixelSize(24);
        bar->setFont(font);
        QTRY_VERIFY(bar->height() > 20);
        checkTitlesInside(*bar);
        const int extra = bar->height() - 20;
        QTRY_COMPARE(m_window->size(), designed + QSize(0, extra));
        QCOMPARE(m_window->centralWidget()->height(), 550);
        QVERIFY(m_window->close());
        QCOMPARE(savedPlace(readFile("talvinor.ini")).size(), designed);

        bar->setFont(QFont());
        QTRY_COMPARE(bar->height(), 20);
        QTRY_COMPARE(m_window->size(), designed);
    }

    void aMovedWindowIsSavedWhereItStands() {
        makeWindow();
        show();
        m_window->move(200, 150);
        m_window->resize(900, 600);
        QTRY_COMPARE(placeOf(*m_window), QRect(200, 150, 900, 600));
        QVERIFY(m_window->close());
        QCOMPARE(savedPlace(readFile("talvinor.ini")), QRect(200, 150, 900, 600));
    }

    void aSizeBelowTheMinimumComesBackAtTheMinimum() {
        std::string file = fileWithGeometry(10, 20, 100, 100);
        file.replace(file.find("Form1_Width=100"), 15, "Form1_Width=широкое");
        writeFile("talvinor.ini", file);
        makeWindow();
        QCOMPARE(m_window->size(), QSize(MainForm::minimumWidth, MainForm::minimumHeight));
        QCOMPARE(m_window->pos(), QPoint(10, 20));
    }

    void aListTellsNoLineFromOneEmptyLine() {
        makeWindow();
        store::Inputs inputs;
        inputs.passlist = {""};
        inputs.literalist = {"3", ""};
        m_window->form().setInputs(inputs);
        trigger("MenuItem11");
        const std::string file = readFile("talvinor.ini");
        QVERIFY(file.find("[TApplication.Form1.passlist_Lines]\r\nCount=1\r\nItem0=\r\n") !=
                std::string::npos);
        QVERIFY(file.find("[TApplication.Form1.literalist_Lines]\r\nCount=2\r\nItem0=3\r\n"
                          "Item1=\r\n") != std::string::npos);
        QVERIFY(file.find("outlist") == std::string::npos);

        makeWindow();
        QCOMPARE(m_window->form().inputs(), inputs);
        QVERIFY(!child<ListField>("passlist")->hasNoLine());
        QVERIFY(child<ListField>("outlist")->hasNoLine());
    }

    void typedInputsComeBackAfterARestart() {
        makeWindow();
        show();
        talvinor::app::test::typeInto(m_window.get(), "prefix", QStringLiteral("  Р-1 "));
        talvinor::app::test::typeInto(m_window.get(), "fond", QStringLiteral("12"));
        talvinor::app::test::typeInto(m_window.get(), "outlist", QStringLiteral("  15 20-22"));
        QTest::mouseClick(child<QWidget>("toWord"), Qt::LeftButton);
        QVERIFY(m_window->close());

        makeWindow();
        store::Inputs expected;
        expected.prefix = "Р-1"; // the store keeps no spaces around a text
        expected.fond = "12";
        expected.outlist = {"15 20-22"}; // nor at the start of a list line
        expected.toWord = false;
        QCOMPARE(m_window->form().inputs(), expected);
    }

    void saveAsNewAndOpenGiveBackTheInputsAndThePlace() {
        fs::create_directory("DATA");
        makeWindow();
        show();
        const store::Inputs inputs = fullInputs();
        m_window->form().setInputs(inputs);
        m_window->move(150, 100);
        m_window->resize(950, 620);
        QTRY_COMPARE(placeOf(*m_window), QRect(150, 100, 950, 620));

        m_dialogs.saveAnswer = QStringLiteral("DATA/опись 3.data");
        trigger("MenuItem7");
        QCOMPARE(m_dialogs.saveRequests.size(), std::size_t(1));
        QCOMPARE(m_dialogs.saveRequests[0].title, QStringLiteral("Сохранить файл как ..."));
        QCOMPARE(m_dialogs.saveRequests[0].filter, QStringLiteral("Данные|*.data"));
        QCOMPARE(qtFileFilter(m_dialogs.saveRequests[0].filter), QStringLiteral("Данные (*.data)"));
        QCOMPARE(m_dialogs.saveRequests[0].folder, QStringLiteral("DATA"));
        const std::string saved = readFile("talvinor.ini");
        QCOMPARE(readFile("DATA/опись 3.data"), saved);
        QCOMPARE(fs::last_write_time("DATA/опись 3.data"), fs::last_write_time("talvinor.ini"));

        // New: the numbers become "0", the lists lose every line, the prefix stays, the
        // preview and the bar are reset, and the file is written at once.
        QTest::mouseClick(child<QPushButton>("creator"), Qt::LeftButton);
        QVERIFY(!talvinor::app::test::shownPreview(*m_window).empty());
        m_messages.informations.clear(); // the duplicate warning of item 10
        trigger("MenuItem3");
        store::Inputs cleared;
        cleared.prefix = inputs.prefix;
        cleared.toExcel = inputs.toExcel;
        cleared.toWord = inputs.toWord;
        QCOMPARE(m_window->form().inputs(), cleared);
        for (const char* name : listNames)
            QVERIFY2(child<ListField>(name)->hasNoLine(), name);
        QVERIFY(talvinor::app::test::shownPreview(*m_window).empty());
        QCOMPARE(talvinor::app::test::expressOf(*m_window).progressPosition(),
                 talvinor::app::test::expressOf(*m_window).progressMinimum());
        const std::string afterNew = readFile("talvinor.ini");
        QCOMPARE(keyValue(afterNew, "prefix_Text"), inputs.prefix);
        QCOMPARE(keyValue(afterNew, "fond_Text"), std::string("0"));
        QVERIFY(afterNew.find("_Lines]") == std::string::npos);

        m_window->move(400, 300);
        m_window->resize(700, 500);
        m_dialogs.openAnswer = QStringLiteral("DATA/опись 3.data");
        trigger("MenuItem6");
        QCOMPARE(m_dialogs.openRequests.size(), std::size_t(1));
        QCOMPARE(m_dialogs.openRequests[0].title, QStringLiteral("Открыть существующий файл ..."));
        QCOMPARE(m_dialogs.openRequests[0].filter, QStringLiteral("Данные|*.data|Все файлы|*"));
        QCOMPARE(qtFileFilter(m_dialogs.openRequests[0].filter),
                 QStringLiteral("Данные (*.data);;Все файлы (*)"));
        QCOMPARE(m_dialogs.openRequests[0].folder, QStringLiteral("DATA"));
        QCOMPARE(m_window->form().inputs(), inputs);
        QTRY_COMPARE(placeOf(*m_window), QRect(150, 100, 950, 620));
        QCOMPARE(readFile("talvinor.ini"), saved);
        QVERIFY(m_messages.informations.isEmpty());
        QVERIFY(m_messages.errorReports.isEmpty());
    }

    void openingAListThatIsEmptyEmptiesIt() {
        fs::create_directory("DATA");
        writeFile("DATA/пусто.data", "[TApplication.Form1]\r\nfond_Text=5\r\n");
        makeWindow();
        m_window->form().setInputs(fullInputs());
        m_dialogs.openAnswer = QStringLiteral("DATA/пусто.data");
        trigger("MenuItem6");
        for (const char* name : listNames)
            QVERIFY2(child<ListField>(name)->hasNoLine(), name);
        // Keys the file lacks keep what the controls held.
        QCOMPARE(m_window->form().inputs().fond, std::string("5"));
        QCOMPARE(m_window->form().inputs().prefix, fullInputs().prefix);
        QCOMPARE(m_window->form().inputs().delo, fullInputs().delo);
    }

    // The edits stay: the saved values must not come back over them.
    void openOfAMissingNameSaysSoAndKeepsTheEdits() {
        makeWindow();
        show();
        m_window->form().setInputs(sampleInputs());
        trigger("MenuItem11");
        const std::string working = readFile("talvinor.ini");
        talvinor::app::test::typeWorkedExample(m_window.get());
        const store::Inputs typed = m_window->form().inputs();
        QTest::mouseClick(child<QPushButton>("creator"), Qt::LeftButton);
        const auto preview = talvinor::app::test::shownPreview(*m_window);
        QVERIFY(!preview.empty());
        const int progress = talvinor::app::test::expressOf(*m_window).progressPosition();
        QVERIFY(progress > 0);
        m_messages.informations.clear();

        m_dialogs.openAnswer = QStringLiteral("DATA/нет такого.data");
        trigger("MenuItem6");
        QCOMPARE(m_messages.informations,
                 QStringList({QStringLiteral("Файл «DATA/нет такого.data» не найден.")}));
        QVERIFY(m_messages.questions.isEmpty());
        QCOMPARE(talvinor::app::test::shownPreview(*m_window), preview);
        QCOMPARE(talvinor::app::test::expressOf(*m_window).progressPosition(), progress);
        QCOMPARE(m_window->form().inputs(), typed);
        QCOMPARE(readFile("talvinor.ini"), working);
        QVERIFY(!fs::exists("DATA"));
    }

    void saveAfterOpenLeavesTheDataFileAlone() {
        fs::create_directory("DATA");
        writeFile("DATA/a.data", sampleWorkingFile);
        const auto modified = fs::last_write_time("DATA/a.data");
        makeWindow();
        m_dialogs.openAnswer = QStringLiteral("DATA/a.data");
        trigger("MenuItem6");
        QCOMPARE(m_window->form().inputs(), sampleInputs());
        talvinor::app::test::typeInto(m_window.get(), "fond", QStringLiteral("77"));
        trigger("MenuItem11");
        QCOMPARE(keyValue(readFile("talvinor.ini"), "fond_Text"), std::string("77"));
        QCOMPARE(readFile("DATA/a.data"), sampleWorkingFile);
        QCOMPARE(fs::last_write_time("DATA/a.data"), modified);
    }

    void cancelledDialogsDoNothing() {
        makeWindow();
        m_window->form().setInputs(fullInputs());
        trigger("MenuItem6");
        trigger("MenuItem7");
        QCOMPARE(m_dialogs.openRequests.size(), std::size_t(1));
        QCOMPARE(m_dialogs.saveRequests.size(), std::size_t(1));
        QCOMPARE(m_window->form().inputs(), fullInputs());
        QVERIFY(fs::is_empty(fs::current_path()));
    }

    void saveAsAddsTheExtensionAndReplacesWithoutAsking() {
        // Only "data" exists: the dialogs open where the report snapshots go.
        fs::create_directory("data");
        writeFile("data/старый.data", "прежнее содержимое");
        makeWindow();
        m_window->form().setInputs(sampleInputs());

        m_dialogs.saveAnswer = QStringLiteral("data/старый.data");
        trigger("MenuItem7");
        QCOMPARE(m_dialogs.saveRequests.back().folder, QStringLiteral("data"));
        QCOMPARE(readFile("data/старый.data"), sampleWorkingFile);

        // A name without an extension gets ".data", so that Open lists it; one with another
        // extension is taken as it comes.
        m_dialogs.saveAnswer = QStringLiteral("data/без суффикса");
        trigger("MenuItem7");
        QCOMPARE(readFile("data/без суффикса.data"), sampleWorkingFile);
        QVERIFY(!fs::exists("data/без суффикса"));
        m_dialogs.saveAnswer = QStringLiteral("data/опись.v2");
        trigger("MenuItem7");
        QCOMPARE(readFile("data/опись.v2"), sampleWorkingFile);
        QVERIFY(!fs::exists("data/опись.v2.data"));

        // A folder that does not exist: the copy fails without a word; the save happened.
        m_window->form().setInputs(fullInputs());
        m_dialogs.saveAnswer = QStringLiteral("нет папки/x.data");
        trigger("MenuItem7");
        QVERIFY(!fs::exists("нет папки"));
        QCOMPARE(keyValue(readFile("talvinor.ini"), "prefix_Text"), fullInputs().prefix);
        QVERIFY(m_messages.informations.isEmpty());
        QVERIFY(m_messages.errorReports.isEmpty());
    }

    void aFailedSaveNamesTheFileAndKeepsTheControls() {
        // A folder in the working file's place cannot be replaced by a file.
        fs::create_directory("talvinor.ini");
        makeWindow();
        m_window->form().setInputs(fullInputs());
        trigger("MenuItem11");
        QCOMPARE(m_messages.errorReports.size(), 1);
        QVERIFY2(m_messages.errorReports[0].contains(QStringLiteral("talvinor.ini")),
                 qPrintable(m_messages.errorReports[0]));
        QVERIFY(m_messages.errorReports[0].endsWith(
            QStringLiteral("Press OK to ignore and risk data corruption.\n"
                           "Press Abort to kill the program.")));
        QCOMPARE(m_window->form().inputs(), fullInputs());
        QVERIFY(fs::is_directory("talvinor.ini"));

        // Save as reports the working file too, but the inputs reach the chosen file: the way
        // out that OK leaves.
        fs::create_directory("DATA");
        m_dialogs.saveAnswer = QStringLiteral("DATA/x.data");
        trigger("MenuItem7");
        QCOMPARE(m_messages.errorReports.size(), 2);
        QCOMPARE(keyValue(readFile("DATA/x.data"), "prefix_Text"), fullInputs().prefix);

        // Closing reports it too, and after OK the window stays open with the inputs.
        show();
        QVERIFY(!m_window->close());
        QCOMPARE(m_messages.errorReports.size(), 3);
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->form().inputs(), fullInputs());
    }

    void theStartRemovesWhatKilledSavesLeft() {
        // A process id that no process has any more.
        const pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        ::waitpid(gone, nullptr, 0);
        const std::string leftover = ".talvinor-" + std::to_string(gone) + "-0123456789abcdef.tmp";
        fs::create_directory("DATA");
        writeFile(leftover, "partial");
        writeFile("DATA/" + leftover, "partial");
        writeFile("talvinor.ini", sampleWorkingFile);
        // A killed report's private folder in the temporary folder, and a running report's.
        const talvinor::test::TempDir temporary;
        const fs::path killed = temporary / "talvinor-Kil123";
        fs::create_directory(killed);
        fs::permissions(killed, fs::perms::owner_all, fs::perm_options::replace);
        writeFile(killed / "talvinor.ini", sampleWorkingFile);
        const store::PrivateFolder running(temporary.path());
        makeWindow(temporary.path());
        QVERIFY(!fs::exists(leftover));
        QVERIFY(!fs::exists("DATA/" + leftover));
        QCOMPARE(m_window->form().inputs(), sampleInputs());
        // The killed report's folder waits for the first frame, then goes; the running one stays.
        QVERIFY(fs::exists(killed));
        showWindow();
        QTRY_VERIFY(!fs::exists(killed));
        QVERIFY(fs::is_directory(running.path()));
    }

    void exitSavesOnceAndCloseAfterItDoesNotSaveAgain() {
        int saves = 0;
        m_files.setRule([&](store::WriteStep step, const fs::path& target) {
            if (step == store::WriteStep::CreateTemporary && target.filename() == "talvinor.ini")
                ++saves;
            return false;
        });
        makeWindow();
        m_window->form().setInputs(sampleInputs());
        show();
        const auto end = runEventLoopAfter([this] { child<QAction>("MenuItem9")->trigger(); });
        QCOMPARE(end.status, 0);
        QVERIFY(!end.safetyFired);
        m_window->close();
        QCOMPARE(saves, 1);
        QCOMPARE(readFile("talvinor.ini"), sampleWorkingFile);
    }
};

QTEST_MAIN(WorkingFileWindowTest)
#include "working_file_window_test.moc"
