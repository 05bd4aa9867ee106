#pragma once

#include "app/error_guard.h"
#include "app/file_dialogs.h"
#include "app/main_form.h"
#include "app/messages.h"
#include "automation/automation.h"
#include "automation/document_opener.h"
#include "session/session.h"
#include "session/session_view.h"
#include "store/file_writer.h"
#include "store/window_place.h"

#include <QMainWindow>
#include <functional>
#include <memory>

namespace talvinor::app {

class GuideWindow;
class ListField;
class RecentFiles;
class RecentFilesMenu;
class Tabout;

// The services the window and its session use; start-up hands in the real ones, tests their
// doubles. The window owns none of them, and each must outlive it.
struct WindowSeams {
    Messages& messages;
    FileDialogs& fileDialogs;
    automation::DocumentOpener& opener;
    // Creates "Word.Application" for the Word report and the certificate.
    automation::AutomationFactory& automation;
    // Writes the working file, the data files and the documents.
    const store::FileWriter& files;
    // The current year for the reports' date placeholders.
    std::function<int()> currentYear;
    // Ends the program when the user chooses Abort in the general error report; empty means
    // the program's own way to end at once.
    ErrorGuard::Terminate terminate;
    // The recent data files of the File menu; none means a list of the window's own that
    // lives in memory only.
    RecentFiles* recentFiles = nullptr;
    // Where reports without a window keep their private folders, cleaned at the start of what
    // killed reports left (the system's temporary folder); empty: none are looked for.
    std::filesystem::path privateFolders = {};
};

// The main window `Form1`. Each handler forwards to the session inside the error guard; the
// window shows the session what the controls hold and what the session asks it to show.
class TForm1 : public QMainWindow, private session::SessionView {
    Q_OBJECT

public:
    explicit TForm1(const WindowSeams& seams, QWidget* parent = nullptr);
    ~TForm1() override;

    MainForm& form() { return m_form; }
    const MainForm& form() const { return m_form; }
    session::Session& session() { return m_session; }
    // The about box, made on first use.
    Tabout& about();

public slots:
    void creatorClick();    // the button «Подготовка»
    void reporttoClick();   // the button «Сформировать отчет»
    void importClick();     // the hidden button «Импорт»: the template certificate
    void MenuItem3Click();  // «Файл» / «Создать ...»
    void MenuItem6Click();  // «Файл» / «Открыть ...»
    void MenuItem11Click(); // «Файл» / «Сохранить»
    void MenuItem7Click();  // «Файл» / «Сохранить как ...»
    void MenuItem9Click();  // «Файл» / «Выход»
    void MenuItem4Click();  // «Справка» / «О программе»
    // «Руководство»: the guide in a window of its own, made on first use.
    void guideClick();
    // Typing or pasting beyond a list's or an edit's bound: one information box says why.
    void listInputRejected();
    void editInputRejected();
    // A field that the preparation reads has changed: the preview may be out of date.
    void preparationInputChanged();

public:
    // The key handler of the six lists: swallows Enter, with any modifier, keypad Enter too.
    void outlistKeyDown(ListField& sender, int& key, Qt::KeyboardModifiers shift);

    // A data file from the recent list of the File menu: opened as "Открыть ..." opens the
    // chosen file; one that is gone is taken off the list with a message.
    void openRecent(const QString& file);
    // A data file named on the command line: opened as "Открыть ..." opens the chosen file,
    // and put first in the recent list; one that is not there is said in a box.
    void openNamed(const QString& file);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A data file dropped on the window is opened as "Открыть ..." opens the chosen file.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Connects a signal to a handler run inside the error guard.
    template <typename Sender, typename Signal>
    void connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)());

    // Opens a data file chosen without the dialog and puts it first in the recent list.
    void openChosen(const QString& file);
    void remember(const std::optional<std::filesystem::path>& file);
    // The drag and drop of the window and of its controls that take drops of their own.
    bool handleDrag(QEvent* event);

    // The session's view of the window.
    store::Inputs inputs() const override;
    void setInputs(const store::Inputs& inputs) override;
    store::WindowPlace place() const override;
    void setPlace(const store::WindowPlace& place) override;
    void clearPreview() override;
    void showPreview(const std::vector<std::string>& lines) override;
    void setPreviewVisible(bool visible) override;
    void setPreviewStale(bool stale) override;
    void setProgressRange(int minimum, int maximum) override;
    void setProgressPosition(int position) override;
    int progressMinimum() const override;
    int progressMaximum() const override;
    void information(const std::string& text) override;
    bool confirm(const std::string& question) override;
    std::optional<std::filesystem::path>
    chooseFileToOpen(const session::FileRequest& request) override;
    std::optional<std::filesystem::path>
    chooseFileToSave(const session::FileRequest& request) override;

    // The screens, the frame and the minimum size that a place from a file is fitted to.
    store::Desktop desktop();

    MainForm m_form;
    Messages& m_messages;
    FileDialogs& m_fileDialogs;
    ErrorGuard m_guard;
    session::Session m_session;               // reads and writes the window through the view above
    Tabout* m_about = nullptr;                // made on first use, shown by every "О программе"
    std::unique_ptr<RecentFiles> m_ownRecent; // the list when start-up gave none
    RecentFiles& m_recent;                    // the recent data files of the File menu
    RecentFilesMenu* m_recentMenu = nullptr;  // their items in the File menu
    // Made by the first «Руководство» and kept for the next.
    GuideWindow* m_guide = nullptr;
};

} // namespace talvinor::app
