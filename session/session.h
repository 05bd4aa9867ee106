#pragma once

#include "automation/automation.h"
#include "automation/document_opener.h"
#include "engine/closing_record.h"
#include "reports/report_steps.h"
#include "session/session_view.h"
#include "store/data_paths.h"
#include "store/property_store.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvinor::session {

// Why what stands at a name is not read as a file, as the rest of a sentence that names it
// («это не обычный файл, а именованный канал (FIFO)»).
std::string notRegularReason(store::NotRegular kind);

// The services the commands use besides the window; none is owned by the session.
struct Seams {
    // Hands each finished report to the desktop's program.
    automation::DocumentOpener& opener;
    // Creates "Word.Application" for the Word report and the certificate.
    automation::AutomationFactory& automation;
    // Writes the working file, the data files and the documents.
    const store::FileWriter& files;
    // The current year, for the reports' date placeholders.
    std::function<int()> currentYear;
    // The working file the commands read and write; the command line gives each run a private
    // one so that the folder's own is never touched.
    std::filesystem::path workingFile = store::workingFilePath();
    // Whether a finished document is announced and opened (the window) or only written (the
    // command line).
    bool announceDocuments = true;
    // Whether the working file is read again after a report: the window's is, so a report
    // saves it and copies it to the snapshot. A run without a window gives each data file a
    // working file of its own that nothing reads after the report: the snapshot is written
    // with the bytes the save would have written (once, when both reports make the same one),
    // and the working file is written only once, when the data file is opened.
    bool workingFileKept = true;
    // Where reports without a window keep their private folders (the system's temporary
    // folder), for the clean-up at the start; empty: none are looked for.
    std::filesystem::path privateFolders = {};
};

// What killed runs of the program left, removed at the start of a run of either kind: the
// temporary files of saves beside the working file's final target, in the data folder and in
// the current folder, and the private folders of reports without a window in privateFolders
// (none are looked for when it is empty). Never what a copy that runs still holds, wherever it
// runs, never any other file, never anything through a link.
void removeLeftovers(const std::filesystem::path& workingFile,
                     const std::filesystem::path& privateFolders) noexcept;

// One working session of the main window: the inputs live in the view, the results of the
// last preparation here, and every command of the window runs here. Errors escape as
// exceptions; the window turns them into the general error report.
class Session final : private reports::ReportHost {
public:
    Session(SessionView& view, const Seams& seams);

    // Start-up, before the restore: removeLeftovers for the session's working file and the
    // private folders of its seams.
    void removeLeftovers() noexcept;
    // The same in two steps, for a start that cannot wait for the scan of the temporary folder:
    // the saves' temporary files before the restore, the private folders of killed reports
    // whenever the start has time for them.
    void removeSaveLeftovers() noexcept;
    void removePrivateFolderLeftovers() noexcept;
    // Start-up: reads the working file over the view's inputs and place; a working file that
    // is missing or unreadable changes nothing. A file that the store refuses (too large, or a
    // field beyond its control's bound) is set aside under a name that says why and when, and
    // one information box says where it went; the view keeps its designed values.
    void restore() noexcept;

    // "Подготовка": runs the preparation over the view's inputs and shows its preview. False
    // when the inventory was refused as too large; the view was told why and nothing changed.
    bool prepare();
    // "Сформировать отчет": the spreadsheet, then the Word document, as ticked. Returns the
    // documents written, in order; one that was not written (no format chosen, a refused name,
    // Word missing) was explained in an information box. When the preview is not the
    // preparation of the fields as they are now, the report prepares first, as "Подготовка"
    // does; a refused preparation writes nothing.
    std::vector<std::filesystem::path> report();
    // The window calls this whenever a field the preparation reads may have changed; the view
    // is told when its preview goes out of date or back.
    void inputsChanged();
    // Whether the preview shows lines of a preparation of other inputs than the fields hold.
    bool previewStale() const { return m_stale; }
    // The hidden "Импорт": the template certificate.
    void certificate();
    // File commands: "Создать ...", "Открыть ...", "Сохранить", "Сохранить как ...".
    // open and saveAs return the data file that was opened or written, or nothing when the
    // dialog was cancelled or the file could not be copied. Open of a file that the store
    // refuses, or of a name that does not exist (open tries the name with ".data" too), says
    // why in an information box and changes nothing. New asks before it clears fields that
    // hold anything; Open asks before it replaces inputs changed since they were last read or
    // written; «Нет» changes nothing.
    void create();
    std::optional<std::filesystem::path> open();
    void save();
    std::optional<std::filesystem::path> saveAs();
    // What "Открыть ..." does once a file is chosen (a recent file, a file dropped on the
    // window): the same checks, the same copy.
    std::optional<std::filesystem::path> openDataFile(const std::filesystem::path& chosen);
    // The end of the session (Exit, or the window closing): saves the working file, once it
    // succeeds. A save that throws leaves the session going, and the next end saves again.
    void end();

    // The engine globals of the last preparation; zeros and empty texts before the first.
    const engine::EngineGlobals& globals() const { return m_globals; }
    // The preview lines the view shows; empty when it is clear.
    const std::vector<std::string>& preview() const { return m_preview; }
    // The working file: by default "talvinor.ini" in the current folder at the moment of each
    // use.
    const std::filesystem::path& workingFile() const { return m_seams.workingFile; }

private:
    // What the working file gets: the view's inputs and place as they are now.
    store::SessionFile current() const;
    void show(const store::SessionFile& session);
    void setAsideRefused(const std::filesystem::path& file, const store::FileRefusal& refusal);
    // Empties the preview and puts the progress bar to its minimum (New, Open).
    void clearPreview();
    // Tells the view whether its preview is out of date, when that changes.
    void updateStale();

    // The report steps' side.
    void setProgressRange(int minimum, int maximum) override;
    void setProgressPosition(int position) override;
    int progressMaximum() const override;
    void saveSnapshot(const std::string& reportName) override;
    void information(const std::string& text) override;
    void documentWritten(const std::filesystem::path& document) override;
    automation::DocumentOpener& opener() override;
    int currentYear() const override;
    const store::FileWriter& files() const override;

    SessionView& m_view;
    Seams m_seams;
    engine::EngineGlobals m_globals; // results of the last preparation
    // The snapshot last written without the working file, and its bytes (workingFileKept off).
    std::optional<std::pair<std::filesystem::path, std::string>> m_snapshotWritten;
    std::vector<std::string> m_preview; // what the preview memo shows
    // What the preview was prepared from; nothing when no preparation stands behind it.
    std::optional<engine::PreparationInput> m_prepared;
    bool m_stale = false; // the view was told that its preview is out of date
    // The inputs as last restored, opened or written to the working file; Open asks before it
    // replaces others.
    store::Inputs m_kept;
    std::vector<std::filesystem::path> m_written; // documents written by the running report
    bool m_ended = false; // the end-of-session save has succeeded (Exit, then close)
};

} // namespace talvinor::session
