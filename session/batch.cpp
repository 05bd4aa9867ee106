#include "session/batch.h"

#include "reports/report_steps.h"
#include "session/input_views.h"
#include "session/session.h"
#include "session/session_view.h"
#include "store/file_reader.h"
#include "store/utf8_path.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace talvinor::session {
namespace {

namespace fs = std::filesystem;

// The window as a run without a window has it: the inputs and place held in memory, the boxes
// kept as texts, the open dialog answering with the one data file.
class ConsoleView final : public SessionView {
public:
    explicit ConsoleView(fs::path dataFile) : m_dataFile(std::move(dataFile)) {}

    store::Inputs inputs() const override { return m_inputs; }
    void setInputs(const store::Inputs& inputs) override { m_inputs = inputs; }
    store::WindowPlace place() const override { return m_place; }
    void setPlace(const store::WindowPlace& place) override { m_place = place; }

    void clearPreview() override {}
    void showPreview(const std::vector<std::string>&) override {}
    void setPreviewVisible(bool) override {}
    void setPreviewStale(bool) override {}

    void setProgressRange(int minimum, int maximum) override {
        m_minimum = minimum;
        m_maximum = maximum;
    }
    void setProgressPosition(int) override {}
    int progressMinimum() const override { return m_minimum; }
    int progressMaximum() const override { return m_maximum; }

    void information(const std::string& text) override { m_messages.push_back(text); }
    // Nobody to ask: the run was told which files to open and report.
    bool confirm(const std::string&) override { return true; }
    std::optional<fs::path> chooseFileToOpen(const FileRequest&) override { return m_dataFile; }
    std::optional<fs::path> chooseFileToSave(const FileRequest&) override { return std::nullopt; }
    void snapshotNotSaved(const fs::path& snapshot, std::exception_ptr why) override {
        m_lostSnapshots.push_back({snapshot, std::move(why)});
    }

    // The boxes shown since the last call.
    std::vector<std::string> takeMessages() { return std::exchange(m_messages, {}); }
    // The snapshots not made, each with why, since the last call.
    std::vector<std::pair<fs::path, std::exception_ptr>> takeLostSnapshots() {
        return std::exchange(m_lostSnapshots, {});
    }

private:
    fs::path m_dataFile;
    store::Inputs m_inputs;
    store::WindowPlace m_place;
    std::vector<std::string> m_messages;
    std::vector<std::pair<fs::path, std::exception_ptr>> m_lostSnapshots;
    int m_minimum = 0;
    int m_maximum = 100;
};

// A box's text on one line.
std::string oneLine(std::string text) {
    std::string line;
    bool gap = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            gap = true;
            continue;
        }
        if (gap && !line.empty())
            line.push_back(' ');
        gap = false;
        line.push_back(c);
    }
    return line;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const auto& text : texts) {
        if (!all.empty())
            all += ' ';
        all += oneLine(text);
    }
    return all;
}

// Why the data file is not read, or nothing when it is a regular file. Never opens it: a FIFO
// would wait for a writer for good, and the files after it would never be reported.
std::optional<std::string> unreadable(const fs::path& file) {
    if (const auto kind = store::notRegularFile(file))
        return notRegularReason(*kind);
    return std::nullopt;
}

BatchOutcome failed(std::string reason) {
    BatchOutcome outcome;
    outcome.reason = std::move(reason);
    return outcome;
}

// Whether two documents of the current folder are one file: on Windows the names are compared
// as its file systems compare them, without regard to case.
bool sameFile(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
#else
    return a == b;
#endif
}

// Departure: a later file of a run that would replace an earlier one's reports is refused.
// Asked once the inputs are final and before the report writes anything: the reason the file
// fails, or nothing (and the file's report name is claimed for it).
std::optional<std::string> claimReportName(const store::Inputs& inputs,
                                           const std::vector<std::string>& preview,
                                           std::vector<BatchRun::Claim>* claims,
                                           const std::string& shownName) {
    if (!claims || (!inputs.toExcel && !inputs.toWord))
        return std::nullopt;
    const auto report = reportInputs(inputs, preview);
    // A name that cannot be written is refused by the report itself, and writes nothing.
    if (reports::reportNameProblem(report))
        return std::nullopt;
    const std::string name = reports::reportName(report);
    const fs::path base = fs::current_path() / store::pathFromUtf8(name);
    for (const auto& claim : *claims) {
        if (sameFile(claim.base, base))
            return "отчёт «" + store::utf8FromPath(claim.document) +
                   "» уже записан в этом запуске по файлу «" + claim.shownName +
                   "»; второй файл с тем же фондом и описью не записан";
    }
    const fs::path document =
        fs::current_path() / store::pathFromUtf8(name + (inputs.toExcel ? ".xlsx" : ".docx"));
    claims->push_back({base, document, shownName});
    return std::nullopt;
}

