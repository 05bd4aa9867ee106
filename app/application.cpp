#include "app/application.h"

#include "app/build_info.h"
#include "app/command_line.h"
#include "app/console.h"
#include "app/desktop_opener.h"
#include "app/error_guard.h"
#include "app/file_dialogs.h"
#include "app/icon_resource.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/recent_files.h"
#include "app/working_folder.h"
#include "automation/automation_default.h"
#include "session/batch.h"
#include "session/session.h"
#include "store/temporary_files.h"
#include "store/utf8_path.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QLibraryInfo>
#include <QProcessEnvironment>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <optional>
#include <string_view>
#include <vector>

namespace talvinor::app {

QString programVersion() {
    return QStringLiteral(TALVINOR_VERSION);
}

QString buildDate() {
    return QStringLiteral(TALVINOR_BUILD_DATE);
}

int buildBits() {
    return QT_POINTER_SIZE * 8;
}

void installFontSubstitutions() {
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("Cousine"),
                                QStringLiteral("DejaVu Sans Mono")});
    // Departure: Liberation Sans first; with DejaVu Sans the labels run together.
    const QStringList sans = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                              QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"), sans);
    // Windows' dialog families are names of the registry's, not fonts: where the registry does
    // not resolve them (Wine), menus and boxes would fall back to a serif face.
    for (const QString& dialog : {QStringLiteral("MS Shell Dlg"), QStringLiteral("MS Shell Dlg 2")})
        QFont::insertSubstitutions(dialog, QStringList{QStringLiteral("Segoe UI")} + sans);
}

