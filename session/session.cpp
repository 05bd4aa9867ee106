#include "session/session.h"

#include "reports/spreadsheet_report.h"
#include "reports/word_report.h"
#include "session/input_views.h"
#include "store/data_paths.h"
#include "store/file_writer.h"
#include "store/utf8_path.h"

#include <chrono>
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

// The caption of the control a key of the working file belongs to.
std::string captionOf(const std::string& key) {
    static const std::pair<const char*, const char*> captions[] = {
        {"literalist_Lines", "Литерные"},
        {"obnlist_Lines", "Обнаруженные"},
        {"outlist_Lines", "Выбывшие"},
        {"passlist_Lines", "Пропущенные"},
        {"neobnlist_Lines", "Необнаруженные"},
        {"unolist_Lines", "Непринятые"},
        {"prefix_Text", "Префикс"},
        {"fond_Text", "Фонд"},
        {"Opic_Text", "Опись"},
        {"delo_Text", "Дела с ..."},
        {"list_Text", "по ..."}};
    for (const auto& [name, caption] : captions)
        if (key == name)
            return caption;
    return key;
}

// Why a file is not read, as the rest of a sentence that names it.
std::string refusalReason(const store::FileRefusal& refusal) {
    using Reason = store::FileRefusal::Reason;
    const auto size = std::to_string(refusal.size);
    switch (refusal.reason) {
    case Reason::FileTooLarge:
        return "его размер " + size + " байт, а программа читает файлы не больше " +
               std::to_string(store::maxFileSize) + " байт";
    case Reason::ListTooLong:
        return "список «" + captionOf(refusal.key) + "» в нём длиннее " +
               std::to_string(store::maxListLength) + " знаков (" + size + ")";
    case Reason::ListTooManyLines:
        return "в списке «" + captionOf(refusal.key) + "» больше " +
               std::to_string(store::maxListLines) + " строк (" + size + ")";
    case Reason::TextTooLong:
        return "поле «" + captionOf(refusal.key) + "» в нём длиннее " +
               std::to_string(store::maxTextLength) + " знаков (" + size + ")";
    }
    return {};
}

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
        const auto file = workingFile();
        store::SessionFile session = current();
        if (const auto refusal = store::restore(file, session)) {
            setAsideRefused(file, *refusal);
            return;
        }
        show(session);
    } catch (...) {
        // Restore never stops the start: what could not be read stays as it was.
    }
}

// Departure: a refused working file is set aside, and the start goes on from the designed values.
void Session::setAsideRefused(const std::filesystem::path& file,
                              const store::FileRefusal& refusal) {
    // The next save would replace the user's file with the designed values: it goes out of
    // the way first, and the start goes on from the designed values.
    const auto aside = store::setAside(file, refusal, std::chrono::system_clock::now());
    std::string text = "Рабочий файл «" + store::utf8FromPath(file) +
                       "» не прочитан: " + refusalReason(refusal) + ".";
    if (aside)
        text += " Он сохранён под именем «" +
                store::utf8FromPath(std::filesystem::absolute(*aside)) +
                "», программа начинает работу с начальными значениями.";
    else
        text += " Отложить его под другим именем не удалось, поэтому в этом сеансе программа "
                "ничего не сохранит поверх него; она начинает работу с начальными значениями. "
                "Чтобы сохранить введённое, воспользуйтесь «Сохранить как ...».";
    m_view.information(text);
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
    const auto working = workingFile();
    const auto opened = store::openDataFile(chosen, working, session, m_seams.files);
    if (opened.refusal) {
        // Nothing changed: neither the working file nor the window. Without the chosen file
        // the refused one is the working file, changed by another program since the start.
        std::error_code ec;
        const auto& refused = std::filesystem::is_regular_file(chosen, ec) ? chosen : working;
        m_view.information("Файл «" + store::utf8FromPath(refused) +
                           "» не открыт: " + refusalReason(*opened.refusal) + ".");
        return std::nullopt;
    }
    const bool openedChosen = opened.copied || opened.readInPlace;
    clearPreview();
    show(session);
    if (!openedChosen)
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
    // The copy fails silently; a working file that cannot be written is reported after the
    // inputs have gone to the chosen file.
    if (!store::saveAsDataFile(working, current(), destination, m_seams.files))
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
    const auto snapshot = store::snapshotPath(reportName);
    if (auto why = store::saveAs(workingFile(), current(), snapshot, m_seams.files))
        m_view.snapshotNotSaved(snapshot, std::move(why));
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
