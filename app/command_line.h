#pragma once

#include <QString>
#include <QStringList>

namespace talvinor::app {

// What the program was asked to do on its command line.
struct CommandLine {
    bool help = false;
    bool version = false;
    // The working folder: named, the per-user one, or (neither) the current folder.
    QString folder;
    bool userFolder = false;
    // Reports of data files without a window.
    bool report = false;
    QStringList dataFiles;
    bool xlsx = false;
    bool docx = false;
    // Why the arguments cannot be used; empty when they can.
    QString error;
};

// Reads the arguments (the program's name first), as the application object leaves them.
CommandLine parseCommandLine(const QStringList& arguments);

// The text of --help, in Russian.
QString helpText();
// The text of --version.
QString versionText();

// Whether the arguments ask for work without a window (help, version, reports), read from the
// raw arguments before any application object exists: only then may a window be made at all.
bool runsWithoutWindow(int argc, const char* const* argv);

} // namespace talvinor::app
