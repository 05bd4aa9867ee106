#include "app/application.h"

#include "app/build_info.h"
#include "app/desktop_opener.h"
#include "app/file_dialogs.h"
#include "app/icon_resource.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/recent_files.h"
#include "automation/automation_default.h"

#include <QApplication>
#include <QDate>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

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
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("DejaVu Sans")});
}

bool installQtTranslations(QApplication& application) {
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QApplication::installTranslator(translator);
}

void setUpApplication(QApplication& application) {
    QApplication::setApplicationName(QStringLiteral("talvinor"));
    QApplication::setApplicationVersion(programVersion());
    installFontSubstitutions();
    installQtTranslations(application);
    QApplication::setWindowIcon(QIcon(iconResource(QStringLiteral("talvinor"))));
}

int run(int argc, char** argv) {
    QApplication application(argc, argv);
    setUpApplication(application);
    // The main thread enters the apartment that Word's automation needs, once, before any
    // window can start a report.
    automation::initializeAutomation();

    // The real seams; each outlives the window that uses it.
    QtMessages messages;
    QtFileDialogs fileDialogs;
    DesktopOpener opener;
    const store::FileWriter& files = store::systemFileWriter();
    const auto automation = automation::makeDefaultAutomationFactory(opener, files);
    // The recent data files live in the user's own settings, never in the working file.
    RecentFiles recentFiles(RecentFiles::userSettingsFile());
    TForm1 Form1({messages, fileDialogs, opener, *automation, files,
                  [] { return QDate::currentDate().year(); }, ErrorGuard::terminateProcess,
                  &recentFiles});
    messages.setParent(&Form1);
    fileDialogs.setParent(&Form1);
    Form1.show();
    const int status = QApplication::exec();
    return status;
}

} // namespace talvinor::app
