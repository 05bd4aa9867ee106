// Every file the program writes, made to fail at each step of the atomic write: the old file
// stays as it was, no temporary file is left, the working file and the documents reach the
// general error report with the file's name, the copies stay silent, and the next action
// works.
#include "app/application.h"
#include "app/main_window.h"
#include "store/file_writer.h"
#include "support/failing_file_writer.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

using store::WriteStep;

namespace {

// What the program writes, and through which action.
enum class Written {
    SaveCommand,  // the working file, "Сохранить"
    NewCommand,   // the working file, "Создать ..."
    Close,        // the working file as the window closes
    Exit,         // the working file at "Выход"
    ReportSave,   // the working file, saved by a report before its snapshot
    Spreadsheet,  // the .xlsx
    WordDocument, // the .docx, written by the document server's SaveAs
    OpenCopy,     // the chosen data file copied over the working file
    SaveAsCopy,   // the working file copied to the chosen data file
    Snapshot,     // the working file copied into the data folder by a report
};

const char* const reportName = "_12_3_заверитель";

// The file each case makes fail, relative to the current folder.
std::string targetOf(Written what) {
    switch (what) {
    case Written::Spreadsheet:
        return std::string(reportName) + ".xlsx";
    case Written::WordDocument:
        return std::string(reportName) + ".docx";
    case Written::SaveAsCopy:
        return "DATA/копия.data";
    case Written::Snapshot:
        return "DATA/" + std::string(reportName) + ".data";
    default:
        return "talvinor.ini";
    }
}

// Whether the user hears of the failure: the working file and the documents, not the copies.
bool reported(Written what) {
    return what != Written::OpenCopy && what != Written::SaveAsCopy && what != Written::Snapshot;
}

// Names of the temporary files the writer makes beside a target.
QStringList temporaryFiles(const fs::path& folder) {
    QStringList found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp") != std::string::npos)
            found << QString::fromStdString(entry.path().string());
    return found;
}

const std::string oldContent = "прежнее содержимое\r\n";

// Counts the requests to end the event loop and swallows them, so that a test can see whether
// Exit asked for the end without the loop ending under it.
class QuitRequests final : public QObject {
public:
    QuitRequests() { qApp->installEventFilter(this); }
    ~QuitRequests() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) {
            ++count;
            return true;
        }
        return false;
    }
};

} // namespace

Q_DECLARE_METATYPE(Written)
Q_DECLARE_METATYPE(store::WriteStep)

class FaultInjectionTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

public:
    // Every file the window writes goes through m_files.
    FaultInjectionTest() : WindowRig(Files::Failing) {}

