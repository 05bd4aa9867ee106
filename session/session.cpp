#include "session/session.h"

#include "reports/spreadsheet_report.h"
#include "reports/word_report.h"
#include "session/input_views.h"
#include "store/data_paths.h"
#include "store/file_writer.h"

#include <cstdint>
#include <utility>

namespace talvinor::session {
namespace {

// Both file dialogs open in the data folder and offer the data files.
FileRequest dataFileRequest(std::string title, std::string filter = "Данные|*.data") {
    return {std::move(title), std::move(filter), store::dataFolder()};
}

// Departure: Open also offers every file, for data files that lost their extension.
constexpr const char* openFilter = "Данные|*.data|Все файлы|*";

// The name typed into Save as, with ".data" added when it has no extension, so that Open
// lists the file.
std::filesystem::path withDataExtension(std::filesystem::path chosen) {
    if (!chosen.has_extension() && chosen.has_filename())
        chosen += ".data";
    return chosen;
}

// What the view shows while the engine runs: the preview cleared and hidden, the progress bar,
// the duplicate warning.
class Progress final : public engine::PreparationObserver {
public:
    Progress(SessionView& view, std::vector<std::string>& preview)
        : m_view(view), m_preview(preview) {}

    void progressRange(std::int32_t maximum) override {
        m_preview.clear();
        m_view.clearPreview();
        m_view.setPreviewVisible(false);
        m_view.setProgressRange(0, maximum);
    }
    void progressPosition(std::int32_t position) override { m_view.setProgressPosition(position); }
    void duplicateWarning(const std::string& message) override { m_view.information(message); }

private:
    SessionView& m_view;
    std::vector<std::string>& m_preview; // the session's copy of what the memo shows
};

} // namespace

Session::Session(SessionView& view, const Seams& seams) : m_view(view), m_seams(seams) {}

store::SessionFile Session::current() const {
    return {m_view.inputs(), m_view.place()};
}

void Session::show(const store::SessionFile& session) {
    m_view.setInputs(session.inputs);
    m_view.setPlace(session.place);
}

void Session::clearPreview() {
    m_preview.clear();
    m_view.clearPreview();
    m_view.setProgressPosition(m_view.progressMinimum());
}

void Session::removeLeftovers() noexcept {
    try {
        for (const auto& folder : store::temporaryFolders(workingFile()))
            store::removeLeftoverTemporaries(folder);
    } catch (...) {
        // Clean-up is best effort; the start goes on.
    }
}

void Session::restore() noexcept {
    try {
        store::SessionFile session = current();
        store::restore(workingFile(), session);
        show(session);
    } catch (...) {
        // Restore never stops the start: what could not be read stays as it was.
    }
}

bool Session::prepare() {
    Progress progress(m_view, m_preview);
    // Departure: the preview is shown again on every path, also after an error midway.
    // The preview comes back on every path, also when the engine or a box fails midway.
    struct ShowPreview {
        SessionView& view;
        ~ShowPreview() { view.setPreviewVisible(true); }
    } showPreview{m_view};

    engine::PreparationResult result;
    try {
        result = engine::prepare(preparationInput(m_view.inputs()), &progress);
    } catch (const engine::InventoryTooLarge& refused) {
        // Refused before anything changed: the globals and the preview stay.
        m_view.information(refused.what());
        return false;
    }
    m_globals = std::move(result.globals);
    m_preview = std::move(result.preview);
    m_view.showPreview(m_preview);
    return true;
}

std::vector<std::filesystem::path> Session::report() {
    m_written.clear();
    const store::Inputs inputs = m_view.inputs();
    if (!inputs.toExcel && !inputs.toWord) {
        m_view.information("Не выбран формат выходного файла.");
        return {};
    }
    // Checked once for both writers: a name the file system cannot take stops the command
    // before anything is written.
    const reports::ReportInputs report = reportInputs(inputs, m_preview);
    if (const auto problem = reports::reportNameProblem(report)) {
        m_view.information(*problem);
        return {};
    }
    // An error in a writer escapes, so the Word writer never runs after a failed spreadsheet.
    if (inputs.toExcel)
        reports::reporttoexcel(*this, report, m_globals);
    if (inputs.toWord)
        reports::reporttoword(*this, report, m_globals, m_seams.automation);
    return std::move(m_written);
}

void Session::certificate() {
    reports::writeTemplateCertificate(m_seams.automation);
}

void Session::create() {
    store::SessionFile session = current();
    store::clearForNew(session.inputs);
    m_view.setInputs(session.inputs);
    clearPreview();
    // Saved after the view changed: when the save fails the view shows the cleared inputs.
    store::save(workingFile(), session, m_seams.files);
}

std::optional<std::filesystem::path> Session::open() {
    const auto chosen =
        m_view.chooseFileToOpen(dataFileRequest("Открыть существующий файл ...", openFilter));
    if (!chosen)
        return std::nullopt;
    return openDataFile(*chosen);
}

std::optional<std::filesystem::path> Session::openDataFile(const std::filesystem::path& chosen) {
    // A chosen file that does not exist copies nothing, and the view goes back to what the
    // working file last held.
    store::SessionFile session = current();
    const bool copied = store::openDataFile(chosen, workingFile(), session, m_seams.files);
    clearPreview();
    show(session);
    if (!copied)
        return std::nullopt;
    return chosen;
}

void Session::save() {
    store::save(workingFile(), current(), m_seams.files);
}

std::optional<std::filesystem::path> Session::saveAs() {
    const auto working = workingFile();
    const auto chosen = m_view.chooseFileToSave(dataFileRequest("Сохранить файл как ..."));
    if (!chosen)
        return std::nullopt;
    // Departure: a name typed without an extension gets ".data", so that Open lists it.
    const std::filesystem::path destination = withDataExtension(*chosen);
    // The copy fails silently.
    if (!store::saveAs(working, current(), destination, m_seams.files))
        return std::nullopt;
    return destination;
}

void Session::end() {
    if (m_ended)
        return;
    // Ended only once the save has succeeded: after a failed one the program goes on, and the
    // next close or Exit must save again or the edits since are lost.
    save();
    m_ended = true;
}

void Session::setProgressRange(int minimum, int maximum) {
    m_view.setProgressRange(minimum, maximum);
}

void Session::setProgressPosition(int position) {
    m_view.setProgressPosition(position);
}

int Session::progressMaximum() const {
    return m_view.progressMaximum();
}

void Session::saveSnapshot(const std::string& reportName) {
    store::makeDataFolder();
    store::saveAs(workingFile(), current(), store::snapshotPath(reportName), m_seams.files);
}

void Session::information(const std::string& text) {
    m_view.information(text);
}

void Session::documentWritten(const std::filesystem::path& document) {
    m_written.push_back(document);
    if (m_seams.announceDocuments)
        ReportHost::documentWritten(document);
}

automation::DocumentOpener& Session::opener() {
    return m_seams.opener;
}

int Session::currentYear() const {
    return m_seams.currentYear();
}

const store::FileWriter& Session::files() const {
    return m_seams.files;
}

} // namespace talvinor::session
