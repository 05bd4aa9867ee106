#include "session/session.h"

#include "reports/spreadsheet_report.h"
#include "reports/word_report.h"
#include "session/input_views.h"
#include "store/data_paths.h"
#include "store/file_writer.h"
#include "store/temporary_files.h"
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

// Departure: Open takes a name typed without an extension as Save as wrote it, with ".data".
std::filesystem::path existingDataFile(const std::filesystem::path& chosen) {
    std::error_code ec;
    if (std::filesystem::exists(chosen, ec))
        return chosen;
    const auto withExtension = withDataExtension(chosen);
    return std::filesystem::exists(withExtension, ec) ? withExtension : chosen;
}

const char* const newQuestion = "Очистить поля описи? Введённые номера и списки будут потеряны.";
const char* const openQuestion =
    "Открыть другой файл? Изменения в полях описи, не сохранённые в файле, будут потеряны.";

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

} // namespace

std::string notRegularReason(store::NotRegular kind) {
    using store::NotRegular;
    switch (kind) {
    case NotRegular::Missing:
        return "файл не найден";
    case NotRegular::Folder:
        return "это папка, а не файл данных";
    case NotRegular::Fifo:
        return "это не обычный файл, а именованный канал (FIFO)";
    case NotRegular::Device:
        return "это не обычный файл, а устройство";
    case NotRegular::Socket:
        return "это не обычный файл, а сокет";
    case NotRegular::System:
        return "это не обычный файл, а файл системы (/proc, /sys)";
    case NotRegular::Other:
        break;
    }
    return "это не обычный файл";
}

namespace {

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
    case Reason::NotRegular:
        return notRegularReason(refusal.kind);
    case Reason::NoInventoryData:
        return "в нём нет данных описи";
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
    m_prepared.reset();
    m_view.clearPreview();
    m_view.setProgressPosition(m_view.progressMinimum());
    updateStale();
}

// Departure: the preview says, by a notice of its own, when the fields no longer match it.
void Session::updateStale() {
    // An empty preview shows nothing that could be out of date.
    const bool stale =
        !m_preview.empty() && (!m_prepared || *m_prepared != preparationInput(m_view.inputs()));
    if (stale == m_stale)
        return;
    m_stale = stale;
    m_view.setPreviewStale(stale);
}

void Session::inputsChanged() {
    updateStale();
}

void removeLeftovers(const std::filesystem::path& workingFile,
                     const std::filesystem::path& privateFolders) noexcept {
    try {
        for (const auto& folder : store::temporaryFolders(workingFile))
            store::removeLeftoverTemporaries(folder);
        if (!privateFolders.empty())
            store::removeLeftoverPrivateFolders(privateFolders);
    } catch (...) {
        // Clean-up is best effort; the start goes on.
    }
}

void Session::removeLeftovers() noexcept {
    session::removeLeftovers(workingFile(), m_seams.privateFolders);
}

void Session::removeSaveLeftovers() noexcept {
    session::removeLeftovers(workingFile(), {});
}

void Session::removePrivateFolderLeftovers() noexcept {
    if (!m_seams.privateFolders.empty())
        store::removeLeftoverPrivateFolders(m_seams.privateFolders);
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
        m_kept = m_view.inputs();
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
    // Departure: the preview comes back on every path, also when the engine or a box fails.
    struct ShowPreview {
        SessionView& view;
        ~ShowPreview() { view.setPreviewVisible(true); }
    } showPreview{m_view};

    engine::PreparationResult result;
    auto input = preparationInput(m_view.inputs());
    try {
        result = engine::prepare(input, &progress);
    } catch (const engine::InventoryTooLarge& refused) {
        // Refused before anything changed: the globals and the preview stay.
        updateStale();
        m_view.information(refused.what());
        return false;
    } catch (...) {
        // Stopped midway: whatever the preview shows, no preparation of these fields is behind it.
        m_prepared.reset();
        updateStale();
        throw;
    }
    m_globals = std::move(result.globals);
    m_preview = std::move(result.preview);
    m_prepared = std::move(input);
    m_view.showPreview(m_preview);
    updateStale();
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
    // before anything is written or prepared.
    if (const auto problem = reports::reportNameProblem(reportInputs(inputs, {}))) {
        m_view.information(*problem);
        return {};
    }
    if (const auto problem = reports::reportPathProblem(reportInputs(inputs, {}),
                                                        store::currentFolder(), store::pathLimit)) {
        m_view.information(*problem);
        return {};
    }
    // Departure: a report of fields that the preview does not show prepares them first.
    // A preview of other inputs, or none, is prepared anew, warnings and all, as "Подготовка".
    if (!m_prepared || *m_prepared != preparationInput(inputs)) {
        if (!prepare())
            return {};
    }
    const reports::ReportInputs report = reportInputs(inputs, m_preview);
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
    const store::Inputs before = session.inputs;
    store::clearForNew(session.inputs);
    // Departure: New asks before it clears fields that hold anything; «Нет» changes nothing.
    if (session.inputs != before && !m_view.confirm(newQuestion))
        return;
    m_view.setInputs(session.inputs);
    clearPreview();
    // Saved after the view changed: when the save fails the view shows the cleared inputs.
    store::save(workingFile(), session, m_seams.files);
    m_kept = session.inputs;
}