private:
    int m_quitRequests = 0; // how often Exit asked the event loop to end

    TForm1& makeWindow() {
        newWindow(countedEnd());
        m_window->show();
        return *m_window;
    }
    void setFond(const QString& fond) { child<QLineEdit>("fond")->setText(fond); }
    std::string fondInWorkingFile() const {
        const std::string file = readFile("talvinor.ini");
        const auto at = file.find("fond_Text=");
        return file.substr(at + 10, file.find("\r\n", at) - at - 10);
    }

    // Prepares the folder and the window for one case: every target holds old bytes.
    void arrange(Written what) {
        fs::create_directory("DATA");
        makeWindow();
        child<QLineEdit>("fond")->setText(QStringLiteral("12"));
        child<QLineEdit>("Opic")->setText(QStringLiteral("3"));
        child<QCheckBox>("toExcel")->setChecked(what != Written::WordDocument);
        child<QCheckBox>("toWord")->setChecked(what == Written::WordDocument);
        if (what == Written::OpenCopy) {
            writeFile("DATA/выбранный.data", "[TApplication.Form1]\r\nfond_Text=55\r\n");
            m_dialogs.openAnswer = QStringLiteral("DATA/выбранный.data");
        }
        if (what == Written::SaveAsCopy)
            m_dialogs.saveAnswer = QString::fromStdString(targetOf(what));
        // The working file of the last save, and old versions of every other target.
        writeFile("talvinor.ini", "[TApplication.Form1]\r\nfond_Text=12\r\nOpic_Text=3\r\n");
        if (targetOf(what) != "talvinor.ini")
            writeFile(targetOf(what), oldContent);
        if (what == Written::OpenCopy || what == Written::Close || what == Written::Exit ||
            what == Written::SaveCommand || what == Written::NewCommand ||
            what == Written::ReportSave || what == Written::SaveAsCopy)
            setFond(QStringLiteral("99")); // typed, not yet saved
    }

    // The action that writes the case's file.
    void act(Written what) {
        switch (what) {
        case Written::SaveCommand:
            child<QAction>("MenuItem11")->trigger();
            break;
        case Written::NewCommand:
            child<QAction>("MenuItem3")->trigger();
            break;
        case Written::Close:
            m_window->close();
            break;
        case Written::Exit: {
            // Exit runs from the event loop, as the user picks it.
            QuitRequests requests;
            QTimer::singleShot(0, m_window.get(), [this] {
                child<QAction>("MenuItem9")->trigger();
                QCoreApplication::exit(0);
            });
            QApplication::exec();
            m_quitRequests += requests.count;
            break;
        }
        case Written::OpenCopy:
            child<QAction>("MenuItem6")->trigger();
            break;
        case Written::SaveAsCopy:
            child<QAction>("MenuItem7")->trigger();
            break;
        case Written::ReportSave:
        case Written::Spreadsheet:
        case Written::WordDocument:
        case Written::Snapshot:
            QTest::mouseClick(child<QPushButton>("reportto"), Qt::LeftButton);
            break;
        }
    }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() {
        beginCase();
        m_quitRequests = 0;
    }

    void cleanup() { endCase(); }

    void aFailedWriteLeavesTheOldFileAndTheProgramGoesOn_data() {
        QTest::addColumn<Written>("what");
        QTest::addColumn<WriteStep>("step");
        const std::pair<Written, const char*> cases[] = {
            {Written::SaveCommand, "save command"},
            {Written::NewCommand, "new command"},
            {Written::Close, "close"},
            {Written::Exit, "exit"},
            {Written::ReportSave, "report's save"},
            {Written::Spreadsheet, "spreadsheet"},
            {Written::WordDocument, "word document"},
            {Written::OpenCopy, "open's copy"},
            {Written::SaveAsCopy, "save as copy"},
            {Written::Snapshot, "report snapshot"},
        };
        const std::pair<WriteStep, const char*> steps[] = {
            {WriteStep::CreateTemporary, "create temporary"},
            {WriteStep::Write, "write"},
            {WriteStep::Flush, "flush"},
            {WriteStep::Rename, "rename"},
        };
        for (const auto& [what, caseName] : cases)
            for (const auto& [step, stepName] : steps)
                QTest::addRow("%s, %s", caseName, stepName) << what << step;
    }

    void aFailedWriteLeavesTheOldFileAndTheProgramGoesOn() {
        QFETCH(Written, what);
        QFETCH(WriteStep, step);
        arrange(what);
        const std::string target = targetOf(what);
        const std::string before = readFile(target);
        int faults = 0;
        m_files.setRule([&](WriteStep at, const fs::path& file) {
            const bool fail = at == step && fs::absolute(file) == fs::absolute(target);
            faults += fail;
            return fail;
        });
        act(what);
        m_files.setRule({});

        QCOMPARE(faults, 1);
        QCOMPARE(readFile(target), before);
        QCOMPARE(temporaryFiles(m_folder->path()), QStringList());
        QCOMPARE(m_terminated, 0);
        if (reported(what)) {
            QCOMPARE(m_messages.errorReports.size(), 1);
            const QString name = QString::fromStdString(fs::path(target).filename().string());
            QVERIFY2(m_messages.errorReports[0].contains(name),
                     qPrintable(m_messages.errorReports[0]));
            // A failed document has no notice and is not opened.
            QVERIFY(m_messages.informations.isEmpty());
            QVERIFY(m_opener.opened.empty());
        } else {
            QVERIFY2(m_messages.errorReports.isEmpty(),
                     qPrintable(m_messages.errorReports.join('\n')));
        }

        // What each action leaves besides the failed file.
        switch (what) {
        case Written::Close:
        case Written::Exit:
            // The program goes on, and the edits are still there to be saved.
            QVERIFY(m_window->isVisible());
            QCOMPARE(m_quitRequests, 0);
            QCOMPARE(child<QLineEdit>("fond")->text(), QStringLiteral("99"));
            break;
        case Written::SaveCommand:
        case Written::NewCommand:
            // The controls stay as the command left them.
            QCOMPARE(child<QLineEdit>("fond")->text(),
                     what == Written::NewCommand ? QStringLiteral("0") : QStringLiteral("99"));
            break;
        case Written::ReportSave:
            // The report ended at its save: no snapshot, no document.
            QVERIFY(!fs::exists("DATA/_99_3_заверитель.data"));
            QVERIFY(!fs::exists("_99_3_заверитель.xlsx"));
            break;
        case Written::Spreadsheet:
        case Written::WordDocument:
            // The snapshot was made before the document failed, and stays.
            QCOMPARE(readFile(targetOf(Written::Snapshot)), readFile("talvinor.ini"));
            break;
        case Written::OpenCopy:
            // Nothing copied: the window shows what the working file holds.
            QCOMPARE(child<QLineEdit>("fond")->text(), QStringLiteral("12"));
            break;
        case Written::SaveAsCopy:
            QCOMPARE(fondInWorkingFile(), std::string("99")); // the save came first
            break;
        case Written::Snapshot:
            QCOMPARE(m_messages.informations.size(), 1);
            QVERIFY(fs::exists(targetOf(Written::Spreadsheet)));
            break;
        }

        // The next action succeeds.
        m_messages.errorReports.clear();
        if (what == Written::OpenCopy)
            setFond(QStringLiteral("99"));
        act(what);
        QVERIFY2(m_messages.errorReports.isEmpty(), qPrintable(m_messages.errorReports.join('\n')));
        QCOMPARE(temporaryFiles(m_folder->path()), QStringList());
        switch (what) {
        case Written::SaveCommand:
        case Written::ReportSave:
            QCOMPARE(fondInWorkingFile(), std::string("99"));
            break;
        case Written::NewCommand:
            QCOMPARE(fondInWorkingFile(), std::string("0"));
            break;
        case Written::Close:
            QVERIFY(!m_window->isVisible());
            QCOMPARE(fondInWorkingFile(), std::string("99"));
            break;
        case Written::Exit:
            QCOMPARE(m_quitRequests, 1);
            QCOMPARE(fondInWorkingFile(), std::string("99"));
            break;
        case Written::OpenCopy:
            QCOMPARE(child<QLineEdit>("fond")->text(), QStringLiteral("55"));
            QCOMPARE(fondInWorkingFile(), std::string("55"));
            break;
        case Written::SaveAsCopy:
        case Written::Snapshot:
            QCOMPARE(readFile(target), readFile("talvinor.ini"));
            break;
        case Written::Spreadsheet:
        case Written::WordDocument:
            QVERIFY(readFile(target) != before);
            QCOMPARE(m_opener.opened.size(), std::size_t(1));
            break;
        }
    }

    // The working file refuses its rename until the rule is lifted.
    void refuseTheWorkingFile() {
        m_files.setRule([](WriteStep at, const fs::path& file) {
            return at == WriteStep::Rename && file.filename() == "talvinor.ini";
        });
    }

    void aFailedExitLeavesTheCloseToSaveTheLaterEdits() {
        arrange(Written::Exit);
        refuseTheWorkingFile();
        act(Written::Exit);
        QCOMPARE(m_messages.errorReports.size(), 1);
        m_files.setRule({}); // the user makes the file writable again
        setFond(QStringLiteral("77"));
        QVERIFY(m_window->close());
        QCOMPARE(fondInWorkingFile(), std::string("77"));
        QCOMPARE(m_messages.errorReports.size(), 1);
    }

    void abortAfterAFailedSaveAtCloseEndsTheProgram() {
        arrange(Written::Close);
        refuseTheWorkingFile();
        m_messages.errorChoice = ErrorReportChoice::Abort;
        m_window->close();
        QCOMPARE(m_messages.errorReports.size(), 1);
        QCOMPARE(m_terminated, 1);
    }
};

QTEST_MAIN(FaultInjectionTest)
#include "fault_injection_test.moc"
