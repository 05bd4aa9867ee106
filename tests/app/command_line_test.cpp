// The command line: what the arguments ask for, where the program works, the reports of data
// files without a window compared with the window's own for the same file, and the program
// itself run without a display.
#include "app/application.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/recent_files.h"
#include "app/working_folder.h"
#include "automation/document_server.h"
#include "session/batch.h"
#include "store/data_paths.h"
#include "store/temporary_files.h"
#include "store/utf8_path.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

Q_DECLARE_METATYPE(talvinor::app::FolderSource)

namespace {

// The victim who runs the program, and the colleague who shares a folder with the victim.
constexpr int victim = 54321;
constexpr int colleague = 54322;
// The creation time both document servers stamp: 2030-01-02 03:04:05 UTC.
constexpr std::time_t testTime = 1893553445;

// A data file: fund 12, inventory 3, files 1 to 25, a letter-suffixed file, 10 in two lists,
// both boxes ticked, a window place and a byte-order mark that a save keeps.
const std::string sampleDataFile =
    "\xEF\xBB\xBF[TApplication.Form1]\r\ndelo_Text=1\r\nfond_Text=12\r\nForm1_Height=570\r\n"
    "Form1_Left=20\r\nlist_Text=25\r\nOpic_Text=3\r\nprefix_Text=Р\r\nForm1_Top=30\r\n"
    "Form1_Width=782\r\ntoExcel_Checked=1\r\ntoWord_Checked=1\r\n\r\n"
    "[TApplication.Form1.literalist_Lines]\r\nCount=1\r\nItem0=3 3 7\r\n\r\n"
    "[TApplication.Form1.obnlist_Lines]\r\nCount=1\r\nItem0=10\r\n\r\n"
    "[TApplication.Form1.passlist_Lines]\r\nCount=1\r\nItem0=4 5 10\r\n\r\n"
    "[TApplication.Form1.unolist_Lines]\r\nCount=1\r\nItem0=20 3а\r\n";

automation::DocumentServerOptions pinnedClock() {
    automation::DocumentServerOptions options;
    options.clock = [] { return testTime; };
    return options;
}

// The built program, run with the given arguments and environment changes.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The temporary folder of the programs the tests run: the clean-up at their start looks there,
// never at the folders of the tests themselves.
QString programsTemporaryFolder() {
    static QTemporaryDir folder{testFolderTemplate()};
    return folder.path();
}

// By default on a real platform that needs a display, with none: loading any GUI platform
// would fail. An empty platform leaves the choice to Qt.
Run runProgram(const QStringList& arguments, const QString& folder,
               const QStringList& unset = {QStringLiteral("DISPLAY"),
                                           QStringLiteral("WAYLAND_DISPLAY")},
               const QString& platform = QStringLiteral("xcb"), const QString& home = {},
               const QString& temporary = programsTemporaryFolder()) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset)
        environment.remove(name);
    if (platform.isEmpty())
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    if (!home.isEmpty()) {
        environment.insert(QStringLiteral("HOME"), home);
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    }
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(TALVINOR_PROGRAM), arguments);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void argumentsAreRead_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("userFolder");
        QTest::addColumn<bool>("report");
        QTest::addColumn<QStringList>("dataFiles");
        QTest::addColumn<bool>("xlsx");
        QTest::addColumn<bool>("docx");
        QTest::addColumn<QString>("error");
        const QStringList none;
        QTest::newRow("nothing") << none << QString() << false << false << none << false << false
                                 << QString();
        QTest::newRow("folder") << QStringList{"--folder", "/a"} << "/a" << false << false << none
                                << false << false << QString();
        QTest::newRow("user folder") << QStringList{"--user-folder"} << QString() << true << false
                                     << none << false << false << QString();
        QTest::newRow("reports") << QStringList{"--report", "a.data", "b.data", "--xlsx"}
                                 << QString() << false << true << QStringList{"a.data", "b.data"}
                                 << true << false << QString();
        QTest::newRow("reports in a folder")
            << QStringList{"--docx", "--report", "a.data", "--folder", "/o"} << "/o" << false
            << true << QStringList{"a.data"} << false << true << QString();
        QTest::newRow("both folders")
            << QStringList{"--folder", "/a", "--user-folder"} << "/a" << true << false << none
            << false << false << "--folder и --user-folder нельзя указать вместе.";
        QTest::newRow("report without files")
            << QStringList{"--report"} << QString() << false << true << none << false << false
            << "После --report нужен хотя бы один файл данных.";
        QTest::newRow("a file for the window")
            << QStringList{"a.data"} << QString() << false << false << QStringList{"a.data"}
            << false << false << QString();
        QTest::newRow("a file for the window in a folder")
            << QStringList{"--folder", "/a", "b/c.data"} << "/a" << false << false
            << QStringList{"b/c.data"} << false << false << QString();
        QTest::newRow("a file for the window in the user folder")
            << QStringList{"--user-folder", "c.data"} << QString() << true << false
            << QStringList{"c.data"} << false << false << QString();
        QTest::newRow("two files for the window")
            << QStringList{"a.data", "b.data"} << QString() << false << false
            << QStringList{"a.data", "b.data"} << false << false
            << "Лишний аргумент: b.data. Окно открывает один файл данных; отчеты по нескольким "
               "файлам делает --report.";
        QTest::newRow("--xlsx without --report")
            << QStringList{"--xlsx"} << QString() << false << false << none << true << false
            << "--xlsx и --docx действуют только вместе с --report.";
        QTest::newRow("folder without a name")
            << QStringList{"--folder"} << QString() << false << false << none << false << false
            << "Отсутствует значение после «--folder».";
    }
    // The platform of Windows is told to leave the process DPI-unaware, as its manifest says,
    // unless a platform is named already.
    void theWindowsPlatformIsStartedDpiUnaware() {
        struct Case {
            const char* name;
            std::vector<std::string> arguments;
            QStringList environment;
            std::vector<std::string> expected;
        };
        const Case cases[] = {
            {"none named", {"talvinor"}, {}, {"talvinor", "-platform", "windows:dpiawareness=0"}},
            {"with arguments",
             {"talvinor", "--user-folder", "a.data"},
             {},
             {"talvinor", "-platform", "windows:dpiawareness=0", "--user-folder", "a.data"}},
            {"named on the command line",
             {"talvinor", "-platform", "offscreen"},
             {},
             {"talvinor", "-platform", "offscreen"}},
            {"named twice dashed",
             {"talvinor", "--platform", "x"},
             {},
             {"talvinor", "--platform", "x"}},
            {"named in the environment",
             {"talvinor", "a.data"},
             {"QT_QPA_PLATFORM=windows"},
             {"talvinor", "a.data"}},
        };
        for (const auto& c : cases) {
            std::vector<std::string> storage = c.arguments;
            std::vector<char*> argv;
            for (auto& argument : storage)
                argv.push_back(argument.data());
            QProcessEnvironment environment;
            for (const QString& entry : c.environment)
                environment.insert(entry.section(QLatin1Char('='), 0, 0),
                                   entry.section(QLatin1Char('='), 1));
            const std::vector<char*> result =
                withPlatformChoice(int(argv.size()), argv.data(), environment);
            QVERIFY2(!result.empty() && result.back() == nullptr, c.name);
            std::vector<std::string> got(result.begin(), result.end() - 1);
            QVERIFY2(got == c.expected, c.name);
        }
    }

    void helpIsAskedForTheWindowsWay() {
        struct Case {
            QStringList arguments;
            bool help;
            QStringList dataFiles;
        };
        const Case cases[] = {{{"/?"}, true, {}},
                              {{"--user-folder", "/?"}, true, {}},
                              {{"--", "/?"}, false, {"/?"}},
                              {{"/??"}, false, {"/??"}}};
        for (const auto& c : cases) {
            const CommandLine line = parseCommandLine(QStringList{"talvinor"} + c.arguments);
            QCOMPARE(line.help, c.help);
            QCOMPARE(line.dataFiles, c.dataFiles);
        }
        const Run help = runProgram({"/?"}, QDir::tempPath());
        QCOMPARE(help.exitCode, 0);
        QCOMPARE(help.out, helpText());
    }

    // The examples are in the platform's own paths: a Windows user copies them into cmd.
    void theHelpsExamplesUseThePlatformsPaths() {
        const QString windows = helpText(HelpPaths::windows);
        const QString posix = helpText(HelpPaths::posix);
        const QString windowsExamples = windows.mid(windows.indexOf(QStringLiteral("Примеры:")));
        const QString posixExamples = posix.mid(posix.indexOf(QStringLiteral("Примеры:")));
        QVERIFY(windowsExamples.contains(QStringLiteral("DATA\\_12_3_заверитель.data")));
        QVERIFY(!windowsExamples.contains(QLatin1Char('/')));
        QVERIFY(!windowsExamples.contains(QLatin1Char('~')));
        QVERIFY(posixExamples.contains(QStringLiteral("DATA/_12_3_заверитель.data")));
        QVERIFY(!posixExamples.contains(QLatin1Char('\\')));
        QCOMPARE(helpText(), posix);
    }

    void argumentsAreRead() {
        QFETCH(QStringList, arguments);
        arguments.prepend(QStringLiteral("talvinor"));
        const CommandLine line = parseCommandLine(arguments);
        QTEST(line.error, "error");
        QTEST(line.folder, "folder");
        QTEST(line.userFolder, "userFolder");
        QTEST(line.report, "report");
        QTEST(line.dataFiles, "dataFiles");
        QTEST(line.xlsx, "xlsx");
        QTEST(line.docx, "docx");
    }

    void onlyHelpVersionAndReportsRunWithoutAWindow() {
        struct Case {
            std::vector<const char*> arguments;
            bool withoutWindow;
        };
        const Case cases[] = {{{"talvinor"}, false},
                              {{"talvinor", "--user-folder"}, false},
                              {{"talvinor", "--help"}, true},
                              {{"talvinor", "-h"}, true},
                              {{"talvinor", "/?"}, true},
                              {{"talvinor", "--", "/?"}, false},
                              {{"talvinor", "--version"}, true},
                              {{"talvinor", "--report", "a.data"}, true},
                              {{"talvinor", "--", "--report"}, false}};
        for (const auto& c : cases)
            QCOMPARE(runsWithoutWindow(int(c.arguments.size()), c.arguments.data()),
                     c.withoutWindow);
    }

    void aWindowIsTriedOnlyWhereADisplayMayExist_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("mayShow");
        const QStringList none;
        QTest::newRow("nothing") << none << none << false;
        QTest::newRow("X11") << none << QStringList{"DISPLAY=:0"} << true;
        QTest::newRow("Wayland") << none << QStringList{"WAYLAND_DISPLAY=wayland-0"} << true;
        QTest::newRow("empty display") << none << QStringList{"DISPLAY="} << false;
        QTest::newRow("offscreen") << none << QStringList{"QT_QPA_PLATFORM=offscreen"} << true;
        QTest::newRow("offscreen with options")
            << none << QStringList{"QT_QPA_PLATFORM=offscreen:configfile=/s.json"} << true;
        QTest::newRow("xcb without a display")
            << none << QStringList{"QT_QPA_PLATFORM=xcb"} << false;
        QTest::newRow("xcb with a display")
            << none << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:1"} << true;
        QTest::newRow("wayland with only X11")
            << none << QStringList{"QT_QPA_PLATFORM=wayland", "DISPLAY=:1"} << false;
        QTest::newRow("wayland, else xcb")
            << none << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:1"} << true;
        QTest::newRow("platform argument")
            << QStringList{"-platform", "offscreen"} << QStringList{"QT_QPA_PLATFORM=xcb"} << true;
        QTest::newRow("platform argument needing a display")
            << QStringList{"--folder", "/a", "-platform", "xcb"}
            << QStringList{"QT_QPA_PLATFORM=offscreen"} << false;
    }
    void aWindowIsTriedOnlyWhereADisplayMayExist() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        arguments.prepend(QStringLiteral("talvinor"));
        std::vector<QByteArray> bytes;
        for (const QString& argument : arguments)
            bytes.push_back(argument.toLocal8Bit());
        std::vector<const char*> argv;
        for (const QByteArray& argument : bytes)
            argv.push_back(argument.constData());
        QProcessEnvironment variables(QProcessEnvironment::InheritFromParent);
        variables.clear();
        for (const QString& variable : environment)
            variables.insert(variable.section(QLatin1Char('='), 0, 0),
                             variable.section(QLatin1Char('='), 1));
        QTEST(mayShowWindow(int(argv.size()), argv.data(), variables), "mayShow");
    }

    void aWindowStartIsRefusedForAReason_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::newRow("nothing") << QStringList{} << QString();
        QTest::newRow("an existing folder") << QStringList{"--folder", "existing"} << QString();
        QTest::newRow("the user folder, not made yet") << QStringList{"--user-folder"} << QString();
        QTest::newRow("a missing folder")
            << QStringList{"--folder", "nowhere"} << "Папка «nowhere» не существует.";
        QTest::newRow("a missing folder and a file")
            << QStringList{"--folder", "nowhere", "a.data"} << "Папка «nowhere» не существует.";
        QTest::newRow("a mistake before a missing folder")
            << QStringList{"--folder", "nowhere", "--xlsx"}
            << "--xlsx и --docx действуют только вместе с --report.";
        QTest::newRow("an unknown option")
            << QStringList{"--bogus"} << "Неизвестный параметр «bogus».";
    }
    void aWindowStartIsRefusedForAReason() {
        QFETCH(QStringList, arguments);
        TemporaryCurrentFolder folder;
        QVERIFY(QDir().mkdir(QStringLiteral("existing")));
        const QString before = QDir::currentPath();
        arguments.prepend(QStringLiteral("talvinor"));
        QTEST(windowStartProblem(parseCommandLine(arguments)), "problem");
        // Nothing was made or entered on the way.
        QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("existing")});
        QCOMPARE(QDir::currentPath(), before);
    }

    void aRefusedWindowStartIsShownInABox() {
        RecordingMessages messages;
        QCOMPARE(refuseWindowStart(QStringLiteral("Папка «/x» не существует."), messages), 2);
        QCOMPARE(messages.informations,
                 QStringList{QStringLiteral("Тальвинор не запущен: Папка «/x» не существует.\n\n"
                                            "Параметры запуска: talvinor --help")});
        QVERIFY(messages.errorReports.isEmpty());
    }

    void theWorkingFolderIsPlanned_data() {
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("startsInProgramFolder");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<FolderSource>("source");
        QTest::addColumn<QString>("folder");
        QTest::newRow("current") << QString() << false << false << "/p" << false
                                 << FolderSource::Current << QString();
        QTest::newRow("named") << "/n" << false << true << "/p" << false << FolderSource::Named
                               << "/n";
        QTest::newRow("user") << QString() << true << false << "/c" << true << FolderSource::User
                              << "/u";
        QTest::newRow("windows, own folder read-only")
            << QString() << false << true << "/p" << false << FolderSource::UserInsteadOfProgram
            << "/u";
        QTest::newRow("windows, own folder writable")
            << QString() << false << true << "/p" << true << FolderSource::Current << QString();
        QTest::newRow("windows, started elsewhere")
            << QString() << false << true << "/c" << false << FolderSource::Current << QString();
    }
    void theWorkingFolderIsPlanned() {
        QFETCH(QString, named);
        QFETCH(bool, user);
        FolderFacts facts;
        QFETCH(bool, startsInProgramFolder);
        facts.startsInProgramFolder = startsInProgramFolder;
        QFETCH(QString, current);
        facts.currentFolder = current;
        QFETCH(bool, writable);
        facts.currentWritable = writable;
        facts.programFolder = QStringLiteral("/p");
        facts.userFolder = QStringLiteral("/u");
        const FolderPlan plan = planWorkingFolder(named, user, facts);
        QTEST(plan.source, "source");
        QTEST(plan.folder, "folder");
    }

    void theUserFolderIsMadeWithItsDataFolderOnFirstUse() {
        TemporaryCurrentFolder folder;
        const QString user = QDir::current().filePath(QStringLiteral("docs/Тальвинор"));
        bool created = false;
        QCOMPARE(enterWorkingFolder({FolderSource::User, user}, &created), QString());
        QVERIFY(created);
        QCOMPARE(QDir::currentPath(), user);
        QVERIFY(QFileInfo(user + QStringLiteral("/DATA")).isDir());

        // The second time it is only entered; an existing lower-case data folder is kept.
        QVERIFY(QDir(user).rename(QStringLiteral("DATA"), QStringLiteral("data")));
        QCOMPARE(enterWorkingFolder({FolderSource::User, user}, &created), QString());
        QVERIFY(!created);
        QVERIFY(!QFileInfo(user + QStringLiteral("/DATA")).exists());

        QVERIFY(userFolder().endsWith(QStringLiteral("/Тальвинор")));
        QVERIFY(folderAcceptsFiles(user));
        QVERIFY(!folderAcceptsFiles(user + QStringLiteral("/missing")));
    }

    void aNamedFolderMustExist() {
        TemporaryCurrentFolder folder;
        const QString missing = QDir::current().filePath(QStringLiteral("missing"));
        QCOMPARE(enterWorkingFolder({FolderSource::Named, missing}),
                 QStringLiteral("Папка «%1» не существует.").arg(missing));
        QVERIFY(!QFileInfo::exists(missing));
        QCOMPARE(QDir::currentPath(), QDir::current().path());
    }

    // The same data file through "Открыть ...", "Подготовка" and "Сформировать отчет" in the
    // window, and through the command line in another folder: the same bytes everywhere.
    void reportsWithoutAWindowAreTheWindowsOwn() {
        talvinor::test::TempDir source;
        const fs::path data = source / "in.data";
        writeFile(data, sampleDataFile);

        // The window, in a folder of its own.
        std::map<std::string, std::string> window;
        {
            TemporaryCurrentFolder folder;
            fs::create_directory("DATA");
            RecordingMessages messages;
            RecordingFileDialogs dialogs;
            dialogs.openAnswer = QString::fromStdString(store::utf8FromPath(data));
            RecordingOpener opener;
            automation::DocumentServerFactory automation(opener, pinnedClock());
            TForm1 form({messages, dialogs, opener, automation, store::systemFileWriter(),
                         [] { return testYear; }, [] {}});
            form.MenuItem6Click();
            form.creatorClick();
            form.reporttoClick();
            QVERIFY(messages.errorReports.isEmpty());
            QCOMPARE(opener.opened.size(), std::size_t(2));
            for (const char* name : {"Р_12_3_заверитель.xlsx", "Р_12_3_заверитель.docx",
                                     "DATA/Р_12_3_заверитель.data"})
                window[name] = readFile(store::pathFromUtf8(name));
        }

        // The command line, in another folder that has a working file of its own.
        TemporaryCurrentFolder folder;
        fs::create_directory("DATA");
        const std::string working = "[TApplication.Form1]\r\nfond_Text=99\r\n";
        writeFile("talvinor.ini", working);
        QTemporaryDir scratch{testFolderTemplate()};
        RecordingOpener opener;
        automation::DocumentServerFactory automation(opener, pinnedClock());
        CommandLine line;
        line.report = true;
        line.dataFiles = {QStringLiteral("in.data")};
        const session::BatchSeams seams{
            automation, store::systemFileWriter(), [] { return testYear; },
            store::pathFromUtf8(scratch.filePath(QStringLiteral("talvinor.ini")).toStdString())};
        QCOMPARE(reportDataFiles(line, {QString::fromStdString(store::utf8FromPath(data))}, seams),
                 0);

        for (const auto& [name, bytes] : window) {
            const std::string written = readFile(store::pathFromUtf8(name));
            QVERIFY2(!bytes.empty(), name.c_str());
            QVERIFY2(written == bytes, name.c_str());
        }
        QCOMPARE(readFile("talvinor.ini"), working);
        QVERIFY(opener.opened.empty());
    }

    // The window, its desktop entry and its metainfo are found by one name.
    void theDesktopFileNameIsTheApplicationId() {
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.talvinor.Talvinor"));
        const QString resources = QStringLiteral(TALVINOR_RESOURCES_DIR);
        QVERIFY(QFileInfo::exists(resources + QStringLiteral("/org.talvinor.Talvinor.desktop")));
        const std::string metainfo = readFile(
            store::pathFromUtf8(resources.toStdString() + "/org.talvinor.Talvinor.metainfo.xml"));
        QVERIFY(metainfo.find("<id>org.talvinor.Talvinor</id>") != std::string::npos);
        QVERIFY(metainfo.find("org.talvinor.Talvinor.desktop</launchable>") != std::string::npos);
    }

    void theProgramReportsWithoutADisplay() {
        QTemporaryDir folder{testFolderTemplate()};
        QDir(folder.path()).mkdir(QStringLiteral("out"));
        QDir(folder.path()).mkdir(QStringLiteral("out/DATA"));
        writeFile(store::pathFromUtf8(folder.filePath(QStringLiteral("in.data")).toStdString()),
                  sampleDataFile);

        const Run run = runProgram(
            {"--report", "in.data", "missing.data", "--xlsx", "--folder", "out"}, folder.path());
        QCOMPARE(run.exitCode, 1);
        const QString out = folder.filePath(QStringLiteral("out"));
        QCOMPARE(run.err, QStringLiteral("in.data: готово: %1/Р_12_3_заверитель.xlsx; Обращаю "
                                         "внимание,что дело 10 присутствует в нескольких списках. "
                                         "Результат может быть некоректным.\n"
                                         "missing.data: ошибка: файл не найден\n")
                              .arg(out));
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/Р_12_3_заверитель.xlsx")));
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/Р_12_3_заверитель.docx")));
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/DATA/Р_12_3_заверитель.data")));
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/talvinor.ini")));

        // A file error is worded as the window words it.
        QVERIFY(QDir(out).mkdir(QStringLiteral("Р_12_3_заверитель.docx")));
        const Run blocked =
            runProgram({"--report", "in.data", "--docx", "--folder", "out"}, folder.path());
        QCOMPARE(blocked.exitCode, 1);
        QCOMPARE(blocked.err,
                 QStringLiteral("in.data: ошибка: Файл «%1/Р_12_3_заверитель.docx» не записан: на "
                                "его месте находится папка или путь к нему проходит через файл.\n")
                     .arg(out));
    }

    // A shared folder that everyone may write (not sticky): the colleague leaves a data file
    // and links there, the victim reports it with the real program.
    void aColleaguesLinkNeverWritesIntoTheVictimsFiles_data() {
        QTest::addColumn<QString>("link");   // in the shared folder
        QTest::addColumn<int>("owner");      // whose link it is
        QTest::addColumn<QString>("linkTo"); // in the victim's home
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");     // %1 the shared folder, %2 the victim's home
        QTest::addColumn<QString>("madeHome"); // what the victim's home gains; empty for nothing
        const QString report =
            QStringLiteral("%1/inventory.data: готово: %1/_12_3_заверитель.xlsx");
        const QString lost = QStringLiteral("; копия данных «%1/DATA/_12_3_заверитель.data» не "
                                            "сохранена: Файл «%1/DATA/_12_3_заверитель.data» не "
                                            "записан: ");
        const QString refused = QStringLiteral("символическая ссылка другого пользователя (uid "
                                               "54322), а не ваша; программа не пишет через "
                                               "чужие ссылки.");
        QTest::newRow("the snapshot's name, to the victim's .bashrc")
            << "DATA/_12_3_заверитель.data" << colleague << ".bashrc" << 0
            << report + lost + "это " + refused << QString();
        QTest::newRow("the report's name, to the victim's .bashrc")
            << "_12_3_заверитель.xlsx" << colleague << ".bashrc" << 1
            << "%1/inventory.data: ошибка: Файл «%1/_12_3_заверитель.xlsx» не записан: это " +
                   refused
            << QString();
        QTest::newRow("the data folder, to the victim's home")
            << "DATA" << colleague << "" << 0 << report + lost + "«%1/DATA» — " + refused
            << QString();
        QTest::newRow("the data folder, dangling into the victim's home")
            << "DATA" << colleague << "autostart" << 0 << report + lost + "«%1/DATA» — " + refused
            << QString();
        QTest::newRow("the victim's own dangling data folder")
            << "DATA" << victim << "missing" << 0
            << report + lost + "папки, в которой он должен лежать, нет." << QString();
        QTest::newRow("the victim's own link at the snapshot's name, dangling")
            << "DATA/_12_3_заверитель.data" << victim << "snapshot.data" << 0 << report
            << "snapshot.data";
    }

    void aColleaguesLinkNeverWritesIntoTheVictimsFiles() {
        if (::geteuid() != 0)
            QSKIP("only root can run the program as the victim beside a colleague");
        QFETCH(QString, link);
        QFETCH(int, owner);
        QFETCH(QString, linkTo);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        QFETCH(QString, madeHome);
        talvinor::test::TempDir base;
        fs::permissions(base.path(), fs::perms(0755));
        const fs::path home = base / "home";
        const fs::path shared = base / "shared";
        fs::create_directory(home);
        writeFile(home / ".bashrc", "victim's own\n");
        QCOMPARE(::chown((home / ".bashrc").c_str(), victim, victim), 0);
        QCOMPARE(::chown(home.c_str(), victim, victim), 0);
        fs::create_directory(shared);
        fs::permissions(shared, fs::perms::all);
        QCOMPARE(::chown(shared.c_str(), colleague, colleague), 0);

        // The colleague's data file (fund 12, inventory 3) and links.
        const int planted = talvinor::test::runAs(colleague, [&] {
            try {
                writeFile(shared / "inventory.data",
                          "[TApplication.Form1]\r\nfond_Text=12\r\nOpic_Text=3\r\ndelo_Text=1\r\n"
                          "list_Text=5\r\necho INJECTED #\r\n");
                // A data folder that everyone may write, unless the link takes its place.
                if (link != QStringLiteral("DATA")) {
                    fs::create_directory(shared / "DATA");
                    fs::permissions(shared / "DATA", fs::perms::all);
                }
                return 0;
            } catch (...) {
                return 1;
            }
        });
        QCOMPARE(planted, 0);
        const fs::path at = shared / store::pathFromUtf8(link.toStdString());
        const fs::path to = home / store::pathFromUtf8(linkTo.toStdString());
        const int linked = talvinor::test::runAs(
            unsigned(owner), [&] { return ::symlink(to.c_str(), at.c_str()) == 0 ? 0 : 1; });
        QCOMPARE(linked, 0);

        // The build may lie in a folder only root may enter (a clone in a fresh mktemp folder):
        // the victim runs a copy of the program from the shared base.
        const fs::path program = base / "talvinor";
        fs::copy_file(TALVINOR_PROGRAM, program);
        fs::permissions(program, fs::perms(0755));
        const auto run =
            talvinor::test::runProgramAs(victim,
                                         {store::utf8FromPath(program), "--report",
                                          store::utf8FromPath(shared / "inventory.data"), "--xlsx",
                                          "--folder", store::utf8FromPath(shared)},
                                         {"HOME=" + store::utf8FromPath(home)});
        QVERIFY2(run.exitCode == exitCode, run.describe().c_str());
        const QString sharedName = QString::fromStdString(store::utf8FromPath(shared));
        QCOMPARE(QString::fromStdString(run.errors), line.arg(sharedName) + QLatin1Char('\n'));

        QCOMPARE(readFile(home / ".bashrc"), std::string("victim's own\n"));
        QVERIFY(fs::is_symlink(at));
        std::vector<std::string> inHome;
        for (const auto& entry : fs::directory_iterator(home))
            inHome.push_back(store::utf8FromPath(entry.path().filename()));
        std::sort(inHome.begin(), inHome.end());
        std::vector<std::string> expectedHome{".bashrc"};
        if (!madeHome.isEmpty())
            expectedHome.push_back(madeHome.toStdString());
        std::sort(expectedHome.begin(), expectedHome.end());
        QCOMPARE(inHome, expectedHome);
        if (!madeHome.isEmpty())
            QVERIFY(readFile(home / madeHome.toStdString()).find("fond_Text=12") !=
                    std::string::npos);
    }

    void theNextReportRemovesWhatAKilledReportLeftAndNothingElse() {
        QTemporaryDir folder{testFolderTemplate()};
        const fs::path root = store::pathFromUtf8(folder.path().toStdString());
        fs::create_directories(root / "out" / "DATA");
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "victim");
        writeFile(root / "victim" / "data.ini", "victim's");
        writeFile(root / "in.data", sampleDataFile);
        // As a killed report leaves them: its private folder with the data file's copy, and the
        // temporary files of saves in the folder it reported into.
        const std::string leftover = ".talvinor-2147483646-0123456789abcdef.tmp";
        const fs::path killed = root / "tmp" / "talvinor-Kil123";
        fs::create_directory(killed);
        fs::permissions(killed, fs::perms::owner_all, fs::perm_options::replace);
        writeFile(killed / "talvinor.ini", sampleDataFile);
        writeFile(killed / leftover, "partial");
        writeFile(root / "out" / leftover, "partial");
        writeFile(root / "out" / "DATA" / leftover, "partial");
        // What must stay: a link named like a private folder, a running report's folder, and
        // (where the test can make one) another user's folder.
        fs::create_symlink(root / "victim", root / "tmp" / "talvinor-Lnk123");
        const store::PrivateFolder running(root / "tmp");
        std::set<fs::path> kept = {"talvinor-Lnk123", running.path().filename()};
        if (::geteuid() == 0) {
            const fs::path other = root / "tmp" / "talvinor-Oth123";
            fs::create_directory(other);
            writeFile(other / "talvinor.ini", "another user's");
            QCOMPARE(::chown((other / "talvinor.ini").c_str(), 54321, 54321), 0);
            QCOMPARE(::chown(other.c_str(), 54321, 54321), 0);
            kept.insert("talvinor-Oth123");
        }

        const Run run =
            runProgram({"--report", "in.data", "--xlsx", "--folder", "out"}, folder.path(),
                       {QStringLiteral("DISPLAY")}, QStringLiteral("xcb"), {},
                       QString::fromStdString(store::utf8FromPath(root / "tmp")));
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!fs::exists(fs::symlink_status(killed)));
        QVERIFY(!fs::exists(root / "out" / leftover));
        QVERIFY(!fs::exists(root / "out" / "DATA" / leftover));
        QVERIFY(fs::is_symlink(root / "tmp" / "talvinor-Lnk123"));
        QCOMPARE(readFile(root / "victim" / "data.ini"), std::string("victim's"));
        QVERIFY(fs::exists(running.path()));
        // The run's own folder went with it.
        std::set<fs::path> left;
        for (const auto& entry : fs::directory_iterator(root / "tmp"))
            left.insert(entry.path().filename());
        QCOMPARE(left, kept);
    }

    void theProgramReportsIntoThePerUserFolderMadeOnFirstUse() {
        QTemporaryDir folder{testFolderTemplate()};
        QDir(folder.path()).mkdir(QStringLiteral("home"));
        writeFile(store::pathFromUtf8(folder.filePath(QStringLiteral("in.data")).toStdString()),
                  sampleDataFile);
        const QString home = folder.filePath(QStringLiteral("home"));
        const Run run =
            runProgram({"--report", "in.data", "--docx", "--user-folder"}, folder.path(),
                       {QStringLiteral("DISPLAY")}, QStringLiteral("xcb"), home);
        QCOMPARE(run.exitCode, 0);
        const QString user = home + QStringLiteral("/Documents/Тальвинор");
        QVERIFY2(run.err.contains(user + QStringLiteral("/Р_12_3_заверитель.docx")),
                 qPrintable(run.err));
        QVERIFY(QFileInfo::exists(user + QStringLiteral("/DATA/Р_12_3_заверитель.data")));
    }

    // With a display the reason is also shown in a box, which a test cannot dismiss: the
    // window starts here without one, on no platform chosen by hand.
    void theWindowRefusesMistakesBeforeItStarts_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a missing folder")
            << QStringList{"--folder", "nowhere"} << "Папка «nowhere» не существует.";
        QTest::newRow("a missing folder and a file")
            << QStringList{"--folder", "nowhere", "a.data"} << "Папка «nowhere» не существует.";
        QTest::newRow("--xlsx without --report")
            << QStringList{"--xlsx"} << "--xlsx и --docx действуют только вместе с --report.";
        QTest::newRow("an unknown option")
            << QStringList{"--bogus"} << "Неизвестный параметр «bogus».";
        QTest::newRow("a folder without a name")
            << QStringList{"--folder"} << "Отсутствует значение после «--folder».";
        QTest::newRow("two files")
            << QStringList{"a.data", "b.data"}
            << "Лишний аргумент: b.data. Окно открывает один файл данных; отчеты по нескольким "
               "файлам делает --report.";
    }
    void theWindowRefusesMistakesBeforeItStarts() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        QTemporaryDir folder{testFolderTemplate()};
        const Run run =
            runProgram(arguments, folder.path(),
                       {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")}, QString());
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, QStringLiteral("talvinor: %1\nСправка: talvinor --help\n").arg(reason));
        QVERIFY(QDir(folder.path()).isEmpty());
    }

    // What a double click on a data file or a desktop entry with --folder passes: the file,
    // named from the folder the program was started in, is opened in the working folder.
    void theWindowOpensTheDataFileItIsGiven() {
        QTemporaryDir folder{testFolderTemplate()};
        QDir start(folder.path());
        for (const char* made : {"home", "work", "work/DATA", "in"})
            QVERIFY(start.mkdir(QLatin1String(made)));
        writeFile(store::pathFromUtf8(start.filePath(QStringLiteral("in/in.data")).toStdString()),
                  sampleDataFile);
        const QString home = start.filePath(QStringLiteral("home"));
        const auto working =
            store::pathFromUtf8(start.filePath(QStringLiteral("work/talvinor.ini")).toStdString());

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("TMPDIR"), programsTemporaryFolder());
        environment.insert(QStringLiteral("HOME"), home);
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder.path());
        process.start(
            QStringLiteral(TALVINOR_PROGRAM),
            {QStringLiteral("--folder"), QStringLiteral("work"), QStringLiteral("in/in.data")});
        QVERIFY(process.waitForStarted());
        // Open copies the data file over the working file, byte for byte, and puts it first
        // among the recent files.
        const QString settings = home + QStringLiteral("/.config/talvinor/settings.ini");
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(working) && readFile(working) == sampleDataFile &&
                                     !RecentFiles(settings).files().isEmpty(),
                                 30000);
        QCOMPARE(process.state(), QProcess::Running);
        process.kill();
        process.waitForFinished();
        QCOMPARE(RecentFiles(settings).files(),
                 QStringList{start.filePath(QStringLiteral("in/in.data"))});
    }

    void aDataFileNamedToTheWindowIsOpenedAsOpenOpensIt() {
        talvinor::test::TempDir source;
        const fs::path data = source / "in.data";
        writeFile(data, sampleDataFile);
        TemporaryCurrentFolder folder;
        RecordingMessages messages;
        RecordingFileDialogs dialogs;
        RecordingOpener opener;
        automation::DocumentServerFactory automation(opener, pinnedClock());
        RecentFiles recent;
        TForm1 form({messages, dialogs, opener, automation, store::systemFileWriter(),
                     [] { return testYear; }, [] {}, &recent});
        const QString named = QString::fromStdString(store::utf8FromPath(data));
        form.openNamed(named);
        QVERIFY(messages.informations.isEmpty());
        QCOMPARE(form.form().inputs().fond, std::string("12"));
        QCOMPARE(form.form().inputs().unolist, std::vector<std::string>{"20 3а"});
        QCOMPARE(readFile("talvinor.ini"), sampleDataFile);
        QCOMPARE(recent.files(), QStringList{named});

        // One that is not there, or is a folder, changes nothing and says so.
        const struct {
            fs::path file;
            QString said;
        } refused[] = {{source / "missing.data", QStringLiteral("Файл «%1» не найден.")},
                       {source.path(), QStringLiteral("Файл «%1» не открыт: это папка, а не "
                                                      "файл данных.")}};
        for (const auto& [file, said] : refused) {
            const QString shown = QString::fromStdString(store::utf8FromPath(file));
            messages.informations.clear();
            form.openNamed(shown);
            QCOMPARE(messages.informations, QStringList{said.arg(QDir::toNativeSeparators(shown))});
            QCOMPARE(form.form().inputs().fond, std::string("12"));
            QCOMPARE(readFile("talvinor.ini"), sampleDataFile);
            QCOMPARE(recent.files(), QStringList{named});
        }
    }

    void theProgramAnswersHelpVersionAndBadArgumentsWithoutADisplay() {
        QTemporaryDir folder{testFolderTemplate()};
        const Run help = runProgram({"--help"}, folder.path());
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith(QStringLiteral("Использование: talvinor")));
        QVERIFY(help.out.contains(QStringLiteral("--user-folder")));
        QVERIFY(help.out.contains(QStringLiteral("--report")));
        QVERIFY(!help.out.contains(QStringLiteral("Options:")));

        const Run version = runProgram({"--version"}, folder.path());
        QCOMPARE(version.exitCode, 0);
        QCOMPARE(version.out, versionText());

        const Run bad = runProgram({"--report", "--bogus", "a.data"}, folder.path());
        QCOMPARE(bad.exitCode, 2);
        QVERIFY(bad.err.startsWith(QStringLiteral("talvinor: ")));
        QVERIFY(bad.err.contains(QStringLiteral("bogus")));
        QVERIFY(QDir(folder.path()).isEmpty());
    }
};

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
