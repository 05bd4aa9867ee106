#include "app/application.h"

#include "app/command_line.h"
#include "app/desktop_opener.h"
#include "app/error_guard.h"
#include "app/file_dialogs.h"
#include "app/icon_resource.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/recent_files.h"
#include "app/working_folder.h"
#include "automation/automation_default.h"
#include "session/session.h"
#include "store/temporary_files.h"
#include "store/utf8_path.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QProcessEnvironment>
#include <QProxyStyle>
#include <QStyleFactory>
#include <vector>

namespace talvinor::app {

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
    if (runsWithoutWindow(argc, argv))
        return runWithoutWindow(argc, argv);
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