bool installQtTranslations(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

namespace {

// The application's style, but each standard icon asked without options is looked up once: the
// desktop theme's search for a message box's icon (thousands of failing file look-ups where the
// theme lacks it) would otherwise run again for every box.
class StandardIconsOnce : public QProxyStyle {
public:
    explicit StandardIconsOnce(QStyle* base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        // An icon asked with options, or without the desktop's settings, is not the one kept.
        if (option || !QGuiApplication::desktopSettingsAware())
            return QProxyStyle::standardIcon(icon, option, widget);
        const auto known = m_icons.constFind(icon);
        if (known != m_icons.constEnd())
            return *known;
        return *m_icons.insert(icon, QProxyStyle::standardIcon(icon, nullptr, widget));
    }

private:
    mutable QHash<StandardPixmap, QIcon> m_icons;
};

} // namespace

void setUpApplication(QApplication& application) {
    if (QStyle* base = QStyleFactory::create(QApplication::style()->name()))
        QApplication::setStyle(new StandardIconsOnce(base));
    QApplication::setApplicationName(QStringLiteral("talvinor"));
    QApplication::setApplicationVersion(programVersion());
    // Departure: the application id as desktop file name, so the window matches its entry.
    QGuiApplication::setDesktopFileName(desktopFileName);
    installFontSubstitutions();
    installQtTranslations(application);
}

void giveProgramIcon() {
    QApplication::setWindowIcon(QIcon(iconResource(QStringLiteral("talvinor"))));
}

namespace {

// Program output is UTF-8 in pipes and files, characters on a console.
void print(ConsoleStream stream, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    writeText(stream, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// A command line that cannot be used: the reason and where to read more, status 2.
int refuse(const QString& reason) {
    print(ConsoleStream::errors,
          QStringLiteral("talvinor: %1\nСправка: talvinor --help\n").arg(reason));
    return 2;
}

// The data files as absolute paths, taken before the working folder changes, since the user
// named them from the folder the program was started in.
QStringList absoluteDataFiles(const QStringList& files) {
    QStringList absolute;
    for (const QString& file : files)
        absolute << QFileInfo(file).absoluteFilePath();
    return absolute;
}

} // namespace

int runWithoutWindow(const CommandLine& line) {
    if (line.help) {
        print(ConsoleStream::output, helpText());
        return 0;
    }
    if (line.version) {
        print(ConsoleStream::output, versionText());
        return 0;
    }
    if (!line.error.isEmpty())
        return refuse(line.error);

    const QStringList dataFiles = absoluteDataFiles(line.dataFiles);
    // Reports go where the command line says; the fallback of a double click is the window's.
    FolderFacts facts = currentFolderFacts();
    facts.startsInProgramFolder = false;
    const QString folderProblem =
        enterWorkingFolder(planWorkingFolder(line.folder, line.userFolder, facts));
    if (!folderProblem.isEmpty())
        return refuse(folderProblem);
    automation::initializeAutomation();

    // What killed runs left goes first, as at a window's start.
    const auto temporaryFolder = store::systemTemporaryFolder();
    session::removeLeftovers(store::workingFilePath(), temporaryFolder);
    // The run's own working file, in a folder that the run holds until it ends; the folder's
    // talvinor.ini stays as it is.
    std::optional<store::PrivateFolder> scratch;
    try {
        scratch.emplace(temporaryFolder);
    } catch (const std::exception&) {
        return refuse(QStringLiteral("Не удаётся создать временную папку."));
    }
    session::NoOpener opener;
    // The run's working file is thrown away with its folder: written without waiting for the
    // disk. The reports and snapshots are synced as ever, each once with its folder.
    const store::ScratchFolderWriter files(scratch->path());
    const auto automation = automation::makeDefaultAutomationFactory(opener, files);
    const session::BatchSeams seams{
        *automation, files, [] { return QDate::currentDate().year(); },
        scratch->path() / store::workingFilePath(),
        [](std::exception_ptr error) { return errorMessage(error).toStdString(); }};
    return reportDataFiles(line, dataFiles, seams);
}

QString workingFileName() {
    return QString::fromUtf8(store::workingFileName.data(),
                             qsizetype(store::workingFileName.size()));
}

int reportDataFiles(const CommandLine& line, const QStringList& dataFiles,
                    const session::BatchSeams& seams) {
    // One run: a later file that gives an earlier one's report name fails instead of replacing it.
    session::BatchRun run({line.xlsx, line.docx}, seams);
    int status = 0;
    for (qsizetype i = 0; i < dataFiles.size(); ++i) {
        const auto outcome = run.report(store::pathFromUtf8(dataFiles[i].toStdString()),
                                        line.dataFiles[i].toStdString());
        print(ConsoleStream::errors, QString::fromStdString(session::progressLine(
                                         line.dataFiles[i].toStdString(), outcome)) +
                                         QLatin1Char('\n'));
        if (!outcome.done)
            status = 1;
    }
    return status;
}

QString windowStartProblem(const CommandLine& line) {
    if (!line.error.isEmpty())
        return line.error;
    if (!line.folder.isEmpty())
        return namedFolderProblem(line.folder);
    return {};
}

QString windowStartRefusalText(const QString& reason) {
    return QStringLiteral("Тальвинор не запущен: %1\n\nПараметры запуска: talvinor --help")
        .arg(reason);
}

// Departure: a start from a shortcut has no console, so its mistake is shown in a box too.
int refuseWindowStart(const QString& reason, Messages& messages) {
    refuse(reason);
    giveProgramIcon();
    messages.information(windowStartRefusalText(reason));
    return 2;
}

int runWindow(const CommandLine& line) {
    // The real seams; each outlives the window that uses it.
    QtMessages messages;
    if (const QString problem = windowStartProblem(line); !problem.isEmpty())
        return refuseWindowStart(problem, messages);
    // Named from the folder the program was started in, so taken before the working folder.
    const QStringList dataFiles = absoluteDataFiles(line.dataFiles);
    const FolderFacts facts = currentFolderFacts();
    const FolderPlan plan = planWorkingFolder(line.folder, line.userFolder, facts);
    bool created = false;
    const QString folderProblem = enterWorkingFolder(plan, &created);
    if (!folderProblem.isEmpty())
        return refuseWindowStart(folderProblem, messages);
    // The main thread enters the apartment that Word's automation needs, once, before any
    // window can start a report.
    automation::initializeAutomation();

    QtFileDialogs fileDialogs;
    DesktopOpener opener;
    const store::FileWriter& files = store::systemFileWriter();
    const auto automation = automation::makeDefaultAutomationFactory(opener, files);
    // The recent data files live in the user's own settings, never in the working file.
    RecentFiles recentFiles(RecentFiles::userSettingsFile(), files);
    TForm1 Form1({messages, fileDialogs, opener, *automation, files,
                  [] { return QDate::currentDate().year(); }, ErrorGuard::terminateProcess,
                  &recentFiles, store::systemTemporaryFolder()});
    messages.setParent(&Form1);
    fileDialogs.setParent(&Form1);
    Form1.show();
    // Said once: when the per-user folder is made in place of the program's own.
    if (plan.source == FolderSource::UserInsteadOfProgram && created)
        messages.information(userFolderNotice(facts.programFolder, plan.folder));
    // Departure: a data file on the command line (a double click, «Открыть с помощью»).
    for (const QString& file : dataFiles)
        Form1.openNamed(file);
    const int status = QApplication::exec();
    return status;
}

int run(int argc, char** argv) {
    // Help, version and reports need no display: no GUI platform is loaded for them.
    if (runsWithoutWindow(argc, argv)) {
        QCoreApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("talvinor"));
        QCoreApplication::setApplicationVersion(programVersion());
        // Before the arguments are read, so that the parser's own errors are in Russian too.
        installQtTranslations(application);
        return runWithoutWindow(parseCommandLine(QCoreApplication::arguments()));
    }
    // Without a display Qt would end the program when it fails to load its platform: a
    // mistake on the command line is told first, with no GUI platform loaded.
    if (!mayShowWindow(argc, argv, QProcessEnvironment::systemEnvironment())) {
        QCoreApplication probe(argc, argv);
        installQtTranslations(probe);
        if (const QString problem =
                windowStartProblem(parseCommandLine(QCoreApplication::arguments()));
            !problem.isEmpty())
            return refuse(problem);
    }
#ifdef Q_OS_WIN
    // Qt would otherwise ask Windows for per-monitor awareness, which the manifest refuses.
    std::vector<char*> arguments =
        withPlatformChoice(argc, argv, QProcessEnvironment::systemEnvironment());
    int count = int(arguments.size()) - 1;
    QApplication application(count, arguments.data());
#else
    QApplication application(argc, argv);
#endif
    setUpApplication(application);
    return runWindow(parseCommandLine(QCoreApplication::arguments()));
}

} // namespace talvinor::app
