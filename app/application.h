#pragma once

#include <QString>
#include <QStringList>

class QApplication;
class QCoreApplication;

namespace talvinor::session {
struct BatchSeams;
}

namespace talvinor::app {

// The application title: the caption of the general error report. Kept as our own constant:
// set as Qt's application display name it would be appended to every window title.
inline const QString applicationTitle = QStringLiteral("Тальвинор");
// The caption of every information box.
inline const QString informationCaption = QStringLiteral("Информация");
// The caption of the questions asked before inputs are discarded.
inline const QString questionCaption = QStringLiteral("Подтверждение");

// The program's version as the build states it, and the build's pointer width in bits.
QString programVersion();
QString buildDate();
int buildBits();

// Maps the designed Windows font faces onto installed look-alikes where they are missing
// ("Courier New" to Liberation Mono, its metric twin; "Segoe UI" to Liberation Sans, close
// enough in width for the designed control sizes to hold).
void installFontSubstitutions();

// The application id: it names the desktop entry, the AppStream metainfo and the icon.
inline const QString desktopFileName = QStringLiteral("org.talvinor.Talvinor");

struct CommandLine;
class Messages;

// Loads Qt's own Russian texts (standard buttons, file dialogs) into the application.
// Returns false when the translation file is not installed.
bool installQtTranslations(QCoreApplication& application);

// Everything the application needs before the first window is made.
void setUpApplication(QApplication& application);
// The program's picture in the title bars and the taskbar, for every window. The main window
// gives it once its first frame is shown: the window system takes it rendered at several
// sizes, which would delay that frame.
void giveProgramIcon();

// Start-up: reads the command line, then either works without a window (help, version,
// reports) or enters the working folder and runs the main window and its message loop.
int run(int argc, char** argv);

// Help, version, or the reports of data files, without a window (runsWithoutWindow says when):
// a core application with its translations, no GUI library; returns the exit status.
int runWithoutWindow(int argc, char** argv);
// The same once the core application and its translations exist.
int runWithoutWindow(const CommandLine& line);
// A command line that cannot be used: the reason and where to read more on the standard
// error; returns status 2.
int refuse(const QString& reason);
// The data files as absolute paths, taken before the working folder changes, since the user
// named them from the folder the program was started in.
QStringList absoluteDataFiles(const QStringList& files);
// The reports of the data files (absolute paths; line names them as typed), one line each on
// the standard error; 0 when every file was done, else 1.
int reportDataFiles(const CommandLine& line, const QStringList& dataFiles,
                    const session::BatchSeams& seams);
// The main window in its working folder, until it closes; the application is set up. A data
// file on the command line is opened once the window shows, as "Открыть ..." opens it.
int runWindow(const CommandLine& line);

// Why the window cannot start with this command line: the parser's reason, or a folder named
// with --folder that is not there; empty when it can. Nothing is made or entered.
QString windowStartProblem(const CommandLine& line);
// The box that tells why the window did not start.
QString windowStartRefusalText(const QString& reason);
// A window start that cannot go on: the reason on the standard error and in a box, status 2.
int refuseWindowStart(const QString& reason, Messages& messages);

// The working file's name, "talvinor.ini".
QString workingFileName();

} // namespace talvinor::app
