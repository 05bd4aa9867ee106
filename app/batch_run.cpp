// The program without a window: help, version and the reports of data files. Only Qt's core
// library is used here, so that such a run loads none of the GUI libraries.
#include "app/application.h"
#include "app/build_info.h"
#include "app/command_line.h"
#include "app/console.h"
#include "app/error_guard.h"
#include "app/working_folder.h"
#include "automation/automation_default.h"
#include "session/batch.h"
#include "session/session.h"
#include "store/temporary_files.h"
#include "store/utf8_path.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <optional>
#include <string_view>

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

// Program output is UTF-8 in pipes and files, characters on a console.
void print(ConsoleStream stream, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    writeText(stream, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

} // namespace

int refuse(const QString& reason) {
    print(ConsoleStream::errors,
          QStringLiteral("talvinor: %1\nСправка: talvinor --help\n").arg(reason));
    return 2;
}

QStringList absoluteDataFiles(const QStringList& files) {
    QStringList absolute;
    for (const QString& file : files)
        absolute << QFileInfo(file).absoluteFilePath();
    return absolute;
}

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

int runWithoutWindow(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvinor"));
    QCoreApplication::setApplicationVersion(programVersion());
    // Before the arguments are read, so that the parser's own errors are in Russian too.
    installQtTranslations(application);
    return runWithoutWindow(parseCommandLine(QCoreApplication::arguments()));
}

} // namespace talvinor::app