// An error in the window's words when the seams have them, else in its own.
std::string reasonOf(std::exception_ptr error, const BatchSeams& seams) {
    if (seams.errorText)
        return oneLine(seams.errorText(error));
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return oneLine(e.what());
    } catch (...) {
        return "неизвестная ошибка";
    }
}

// The window drops a snapshot that cannot be made without a word; the line tells it, once for
// each snapshot and reason (both reports make the same one).
void noteLostSnapshots(ConsoleView& view, const BatchSeams& seams, BatchOutcome& outcome) {
    for (const auto& [snapshot, why] : view.takeLostSnapshots()) {
        std::error_code ec;
        const fs::path full = fs::absolute(snapshot, ec);
        const std::string note = "копия данных «" + store::utf8FromPath(ec ? snapshot : full) +
                                 "» не сохранена: " + reasonOf(why, seams);
        if (std::find(outcome.warnings.begin(), outcome.warnings.end(), note) ==
            outcome.warnings.end())
            outcome.warnings.push_back(note);
    }
}

// Departure: reports of data files without a window, each from the designed values.
BatchOutcome reportOne(const fs::path& dataFile, const BatchChoice& choice, const BatchSeams& seams,
                       std::vector<BatchRun::Claim>* claims, const std::string& shownName) {
    if (auto reason = unreadable(dataFile))
        return failed(std::move(*reason));
    // What the file wrote is on the disk, each folder synced once, before its line says so.
    struct SyncFolders {
        const store::FileWriter& files;
        ~SyncFolders() { files.syncFolders(); }
    } syncFolders{seams.files};
    NoOpener opener;
    ConsoleView view(dataFile);
    try {
        // Each file starts as the window does at a first start: no working file yet.
        std::error_code ignored;
        fs::remove(seams.workingFile, ignored);

        Session session(view, {.opener = opener,
                               .automation = seams.automation,
                               .files = seams.files,
                               .currentYear = seams.currentYear,
                               .workingFile = seams.workingFile,
                               .announceDocuments = false,
                               .workingFileKept = false});
        // A refused file is explained in a box, as the window would.
        const bool opened = session.open().has_value();
        auto messages = view.takeMessages();
        if (!opened)
            return failed(messages.empty() ? "файл не удаётся прочитать" : joined(messages));

        BatchOutcome outcome;
        const bool prepared = session.prepare();
        messages = view.takeMessages();
        if (!prepared)
            return failed(joined(messages));
        for (auto& message : messages)
            outcome.warnings.push_back(oneLine(std::move(message)));

        store::Inputs inputs = view.inputs();
        if (choice.xlsx || choice.docx) {
            // As if the user had ticked exactly these boxes before the report.
            inputs.toExcel = choice.xlsx;
            inputs.toWord = choice.docx;
            view.setInputs(inputs);
        }
        if (auto reason = claimReportName(inputs, session.preview(), claims, shownName))
            return failed(std::move(*reason));
        outcome.documents = session.report();
        noteLostSnapshots(view, seams, outcome);
        messages = view.takeMessages();
        const std::size_t asked = std::size_t(inputs.toExcel) + std::size_t(inputs.toWord);
        if (outcome.documents.size() < asked || asked == 0) {
            outcome.reason = joined(messages);
            return outcome;
        }
        // A box the window would show after a report that was written (none is expected).
        for (auto& message : messages)
            outcome.warnings.push_back(oneLine(std::move(message)));
        outcome.done = true;
        return outcome;
    } catch (...) {
        auto outcome = failed(reasonOf(std::current_exception(), seams));
        noteLostSnapshots(view, seams, outcome);
        return outcome;
    }
}

} // namespace

BatchOutcome reportDataFile(const fs::path& dataFile, const BatchChoice& choice,
                            const BatchSeams& seams) {
    return reportOne(dataFile, choice, seams, nullptr, {});
}

BatchOutcome BatchRun::report(const fs::path& dataFile, const std::string& shownName) {
    return reportOne(dataFile, m_choice, m_seams, &m_claims, shownName);
}

std::string progressLine(const std::string& shownName, const BatchOutcome& outcome) {
    std::string line = oneLine(shownName) + ": ";
    if (outcome.done) {
        line += "готово";
        const char* separator = ": ";
        for (const auto& document : outcome.documents) {
            line += separator + oneLine(store::utf8FromPath(document));
            separator = ", ";
        }
    } else {
        line += "ошибка: " + oneLine(outcome.reason);
    }
    for (const auto& warning : outcome.warnings)
        line += "; " + oneLine(warning);
    return line;
}

} // namespace talvinor::session
