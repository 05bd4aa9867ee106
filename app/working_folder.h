#pragma once

#include <QString>

namespace talvinor::app {

// Where the program keeps its working file, its reports and its data folder.
enum class FolderSource {
    Current,              // the current folder, as the program always did
    Named,                // --folder DIR
    User,                 // --user-folder
    UserInsteadOfProgram, // a started-from-its-own-folder program that may not write there
};

struct FolderPlan {
    FolderSource source = FolderSource::Current;
    QString folder; // empty for the current folder
};

// What the plan depends on, gathered by the caller so that each case can be tried anywhere.
struct FolderFacts {
    QString currentFolder;
    QString programFolder;
    // Whether a file can be made in the current folder.
    bool currentWritable = true;
    // Whether a double click starts the program in its own folder (Windows).
    bool startsInProgramFolder = false;
    QString userFolder;
};

// The per-user folder: «Тальвинор» in the user's documents folder (the home folder when there
// is no documents folder).
QString userFolder();

// Whether a file can be made in the folder: tried, since permission bits do not tell on every
// file system (access lists, read-only media).
bool folderAcceptsFiles(const QString& folder);

// The facts of this process.
FolderFacts currentFolderFacts();

// The folder to work in: a named one, the per-user one when asked, the per-user one when the
// program was started in its own folder and may not write there, else the current folder.
FolderPlan planWorkingFolder(const QString& namedFolder, bool userFolderAsked,
                             const FolderFacts& facts);

// Why a folder named with --folder cannot be the working folder (it is not there), or an
// empty text; nothing is made or entered.
QString namedFolderProblem(const QString& folder);

// Makes the planned folder the current folder. The per-user folder is created with its DATA
// folder on first use; a named folder must exist. Returns an empty text, or why not. created
// tells whether the per-user folder was made now.
QString enterWorkingFolder(const FolderPlan& plan, bool* created = nullptr);

// The one-time note when the per-user folder stands in for the program's own.
QString userFolderNotice(const QString& programFolder, const QString& userFolder);

} // namespace talvinor::app
