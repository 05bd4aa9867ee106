#pragma once

#include "automation/automation.h"
#include "automation/document_opener.h"
#include "store/file_writer.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace talvinor::session {

// Which reports the command line asks for. Neither means each data file's own check boxes.
struct BatchChoice {
    bool xlsx = false;
    bool docx = false;
};

// The services a run without a window uses; none is owned.
struct BatchSeams {
    automation::AutomationFactory& automation;
    const store::FileWriter& files;
    std::function<int()> currentYear;
    // A working file of the run's own, in a private folder: the data file is copied over it and
    // the snapshot is made from it, so the current folder's working file is never touched.
    std::filesystem::path workingFile;
    // Words an error that ended a file (the window's own wording); empty gives its what().
    std::function<std::string(std::exception_ptr)> errorText = {};
};

// What became of one data file.
struct BatchOutcome {
    bool done = false;
    // The documents written, in order.
    std::vector<std::filesystem::path> documents;
    // Why the file failed; empty when it was done.
    std::string reason;
    // What the window would have shown in a box along the way (the duplicate warning).
    std::vector<std::string> warnings;
};

// An opener that opens nothing: a run without a window hands no document to the desktop.
class NoOpener final : public automation::DocumentOpener {
public:
    void open(const std::filesystem::path&) noexcept override {}
};

// Reports one data file as the window would after "Открыть ..." of that file, "Подготовка"
// and "Сформировать отчет": its reports into the current folder and its snapshot into the
// data folder, the same bytes, without a box and without opening a document. The window
// starts from the designed values, as at a first start. Never throws: every failure is an
// outcome with its reason.
BatchOutcome reportDataFile(const std::filesystem::path& dataFile, const BatchChoice& choice,
                            const BatchSeams& seams);

// The data files of one run, reported in turn. Two files that give one report name (the same
// prefix, fund and inventory) would write the same documents and the same snapshot, so that only
// the later one's remained: the later one fails instead, before anything of it is written, with a
// reason that names the earlier file; the earlier one's documents and snapshot stay.
class BatchRun {
public:
    BatchRun(const BatchChoice& choice, const BatchSeams& seams)
        : m_choice(choice), m_seams(seams) {}

    // reportDataFile of the file, which the reasons of later files name as shownName.
    BatchOutcome report(const std::filesystem::path& dataFile, const std::string& shownName);

    // A report name that a file of this run has begun to write.
    struct Claim {
        std::filesystem::path base;     // the current folder and the report name
        std::filesystem::path document; // the first document the file writes
        std::string shownName;          // the data file, as the user named it
    };

private:
    BatchChoice m_choice;
    BatchSeams m_seams;
    std::vector<Claim> m_claims;
};

// The one line the command line prints for a data file: its name as given, then the
// documents written or the reason it failed, then any warning; never a line break inside.
std::string progressLine(const std::string& shownName, const BatchOutcome& outcome);

} // namespace talvinor::session
