#include "session/batch.h"

#include "session/session.h"
#include "session/session_view.h"
#include "store/utf8_path.h"

#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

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

    // The boxes shown since the last call.
    std::vector<std::string> takeMessages() { return std::exchange(m_messages, {}); }

private:
    fs::path m_dataFile;
    store::Inputs m_inputs;
    store::WindowPlace m_place;
    std::vector<std::string> m_messages;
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

// Why the data file cannot be read, or nothing when it can.
std::optional<std::string> unreadable(const fs::path& file) {
    std::error_code error;
    const auto status = fs::status(file, error);
    if (!fs::exists(status))
        return std::string("файл не найден");
    if (fs::is_directory(status))
        return std::string("это папка, а не файл данных");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::string("файл не удаётся прочитать");
    return std::nullopt;
}

BatchOutcome failed(std::string reason) {
    BatchOutcome outcome;
    outcome.reason = std::move(reason);
    return outcome;
}

} // namespace

// Departure: reports of data files without a window, each from the designed values.
BatchOutcome reportDataFile(const fs::path& dataFile, const BatchChoice& choice,
                            const BatchSeams& seams) {
    if (auto reason = unreadable(dataFile))
        return failed(std::move(*reason));
    try {
        // Each file starts as the window does at a first start: no working file yet.
        std::error_code ignored;
        fs::remove(seams.workingFile, ignored);

        NoOpener opener;
        ConsoleView view(dataFile);
        Session session(view, {.opener = opener,
                               .automation = seams.automation,
                               .files = seams.files,
                               .currentYear = seams.currentYear,
                               .workingFile = seams.workingFile,
                               .announceDocuments = false});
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
        outcome.documents = session.report();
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
        if (seams.errorText)
            return failed(oneLine(seams.errorText(std::current_exception())));
        try {
            throw;
        } catch (const std::exception& error) {
            return failed(oneLine(error.what()));
        } catch (...) {
            return failed("неизвестная ошибка");
        }
    }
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
