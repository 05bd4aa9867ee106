#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QProcessEnvironment;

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
    // The data files to report; without --report, at most one, which the window opens.
    QStringList dataFiles;
    bool xlsx = false;
    bool docx = false;
    // Why the arguments cannot be used; empty when they can.
    QString error;
};

// Reads the arguments (the program's name first), as the application object leaves them.
CommandLine parseCommandLine(const QStringList& given);

// The paths in the help's examples: the platform's own by default.
enum class HelpPaths { posix, windows };
#ifdef _WIN32
inline constexpr HelpPaths nativeHelpPaths = HelpPaths::windows;
#else
inline constexpr HelpPaths nativeHelpPaths = HelpPaths::posix;
#endif

// The text of --help (and /?), in Russian.
QString helpText(HelpPaths paths = nativeHelpPaths);
// The text of --version.
QString versionText();

// Whether the arguments ask for work without a window (help, version, reports), read from the
// raw arguments before any application object exists: only then may a window be made at all.
bool runsWithoutWindow(int argc, const char* const* argv);

// Whether a window may be shown at all, from the raw arguments and the environment: false
// where every platform Qt would load needs a display and none is named (X11 without DISPLAY,
// Wayland without WAYLAND_DISPLAY), so that a mistake on the command line is told before Qt
// fails to load its platform and ends the program.
bool mayShowWindow(int argc, const char* const* argv, const QProcessEnvironment& environment);

// The arguments with Qt's Windows platform asked to leave the process DPI-unaware, as the
// manifest declares it (Windows then scales the window as a whole), unless the arguments or
// QT_QPA_PLATFORM name a platform already. The pointers point into the given arguments or to
// static text; the result ends with a null pointer, as argv does.
std::vector<char*> withPlatformChoice(int argc, char** argv,
                                      const QProcessEnvironment& environment);

} // namespace talvinor::app