std::optional<std::filesystem::path> Session::open() {
    const auto chosen =
        m_view.chooseFileToOpen(dataFileRequest("Открыть существующий файл ...", openFilter));
    if (!chosen)
        return std::nullopt;
    return openDataFile(existingDataFile(*chosen));
}

std::optional<std::filesystem::path> Session::openDataFile(const std::filesystem::path& chosen) {
    // Departure: a name that does not exist is said so and changes nothing; the edits stay.
    std::error_code missing;
    if (!std::filesystem::exists(chosen, missing)) {
        m_view.information("Файл «" + store::utf8FromPath(chosen) + "» не найден.");
        return std::nullopt;
    }
    store::SessionFile session = current();
    const auto working = workingFile();
    // Departure: Open asks before it replaces inputs changed since they were last read or written.
    // Asked once the file has passed the store's checks: a refused file changes nothing anyway.
    const bool changed = session.inputs != m_kept;
    const auto mayReplace = [&] { return !changed || m_view.confirm(openQuestion); };
    const auto opened = store::openDataFile(chosen, working, session, m_seams.files, mayReplace);
    if (opened.refusal) {
        // Nothing changed: neither the working file nor the window. The refused one may be the
        // working file, changed by another program since the start.
        const auto& refused = opened.workingFileRefused ? working : chosen;
        m_view.information("Файл «" + store::utf8FromPath(refused) +
                           "» не открыт: " + refusalReason(*opened.refusal) + ".");
        return std::nullopt;
    }
    if (opened.declined)
        return std::nullopt;
    const bool openedChosen = opened.copied || opened.readInPlace;
    clearPreview();
    show(session);
    m_kept = m_view.inputs();
    if (!openedChosen)
        return std::nullopt;
    return chosen;
}

void Session::save() {
    const auto saved = current();
    store::save(workingFile(), saved, m_seams.files);
    m_kept = saved.inputs;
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
    const auto saved = current();
    const bool copied = store::saveAsDataFile(working, saved, destination, m_seams.files);
    m_kept = saved.inputs; // the working file holds them
    if (!copied)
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
    const auto saved = current();
    const auto snapshot = store::snapshotPath(reportName);
    std::exception_ptr why;
    if (m_seams.workingFileKept) {
        why = store::saveSnapshot(workingFile(), saved, snapshot, m_seams.files);
    } else {
        // Departure: a run without a window writes the snapshot once when both reports make it.
        // The bytes a save would have given the working file, written straight to the snapshot;
        // the second report of a run makes the same snapshot, which stands already.
        std::string bytes = store::savedBytes(workingFile(), saved);
        if (!m_snapshotWritten || m_snapshotWritten->first != snapshot ||
            m_snapshotWritten->second != bytes) {
            m_snapshotWritten.reset();
            try {
                m_seams.files.write(snapshot, bytes);
                m_snapshotWritten.emplace(snapshot, std::move(bytes));
            } catch (...) {
                why = std::current_exception();
            }
        }
    }
    if (why)
        m_view.snapshotNotSaved(snapshot, std::move(why));
    m_kept = saved.inputs;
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
