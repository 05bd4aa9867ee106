#pragma once

#include "app/error_guard.h"
#include "app/file_dialogs.h"
#include "app/messages.h"
#include "automation/automation.h"
#include "automation/document_opener.h"
#include "engine/closing_record.h"
#include "reports/report_steps.h"
#include "store/property_store.h"

#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace talvinor::app {

class ListField;
class ProgressBar;
class Tabout;

// Everything the user types or ticks, as the controls hold it. List lines are read with their
// trailing spaces trimmed; a list with no line is an empty vector.
struct WindowInputs {
    std::string prefix;
    std::string fond = "0";
    std::string Opic = "0";
    std::string delo = "0";
    std::string list = "0";
    std::vector<std::string> literalist;
    std::vector<std::string> passlist;
    std::vector<std::string> obnlist;
    std::vector<std::string> neobnlist;
    std::vector<std::string> outlist;
    std::vector<std::string> unolist;
    bool toExcel = true;
    bool toWord = true;

    bool operator==(const WindowInputs&) const = default;
};

// The platform services the window uses; each may be replaced by a test double. Null
// pointers and an empty terminate mean the real ones. The window does not own them.
struct WindowSeams {
    Messages* messages = nullptr;
    FileDialogs* fileDialogs = nullptr;
    automation::DocumentOpener* opener = nullptr;
    // Creates "Word.Application" for the Word report and the certificate.
    automation::AutomationFactory* automation = nullptr;
    // Ends the program when the user chooses Abort in the general error report.
    ErrorGuard::Terminate terminate;
    // The current year for the reports' date placeholders; empty means the system's.
    std::function<int()> currentYear;
};

// The main window `Form1`: every input, the preview, the progress bar and every command.
// Each handler reads the controls into a plain struct, calls the layer below and shows what
// comes back; all of them run inside the error guard.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int designedLeft = 331;
    static constexpr int designedTop = 71;
    static constexpr int designedWidth = 782;
    static constexpr int designedHeight = 570; // menu bar included
    static constexpr int menuBarHeight = 20;
    static constexpr int minimumWidth = 655;
    static constexpr int minimumHeight = 440;

    explicit TForm1(const WindowSeams& seams = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // The inputs as one struct, read from and written into the controls.
    WindowInputs inputs() const;
    void setInputs(const WindowInputs& inputs);
    // The texts the preparation reads: the edits as typed, line 0 of each list.
    engine::PreparationInput preparationInput() const;
    // The texts a report reads, the preview lines included.
    reports::ReportInputs reportInputs() const;
    // The preview memo's lines; empty when it is clear.
    std::vector<std::string> previewLines() const;
    // Empties the preview and sets the progress bar to its minimum (New, Open).
    void clearPreview();

    // The property store `saveinifile`. The working file is "talvinor.ini" in the current
    // folder at the moment of each use.
    std::filesystem::path workingFile() const;
    // The persisted properties as the controls and the window hold them: the position is the
    // frame's top-left, the size the window's own without the frame, menu bar included.
    store::SessionProperties sessionProperties() const;
    // Puts the properties back into the controls, and moves and resizes the window.
    void setSessionProperties(const store::SessionProperties& props);
    // Save: writes the working file; throws store::WriteError naming it, the controls as they are.
    void saveSession();
    // Restore: reads the working file over the controls; a missing file changes nothing.
    void restoreSession() noexcept;

    // The engine globals of the last preparation run; zeros and empty texts before the first.
    const engine::EngineGlobals& engineGlobals() const { return m_globals; }

    Messages& messages() const { return *m_messages; }
    FileDialogs& fileDialogs() const { return *m_fileDialogs; }
    automation::DocumentOpener& opener() const { return *m_opener; }
    automation::AutomationFactory& automation() const { return *m_automation; }
    int currentYear() const { return m_currentYear(); }
    ErrorGuard& guard() { return m_guard; }
    ProgressBar& express() const { return *m_express; }
    Tabout& about() const { return *m_about; }

public slots:
    void creatorClick();
    void reporttoClick();
    void importClick();
    void MenuItem3Click();
    void MenuItem6Click();
    void MenuItem11Click();
    void MenuItem7Click();
    void MenuItem9Click();
    void MenuItem4Click();

public:
    // The key handler of the six lists: swallows Enter, with any modifier, keypad Enter too.
    void outlistKeyDown(ListField& sender, int& key, Qt::KeyboardModifiers shift);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls(QWidget* client);
    void createMenu();
    void layoutControls();
    // Connects a signal to a handler run inside the error guard.
    template <typename Sender, typename Signal>
    void connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)());
    // Writes the working file as the window goes, on close and on Exit; once only.
    void saveOnEnd();

    // The seams; the m_own* members hold the real ones when none was passed in.
    std::unique_ptr<Messages> m_ownMessages;
    std::unique_ptr<FileDialogs> m_ownFileDialogs;
    std::unique_ptr<automation::DocumentOpener> m_ownOpener;
    Messages* m_messages;
    FileDialogs* m_fileDialogs;
    automation::DocumentOpener* m_opener;
    std::unique_ptr<automation::AutomationFactory> m_ownAutomation; // uses m_opener: declared after
    automation::AutomationFactory* m_automation;
    std::function<int()> m_currentYear;
    ErrorGuard m_guard;

    engine::EngineGlobals m_globals; // results of the last preparation run
    bool m_ended = false;            // the end-of-run save has happened (Exit, then close)

    // The controls, by their designed names.
    QWidget* m_client = nullptr;
    QPushButton* m_creator = nullptr;
    QLineEdit* m_prefix = nullptr;
    QLineEdit* m_fond = nullptr;
    QLineEdit* m_Opic = nullptr;
    QLineEdit* m_delo = nullptr;
    QLineEdit* m_list = nullptr;
    QPlainTextEdit* m_Table = nullptr;
    ProgressBar* m_express = nullptr;
    QGroupBox* m_GroupBox1 = nullptr;
    QGroupBox* m_GroupBox2 = nullptr;
    QPushButton* m_reportto = nullptr;
    QPushButton* m_import = nullptr;
    QCheckBox* m_toExcel = nullptr;
    QCheckBox* m_toWord = nullptr;
    ListField* m_literalist = nullptr;
    ListField* m_passlist = nullptr;
    ListField* m_obnlist = nullptr;
    ListField* m_neobnlist = nullptr;
    ListField* m_outlist = nullptr;
    ListField* m_unolist = nullptr;
    QLabel* m_Label1 = nullptr;
    QLabel* m_Label2 = nullptr;
    QLabel* m_Label3 = nullptr;
    QLabel* m_Label4 = nullptr;
    QLabel* m_Label10 = nullptr;
    QLabel* m_Label13 = nullptr;
    Tabout* m_about = nullptr;
};

} // namespace talvinor::app
