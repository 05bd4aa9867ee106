#include "app/application.h"

#include "app/build_info.h"
#include "app/main_window.h"
#include "automation/automation_default.h"

#include <QApplication>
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
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/talvinor.svg")));
}

int run(int argc, char** argv) {
    QApplication application(argc, argv);
    setUpApplication(application);
    // The main thread enters the apartment that Word's automation needs, once, before any
    // window can start a report.
    automation::initializeAutomation();
    TForm1 Form1;
    Form1.show();
    const int status = QApplication::exec();
    return status;
}

} // namespace talvinor::app
