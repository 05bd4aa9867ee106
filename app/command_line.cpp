#include "app/command_line.h"

#include "app/application.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <cstring>
#include <utility>

namespace talvinor::app {
namespace {

struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Показать эту справку и выйти.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Показать версию программы и выйти.")};
    QCommandLineOption folder{
        QStringLiteral("folder"),
        QStringLiteral("Рабочая папка: в ней лежат talvinor.ini, отчеты и папка DATA. "
                       "Папка должна существовать."),
        QStringLiteral("ПАПКА")};
    QCommandLineOption userFolder{
        QStringLiteral("user-folder"),
        QStringLiteral("Рабочая папка пользователя: «Тальвинор» в папке документов; "
                       "создаётся вместе с папкой DATA при первом запуске.")};
    QCommandLineOption report{
        QStringLiteral("report"),
        QStringLiteral("Без окна: сформировать отчеты по каждому файлу данных в рабочей "
                       "папке, копию файла данных положить в ее папку DATA. talvinor.ini не "
                       "читается и не пишется.")};
    QCommandLineOption xlsx{QStringLiteral("xlsx"),
                            QStringLiteral("С --report: сформировать отчет MS EXCEL (.xlsx).")};
    QCommandLineOption docx{QStringLiteral("docx"),
                            QStringLiteral("С --report: сформировать отчет MS WORD (.docx). "
                                           "Без --xlsx и --docx отчеты выбирают флажки "
                                           "каждого файла данных.")};

    void addTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(
            QStringLiteral("Тальвинор: заверительная надпись архивной описи."));
        parser.addOptions({help, version, folder, userFolder, report, xlsx, docx});
        parser.addPositionalArgument(QStringLiteral("ФАЙЛ.data"),
                                     QStringLiteral("Файл данных, который окно открывает, как "
                                                    "«Открыть ...»; с --report: файлы данных "
                                                    "для отчетов. Путь считается от папки, в "
                                                    "которой запущена программа."),
                                     QStringLiteral("[ФАЙЛ.data ...]"));
    }
};

} // namespace

// Departure: the program reads a command line.
CommandLine parseCommandLine(const QStringList& given) {
    const Options options;
    QCommandLineParser parser;
    options.addTo(parser);
    // Windows' own way to ask for help.
    QStringList arguments = given;
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        if (arguments[i] == QLatin1String("/?"))
            arguments[i] = QStringLiteral("--help");
    }
    CommandLine line;
    if (!parser.parse(arguments)) {
        line.error = parser.errorText();
        return line;
    }
    line.help = parser.isSet(options.help);
    line.version = parser.isSet(options.version);
    line.folder = parser.value(options.folder);
    line.userFolder = parser.isSet(options.userFolder);
    line.report = parser.isSet(options.report);
    line.xlsx = parser.isSet(options.xlsx);
    line.docx = parser.isSet(options.docx);
    line.dataFiles = parser.positionalArguments();

    if (line.help || line.version)
        return line;
    if (parser.isSet(options.folder) && line.folder.isEmpty())
        line.error = QStringLiteral("После --folder нужна папка.");
    else if (parser.isSet(options.folder) && line.userFolder)
        line.error = QStringLiteral("--folder и --user-folder нельзя указать вместе.");
    else if (!line.report && (line.xlsx || line.docx))
        line.error = QStringLiteral("--xlsx и --docx действуют только вместе с --report.");
    else if (!line.report && line.dataFiles.size() > 1)
        line.error = QStringLiteral("Лишний аргумент: %1. Окно открывает один файл данных; "
                                    "отчеты по нескольким файлам делает --report.")
                         .arg(line.dataFiles[1]);
    else if (line.report && line.dataFiles.isEmpty())
        line.error = QStringLiteral("После --report нужен хотя бы один файл данных.");
    return line;
}

QString helpText(HelpPaths paths) {
    const Options options;
    QCommandLineParser parser;
    options.addTo(parser);
    // The parser's first line names the running executable; ours names the program as it is
    // installed, and its headings may come untranslated.
    QString text = parser.helpText();
    text = text.mid(text.indexOf(QLatin1Char('\n')) + 1);
    for (const auto& [heading, russian] :
         {std::pair{QStringLiteral("\nOptions:\n"), QStringLiteral("\nПараметры:\n")},
          std::pair{QStringLiteral("\nArguments:\n"), QStringLiteral("\nАргументы:\n")}})
        text.replace(heading, russian);
    const QString examples =
        paths == HelpPaths::windows
            ? QStringLiteral(
                  "  talvinor --user-folder\n"
                  "  talvinor --folder D:\\Архив "
                  "\"%USERPROFILE%\\Downloads\\_12_3_заверитель.data\"\n"
                  "  talvinor --report DATA\\_12_3_заверитель.data --xlsx --folder D:\\Архив\n")
            : QStringLiteral(
                  "  talvinor --user-folder\n"
                  "  talvinor --folder ~/Архив ~/Загрузки/_12_3_заверитель.data\n"
                  "  talvinor --report DATA/_12_3_заверитель.data --xlsx --folder ~/Архив\n");
    return QStringLiteral("Использование: talvinor [параметры] [ФАЙЛ.data ...]\n") + text +
           QStringLiteral("\nПримеры:\n") + examples;
}

QString versionText() {
    return QStringLiteral("Тальвинор %1\n").arg(programVersion());
}

bool mayShowWindow(int argc, const char* const* argv, const QProcessEnvironment& environment) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    Q_UNUSED(environment);
    return true;
#else
    QString platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platforms = QString::fromLocal8Bit(argv[i + 1]);
    }
    const bool x11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (platforms.isEmpty())
        return x11 || wayland;
    // Qt tries the platforms in turn; one that needs no display (offscreen, vnc, eglfs ...)
    // is Qt's to judge.
    for (const QString& entry : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        if (name == QLatin1String("xcb")) {
            if (x11)
                return true;
        } else if (!name.startsWith(QLatin1String("wayland")) || wayland) {
            return true;
        }
    }
    return false;
#endif
}

std::vector<char*> withPlatformChoice(int argc, char** argv,
                                      const QProcessEnvironment& environment) {
    std::vector<char*> arguments(argv, argv + argc);
    bool named = environment.contains(QStringLiteral("QT_QPA_PLATFORM"));
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            named = true;
    }
    if (!named && argc > 0) {
        static char option[] = "-platform";
        static char unaware[] = "windows:dpiawareness=0";
        arguments.insert(arguments.begin() + 1, {option, unaware});
    }
    arguments.push_back(nullptr);
    return arguments;
}

bool runsWithoutWindow(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--") == 0)
            return false;
        for (const char* option : {"--report", "--help", "-h", "/?", "--version", "-v"})
            if (std::strcmp(argument, option) == 0)
                return true;
    }
    return false;
}

} // namespace talvinor::app
