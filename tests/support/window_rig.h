#pragma once

// What the window's test programs stand on: recording doubles for the boxes and the file
// dialogs, a current folder of each case's own, typing as a user types, and the window built on
// them (WindowRig).
#include "app/error_guard.h"
#include "app/file_dialogs.h"
#include "app/list_field.h"
#include "app/list_marks.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "app/progress_bar.h"
#include "app/recent_files.h"
#include "support/counting_automation.h"
#include "support/failing_file_writer.h"
#include "support/recording_opener.h"
#include "support/temp_dir.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvinor::app::test {

using talvinor::test::CountingAutomation;
using talvinor::test::RecordingOpener;

// Records every box instead of showing it and answers the error report as told.
class RecordingMessages final : public Messages {
public:
    void information(const QString& text) override {
        informations << text;
        if (onInformation)
            onInformation(text);
    }
    ErrorReportChoice errorReport(const QString& text) override {
        errorReports << text;
        return errorChoice;
    }
    bool question(const QString& text) override {
        questions << text;
        return questionAnswer;
    }

    QStringList informations;
    QStringList errorReports;
    QStringList questions;
    ErrorReportChoice errorChoice = ErrorReportChoice::Ok;
    bool questionAnswer = true; // «Да»
    // Runs while the information box would be open; may throw to act as a failing box.
    std::function<void(const QString&)> onInformation;
};

// Hands out prepared answers and records what was asked.
class RecordingFileDialogs final : public FileDialogs {
public:
    std::optional<QString> openFile(const FileDialogRequest& request) override {
        openRequests.push_back(request);
        return openAnswer;
    }
    std::optional<QString> saveFile(const FileDialogRequest& request) override {
        saveRequests.push_back(request);
        return saveAnswer;
    }

    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;
    std::optional<QString> openAnswer;
    std::optional<QString> saveAnswer;
};

// A template for the tests' temporary folders. QTemporaryDir's own is "<program>-XXXXXX",
// which for "talvinor" is the name of a batch run's private folder: a window or a batch run
// started by another test program would take such a folder for a leftover and remove it.
QString testFolderTemplate();

// A fresh folder that is the process's current folder while the object lives. The window
// reads and writes "talvinor.ini", the reports and the data files in the current folder, and
// the test programs run side by side, so every test case gets one of its own.
class TemporaryCurrentFolder {
public:
    TemporaryCurrentFolder();
    ~TemporaryCurrentFolder();
    TemporaryCurrentFolder(const TemporaryCurrentFolder&) = delete;
    TemporaryCurrentFolder& operator=(const TemporaryCurrentFolder&) = delete;

    // The folder as the process sees it, so paths compare with what the program builds.
    std::filesystem::path path() const { return std::filesystem::current_path(); }

private:
    QString m_previous;
    QTemporaryDir m_folder{
        testFolderTemplate()}; // removed after the current folder has been put back
};

// A year no machine clock gives today, so the date placeholders show where it came from.
inline constexpr int testYear = 2031;

// A path below the current folder made absolute and clean, as the program shows it.
QString full(const QString& relative);

// Drags these files (below the current folder) onto the target and drops them there, as a
// file manager does; whether the target took both the drag and the drop.
bool dropFiles(QWidget* target, const QStringList& files);

// How the event loop ended: its status, and whether the safety timer had to end it after ten
// seconds (with status 1) because nothing else did.
struct EventLoopEnd {
    int status = 0;
    bool safetyFired = false;
};

// Runs the application's event loop with `first` as its first event, until the loop ends.
EventLoopEnd runEventLoopAfter(const std::function<void()>& first);

// Types the text key by key, as a user would; letters outside Latin-1 (Cyrillic) go in as
// key events that carry their text, since QTest::keyClicks only knows Latin-1.
void typeText(QWidget* widget, const QString& text);

// Types a value into the control of that name, replacing what an edit held.
void typeInto(QWidget* window, const char* name, const QString& value);

// Types the worked example of the closing record (the shared one of the test support) into
// the window's controls.
void typeWorkedExample(QWidget* window);

// The lines the preview memo `Table` shows; empty when it is clear.
std::vector<std::string> shownPreview(const QWidget& window);

// The progress bar `express`.
ProgressBar& expressOf(const QWidget& window);

// The value of a key of the working file's main section as the file holds it.
std::string keyValue(const std::string& file, const std::string& key);

// The window's place as the working file keeps it.
QRect savedPlace(const std::string& file);

// The frame's corner and the window's own size, the way the working file keeps them.
QRect placeOf(const QWidget& window);

// What a window test case stands on: a current folder of its own, the recording doubles, and
// the window built on them. A test class derives from it, calls beginCase() in its init() and
// endCase() in its cleanup(), and makes its window with newWindow().
class WindowRig : public QObject {
protected:
    // Where the window and the document server write: the system's files, or m_files, which
    // a case can make fail.
    enum class Files { System, Failing };

    explicit WindowRig(Files files = Files::System) : m_writesTo(files) {}

    // A fresh folder as the current one, and fresh doubles: no box, no dialog, no opening and
    // no server asked for yet, no write refused, no end of the program.
    void beginCase();
    // The window goes, then the folder.
    void endCase();

    // The writer the window and the document server use.
    const store::FileWriter& files() const;
    // The end of the program as the error report's Abort asks for it: counted in m_terminated,
    // or failing the case, for a case that must never get there.
    ErrorGuard::Terminate countedEnd();
    static ErrorGuard::Terminate endFails();

    // A new window on the doubles and the test year, as at start-up: it restores from the
    // working file of the current folder. It is not shown yet.
    TForm1& newWindow(ErrorGuard::Terminate terminate, RecentFiles* recent = nullptr,
                      const std::filesystem::path& privateFolders = {});
    // Shows the window and waits until it is exposed, or until it is active.
    void showWindow();
    void showActive();

    // The window's control of that name; a missing control ends the program.
    template <typename T> T* child(const char* name) const {
        T* widget = m_window->findChild<T*>(QLatin1String(name));
        if (!widget)
            missingControl(name);
        return widget;
    }
    // Clicks the button of that name with the mouse.
    void click(const char* name);
    // The marks of the window's lists.
    ListMarks& marks() const;
    // The tooltip a list shows over the character at `position`; empty when it shows none.
    QString toolTipOver(ListField* list, int position) const;

    std::unique_ptr<TemporaryCurrentFolder> m_folder;
    RecordingMessages m_messages;
    RecordingFileDialogs m_dialogs;
    RecordingOpener m_opener;
    talvinor::test::FailingFileWriter m_files;
    std::unique_ptr<CountingAutomation> m_automation;
    int m_terminated = 0; // how often the program would have ended
    std::unique_ptr<TForm1> m_window;

private:
    [[noreturn]] static void missingControl(const char* name);

    Files m_writesTo;
};

} // namespace talvinor::app::test

// The names every window test program reads unqualified.
using namespace talvinor;
using namespace talvinor::app;
using talvinor::app::test::CountingAutomation;
using talvinor::app::test::RecordingFileDialogs;
using talvinor::app::test::RecordingMessages;
using talvinor::app::test::RecordingOpener;
using talvinor::app::test::runEventLoopAfter;
using talvinor::app::test::TemporaryCurrentFolder;
using talvinor::app::test::testFolderTemplate;
using talvinor::app::test::testYear;
using talvinor::app::test::typeInto;
using talvinor::app::test::typeText;
using talvinor::test::readFile;
using talvinor::test::writeFile;
namespace fs = std::filesystem;
