// What stands at a data file's name may be no file at all: a FIFO, a device, a socket, a
// folder. A recent file, a dropped file and the working file at the start say what it is and
// never wait on it; the program run with --report refuses it on its line and reports the files
// after it. Two data files that give one report name in one run: the later one fails, and the
// earlier one's report and snapshot stay.
#include "app/application.h"
#include "app/main_window.h"
#include "app/recent_files.h"
#include "store/utf8_path.h"
#include "support/child_process.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {

using talvinor::app::test::full;

// A data file: fund 12, inventory 3, files 1 to the last, the workbook ticked.
std::string dataFile(const std::string& last = "25") {
    return "[TApplication.Form1]\r\ndelo_Text=1\r\nfond_Text=12\r\nlist_Text=" + last +
           "\r\nOpic_Text=3\r\ntoExcel_Checked=1\r\ntoWord_Checked=0\r\n";
}

// The program with --report and these arguments, in the current folder; timeout ends it if it
// waits, so that a test fails rather than hangs.
talvinor::test::ProcessResult reportWithProgram(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"/usr/bin/timeout", "20", TALVINOR_PROGRAM, "--report"});
    // The clean-up at the program's start looks in a temporary folder of its own, never at the
    // folders of the tests.
    static const talvinor::test::TempDir temporary;
    return talvinor::test::runProgram(
        arguments, {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + temporary.path().string()});
}

} // namespace

class OddFilesTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

