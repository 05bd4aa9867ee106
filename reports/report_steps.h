#pragma once

#include "automation/document_opener.h"
#include "store/file_writer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvinor::reports {

// The window's texts a report reads at the moment it runs.
struct ReportInputs {
    std::string prefix;
    std::string fond;
    std::string Opic;
    std::string delo;
    std::string list;
    // The lines of the preview memo as it shows them.
    std::vector<std::string> preview;
};

// What the steps every report shares ask of the one who runs the report: the progress bar,
// the data snapshot, the information box, the document opener, the clock and the writer of
// the documents.
class ReportHost {
public:
    virtual ~ReportHost() = default;
    virtual void setProgressRange(int minimum, int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual int progressMaximum() const = 0;
    // Saves the working file, then copies it silently to the data snapshot of the report
    // name; throws when the working file cannot be written, and then nothing is copied.
    virtual void saveSnapshot(const std::string& reportName) = 0;
    // A modal information box (caption "Информация", one OK).
    virtual void information(const std::string& text) = 0;
    // A document is complete: the completion notice, then, once it is closed, the opening of
    // the document. A host without a window may write without either.
    virtual void documentWritten(const std::filesystem::path& document);
    virtual automation::DocumentOpener& opener() = 0;
    // The current year, for the date placeholders; tests set it.
    virtual int currentYear() const = 0;
    // Writes the documents.
    virtual const store::FileWriter& files() const { return store::systemFileWriter(); }
};

// The report's base name: prefix, fond and Opic joined by "_", then "_заверитель".
std::string reportName(const ReportInputs& inputs);

// The text of the information box when the report name holds a character that cannot
// stand in a file name (/ \ : * ? " < > | or a control character), naming the character
// and the field it came from; nothing when the name is sound.
std::optional<std::string> reportNameProblem(const ReportInputs& inputs);

// Why the report's files cannot be written in folder: a path (a document, the data snapshot,
// or a temporary file beside either) longer than limit characters, as Windows counts them.
// Nothing otherwise.
std::optional<std::string> reportPathProblem(const ReportInputs& inputs,
                                             const std::filesystem::path& folder,
                                             std::size_t limit);

// The completion notice of a finished document, naming its full path.
std::string completionNotice(const std::filesystem::path& document);

// "__.__." followed by the year: the date placeholder the archivist fills in by hand.
std::string datePlaceholder(int year);

// The shared steps around one writer's own work.
class ReportRun {
public:
    // Progress start, report name and the data snapshot. A failed save throws and ends the
    // report.
    ReportRun(ReportHost& host, const ReportInputs& inputs);

    const std::string& name() const { return m_name; }
    // The document's full path: the current folder, the report name and the extension.
    std::filesystem::path documentPath(const std::string& extension) const;

    // Progress end, the completion notice and, once it is closed, the opening of the document.
    void finish(const std::string& extension);

private:
    ReportHost& m_host;
    std::string m_name;
};

} // namespace talvinor::reports
