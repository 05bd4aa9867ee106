#include "app/working_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace talvinor::app {

QString userFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("Тальвинор"));
}

bool folderAcceptsFiles(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".talvinor-probe-XXXXXX")));
    return probe.open();
}

FolderFacts currentFolderFacts() {
    FolderFacts facts;
    facts.currentFolder = QDir::currentPath();
    facts.programFolder = QCoreApplication::applicationDirPath();
#ifdef _WIN32
    facts.startsInProgramFolder = true;
    // Only asked where it can matter: a probe file is a write.
    if (QDir(facts.currentFolder) == QDir(facts.programFolder))
        facts.currentWritable = folderAcceptsFiles(facts.currentFolder);
#endif
    facts.userFolder = userFolder();
    return facts;
}

// Departure: the program works elsewhere than the current folder when told or when it may not
// write.
FolderPlan planWorkingFolder(const QString& namedFolder, bool userFolderAsked,
                             const FolderFacts& facts) {
    if (!namedFolder.isEmpty())
        return {FolderSource::Named, namedFolder};
    if (userFolderAsked)
        return {FolderSource::User, facts.userFolder};
    if (facts.startsInProgramFolder && !facts.currentWritable &&
        QDir(facts.currentFolder) == QDir(facts.programFolder))
        return {FolderSource::UserInsteadOfProgram, facts.userFolder};
    return {};
}

QString namedFolderProblem(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return {};
    return QStringLiteral("Папка «%1» не существует.").arg(QDir::toNativeSeparators(folder));
}

QString enterWorkingFolder(const FolderPlan& plan, bool* created) {
    if (created)
        *created = false;
    if (plan.source == FolderSource::Current)
        return {};
    const QString shown = QDir::toNativeSeparators(plan.folder);
    if (plan.source == FolderSource::Named) {
        if (const QString missing = namedFolderProblem(plan.folder); !missing.isEmpty())
            return missing;
    } else {
        const bool existed = QFileInfo(plan.folder).isDir();
        const QDir folder(plan.folder);
        // An existing data folder counts in either spelling.
        const bool hasData =
            folder.exists(QStringLiteral("DATA")) || folder.exists(QStringLiteral("data"));
        if (!QDir().mkpath(plan.folder) || (!hasData && !folder.mkpath(QStringLiteral("DATA"))))
            return QStringLiteral("Не удаётся создать папку «%1».").arg(shown);
        if (created)
            *created = !existed;
    }
    if (!QDir::setCurrent(plan.folder)) {
#ifdef _WIN32
        // A program that is not long-path aware cannot work in a folder of a longer path.
        constexpr qsizetype longestFolder = 258;
        const QString full = QDir::toNativeSeparators(QDir(plan.folder).absolutePath());
        if (full.size() > longestFolder)
            return QStringLiteral("Не удаётся перейти в папку «%1»: её путь длиной %2 символов "
                                  "длиннее %3, допустимых в Windows.")
                .arg(shown)
                .arg(full.size())
                .arg(longestFolder);
#endif
        return QStringLiteral("Не удаётся перейти в папку «%1».").arg(shown);
    }
    return {};
}

QString userFolderNotice(const QString& programFolder, const QString& userFolder) {
    return QStringLiteral("В папку программы «%1» нельзя записывать файлы. Рабочий файл, "
                          "отчеты и файлы данных хранятся в папке «%2».")
        .arg(QDir::toNativeSeparators(programFolder), QDir::toNativeSeparators(userFolder));
}

} // namespace talvinor::app