private:
    std::unique_ptr<RecentFiles> m_recent;

    void makeWindow() { newWindow(countedEnd(), m_recent.get()); }
    QString fond() const { return child<QLineEdit>("fond")->text(); }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() {
        beginCase();
        m_recent = std::make_unique<RecentFiles>();
        fs::create_directory("DATA");
    }

    void cleanup() {
        m_window.reset();
        m_recent.reset();
        endCase();
    }

    // Today a FIFO in a recent file's place was «не найден» and left the list, and a dropped
    // one opened nothing without a word.
    void aRecentOrDroppedFileThatIsNoFileSaysWhatItIs() {
        auto odd = talvinor::test::oddFiles();
        odd.push_back({"a folder", [](const fs::path& at) { fs::create_directory(at); },
                       "это папка, а не файл данных"});
        for (const auto& thing : odd) {
            const QString name = QString::fromUtf8(thing.name);
            for (const auto& entry : fs::directory_iterator("DATA"))
                fs::remove_all(entry.path());
            fs::remove("talvinor.ini");
            m_recent = std::make_unique<RecentFiles>();
            m_messages = RecordingMessages();
            writeFile("DATA/1.data", "[TApplication.Form1]\r\nfond_Text=1\r\n");
            writeFile("DATA/2.data", "[TApplication.Form1]\r\nfond_Text=2\r\n");
            makeWindow();
            m_dialogs.openAnswer = QStringLiteral("DATA/1.data");
            m_window->findChild<QAction*>(QStringLiteral("MenuItem6"))->trigger();
            m_dialogs.openAnswer = QStringLiteral("DATA/2.data");
            m_window->findChild<QAction*>(QStringLiteral("MenuItem6"))->trigger();
            QCOMPARE(fond(), QStringLiteral("2"));
            const std::string working = readFile("talvinor.ini");

            fs::remove("DATA/1.data");
            thing.make("DATA/1.data");
            m_window->findChild<QAction*>(QStringLiteral("recentFile2"))->trigger();
            const QString expected =
                QStringLiteral("Файл «%1» не открыт: %2.")
                    .arg(full(QStringLiteral("DATA/1.data")), QString::fromUtf8(thing.reason));
            QVERIFY2(m_messages.informations == QStringList{expected},
                     qPrintable(name + ": " + m_messages.informations.join('|')));
            // Refused, not gone: it stays in the list.
            QCOMPARE(m_recent->files().size(), 2);

            thing.make("DATA/брошенный.data");
            QVERIFY(talvinor::app::test::dropFiles(m_window.get(),
                                                   {QStringLiteral("DATA/брошенный.data")}));
            QCOMPARE(m_messages.informations.size(), 2);
            QVERIFY2(m_messages.informations[1] ==
                         QStringLiteral("Файл «%1» не открыт: %2.")
                             .arg(full(QStringLiteral("DATA/брошенный.data")),
                                  QString::fromUtf8(thing.reason)),
                     qPrintable(name + ": " + m_messages.informations[1]));
            QCOMPARE(fond(), QStringLiteral("2"));
            QVERIFY(readFile("talvinor.ini") == working);
            m_window.reset();
        }
    }

    // A FIFO as the working file: the start neither waits on it nor saves over it at close.
    void aWorkingFileThatIsAFifoIsSetAsideAtTheStart() {
        QVERIFY(::mkfifo("talvinor.ini", 0644) == 0);
        makeWindow();
        QCOMPARE(m_messages.informations.size(), 1);
        QVERIFY2(m_messages.informations[0].startsWith(
                     QStringLiteral("Рабочий файл «talvinor.ini» не прочитан: это не обычный "
                                    "файл, а именованный канал (FIFO). Он сохранён под именем «")),
                 qPrintable(m_messages.informations[0]));
        QVERIFY(!fs::exists(fs::symlink_status("talvinor.ini")));
        m_window->close();
        m_window.reset();
        QVERIFY(fs::is_regular_file("talvinor.ini"));
        int fifos = 0;
        for (const auto& entry : fs::directory_iterator("."))
            fifos += entry.is_fifo() ? 1 : 0;
        QCOMPARE(fifos, 1);
    }

    // A FIFO or a device among the data files held the run for good, and the files after it
    // were never reported.
    void theProgramRefusesWhatIsNoFileAndReportsTheNextFile() {
        writeFile("in.data", dataFile());
        QVERIFY(::mkfifo("f.data", 0644) == 0);
        fs::create_directory("папка.data");
        const auto run = reportWithProgram({"f.data", "/dev/zero", "/dev/null", "/proc/kmsg",
                                            "папка.data", "in.data", "--folder", "DATA"});
        QCOMPARE(run.exitCode, 1);
        const std::string report =
            store::utf8FromPath(fs::current_path() / "DATA") + "/_12_3_заверитель.xlsx";
        QCOMPARE(QString::fromStdString(run.errors),
                 QString::fromStdString(
                     "f.data: ошибка: это не обычный файл, а именованный канал (FIFO)\n"
                     "/dev/zero: ошибка: это не обычный файл, а устройство\n"
                     "/dev/null: ошибка: это не обычный файл, а устройство\n"
                     "/proc/kmsg: ошибка: это не обычный файл, а файл системы (/proc, /sys)\n"
                     "папка.data: ошибка: это папка, а не файл данных\n"
                     "in.data: готово: " +
                     report + "\n"));
        QVERIFY(fs::is_regular_file(store::pathFromUtf8(report)));
    }

    // Both were called done, and only the second report remained.
    void theProgramKeepsTheFirstOfTwoFilesOfOneReportName() {
        writeFile("a.data", dataFile("25"));
        writeFile("b.data", dataFile("30"));
        writeFile("c.data", "[TApplication.Form1]\r\nfond_Text=12\r\nOpic_Text=4\r\n");
        fs::create_directory("out");
        const auto run =
            reportWithProgram({"a.data", "b.data", "c.data", "--xlsx", "--folder", "out"});
        QCOMPARE(run.exitCode, 1);
        const std::string out = store::utf8FromPath(fs::current_path() / "out");
        QCOMPARE(QString::fromStdString(run.errors),
                 QString::fromStdString(
                     "a.data: готово: " + out +
                     "/_12_3_заверитель.xlsx\n"
                     "b.data: ошибка: отчёт «" +
                     out +
                     "/_12_3_заверитель.xlsx» уже записан в "
                     "этом запуске по файлу «a.data»; второй файл с тем же фондом и описью не "
                     "записан\n"
                     "c.data: готово: " +
                     out + "/_12_4_заверитель.xlsx\n"));
        // The snapshot is the first file's: files 1 to 25.
        const std::string snapshot =
            readFile(store::pathFromUtf8(out + "/DATA/_12_3_заверитель.data"));
        QVERIFY2(snapshot.find("list_Text=25\r\n") != std::string::npos, snapshot.c_str());
    }
};

QTEST_MAIN(OddFilesTest)
#include "odd_files_test.moc"
