// The report of a small data file as the user runs it, `talvinor --report FILE.data --xlsx`,
// against a program linking libxlsxwriter (a peer here only) that writes the same cells: both
// whole processes, fork to exit, run in turns (ours, the peer, ours, ...) in one folder.
//
// The data file holds the benchmark inventory (bench/support/inventory.h) of 1,000 items; the
// cells are those of the report's own workbook, handed to the peer in a cell file
// (small_report_peer.c). Our run writes the report and its snapshot as the user gets them,
// each synced with its folder; the peer syncs nothing. The ratio is ours / the peer's.
#include "engine/closing_record.h"
#include "inventory.h"
#include "reports/spreadsheet_report.h"
#include "session/input_views.h"
#include "store/property_store.h"
#include "window_inputs.h"
#include "xlsx/workbook.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace talvinor;
namespace fs = std::filesystem;

constexpr int items = 1000;

// The inventory as the window holds it, written to the data file as the window saves it.
store::Inputs inputsOf(const engine::PreparationInput& input) {
    store::Inputs inputs = bench::oneLineInputs(input);
    inputs.toExcel = true;
    inputs.toWord = false;
    return inputs;
}

void putText(std::ostream& out, const std::string& text) {
    out << text.size() << '\n' << text << '\n';
}

// The cells of the report's workbook for the peer (the records small_report_peer.c reads).
std::string cellFileOf(const xlsx::Workbook& book) {
    std::ostringstream out;
    out.precision(17);
    for (const auto& format : book.cellFormats()) {
        const xlsx::Font& font = book.fonts().at(format.font.value_or(0));
        out << "F " << int(font.style.has(xlsx::FontStyle::Bold)) << ' ' << font.size << ' '
            << int(format.horizontal == xlsx::HorizontalAlignment::Right) << ' ';
        putText(out, font.name);
    }
    for (std::size_t i = 0; i < book.worksheetCount(); ++i) {
        const xlsx::Worksheet& sheet = book.worksheet(i);
        out << "S ";
        putText(out, sheet.name());
        for (const auto& [column, record] : sheet.columns())
            out << "W " << column << ' ' << book.millimetresToCharacters(record.width) << '\n';
        for (const auto& [row, cells] : sheet.rows()) {
            if (cells.record)
                out << "H " << row << ' '
                    << double(cells.record->height) * xlsx::pointsPerMillimetre << '\n';
            for (const auto& cell : cells.cells) {
                const char kind = cell.content == xlsx::CellContent::Number ? 'N'
                                  : cell.content == xlsx::CellContent::Text ? 'T'
                                                                            : 'B';
                out << kind << ' ' << row << ' ' << cell.column << ' ' << cell.format;
                if (kind == 'N')
                    out << ' ' << cell.number << '\n';
                else if (kind == 'T') {
                    out << ' ';
                    putText(out, std::string(cell.text.view()));
                } else
                    out << '\n';
            }
        }
    }
    return out.str();
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

// A folder of its own holding the data file and the peer's cell file, current while it lives.
class SmallReportFolder {
public:
    SmallReportFolder()
        : m_folder(fs::temp_directory_path() /
                   ("talvinor-small-report-bench-" + std::to_string(::getpid()))),
          m_previous(fs::current_path()) {
        fs::create_directories(m_folder / "tmp");
        fs::current_path(m_folder);
        // The program's private folders go here: at its start a run removes what it takes
        // for leftovers of killed runs in its temporary folder, and the system's is shared.
        if (const char* temporary = std::getenv("TMPDIR"))
            m_temporary = temporary;
        setenv("TMPDIR", (m_folder / "tmp").c_str(), 1);
        const auto input = bench::inventoryOf(items);
        const auto inputs = inputsOf(input);
        writeFile("inventory.data", store::saveToBytes({}, {inputs, {}}));
        const auto prepared = engine::prepare(session::preparationInput(inputs));
        xlsx::Workbook book;
        reports::fillReportWorkbook(book, session::reportInputs(inputs, prepared.preview),
                                    prepared.globals, 2026, [](int) {});
        writeFile("cells.txt", cellFileOf(book));
    }
    ~SmallReportFolder() {
        fs::current_path(m_previous);
        if (m_temporary)
            setenv("TMPDIR", m_temporary->c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    SmallReportFolder(const SmallReportFolder&) = delete;
    SmallReportFolder& operator=(const SmallReportFolder&) = delete;

private:
    fs::path m_folder;
    fs::path m_previous;
    std::optional<std::string> m_temporary; // TMPDIR before
};

// Seconds from fork to the exit of the program with these arguments, its output thrown away;
// negative when it did not end with status 0.
double runProcess(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The built program, or the one TALVINOR_BENCH_PROGRAM names (another build, for a comparison).
std::string program() {
    const char* other = std::getenv("TALVINOR_BENCH_PROGRAM");
    return other && *other ? other : TALVINOR_PROGRAM;
}

const std::vector<std::string> ours = {program(), "--report", "inventory.data", "--xlsx"};
const std::vector<std::string> peer = {SMALL_REPORT_PEER, "cells.txt", "peer.xlsx"};

// Our command and the peer, one after the other in each iteration, so that both meet the same
// load; the time is ours, the counters give both and their ratio. False when either failed.
bool runPaired(benchmark::State& state, const std::vector<std::string>& command) {
    double ourSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        const double our = runProcess(command);
        const double their = runProcess(peer);
        if (our < 0 || their < 0) {
            state.SkipWithError("the program or the peer failed");
            return false;
        }
        ourSeconds += our;
        peerSeconds += their;
        state.SetIterationTime(our);
    }
    const double runs = double(state.iterations());
    state.counters["ours_ms"] = 1000 * ourSeconds / runs;
    state.counters["peer_ms"] = 1000 * peerSeconds / runs;
    state.counters["ratio"] = ourSeconds / peerSeconds;
    return true;
}

// Our report and the peer, one after the other in each iteration; the time is ours.
void SmallReportAgainstLibxlsxwriter(benchmark::State& state) {
    const SmallReportFolder folder;
    // The first run makes the data folder; the measured ones replace what it wrote.
    if (runProcess(ours) < 0 || runProcess(peer) < 0) {
        state.SkipWithError("the report or the peer failed");
        return;
    }
    if (!runPaired(state, ours))
        return;
    std::error_code ec;
    state.counters["report_kB"] = double(fs::file_size("_12_3_заверитель.xlsx", ec)) / 1e3;
    state.counters["peer_kB"] = double(fs::file_size("peer.xlsx", ec)) / 1e3;
}
BENCHMARK(SmallReportAgainstLibxlsxwriter)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// The floor of any run of the program: `talvinor --version`, beside the peer.
void VersionAgainstLibxlsxwriter(benchmark::State& state) {
    const SmallReportFolder folder;
    const std::vector<std::string> version = {program(), "--version"};
    runPaired(state, version);
}
BENCHMARK(VersionAgainstLibxlsxwriter)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

} // namespace

BENCHMARK_MAIN();
