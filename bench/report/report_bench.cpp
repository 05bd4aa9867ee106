// The reports of a whole inventory as the user gets them: the preparation, then
// reporttoexcel or reporttoword (through the built-in document server) with their shared
// steps, the document written to disk. Reports the peak resident memory of each benchmark
// alongside the time, and at the end the Word report's time against the spreadsheet's.
#include "automation/automation_default.h"
#include "inventory.h"
#include "reports/spreadsheet_report.h"
#include "reports/word_report.h"
#include "store/file_writer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using namespace talvinor;

class NullOpener : public automation::DocumentOpener {
public:
    void open(const std::filesystem::path&) noexcept override {}
};

// Everything the shared steps need, without a window.
class BenchHost : public reports::ReportHost {
public:
    void setProgressRange(int, int maximum) override { m_maximum = maximum; }
    void setProgressPosition(int) override {}
    int progressMaximum() const override { return m_maximum; }
    void saveSnapshot(const std::string& reportName) override {
        store::writeFileAtomically("talvinor.ini", "[x]\r\n");
        store::copyFile("talvinor.ini", "data/" + reportName + ".data");
    }
    void information(const std::string&) override {}
    automation::DocumentOpener& opener() override { return m_opener; }
    int currentYear() const override { return 2026; }

private:
    int m_maximum = 0;
    NullOpener m_opener;
};

reports::ReportInputs inputsOf(const engine::PreparationInput& in,
                               const engine::PreparationResult& result) {
    reports::ReportInputs texts;
    texts.fond = in.fond;
    texts.Opic = in.Opic;
    texts.delo = in.delo;
    texts.list = in.list;
    texts.preview = result.preview;
    return texts;
}

// The process's peak resident memory since the last reset (VmHWM), so that each benchmark
// shows its own peak rather than the largest of all that ran before it.
// What an earlier benchmark freed goes back to the system first, or it would count.
void resetPeakResident() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0; // kilobytes
    }
    return 0;
}

// Seconds per report by benchmark name and inventory size, for the ratios printed at the end.
std::map<std::pair<std::string, long>, double>& reportSeconds() {
    static std::map<std::pair<std::string, long>, double> seconds;
    return seconds;
}

// A scratch folder with its data folder as the current folder for one benchmark's lifetime.
class ScratchFolder {
public:
    ScratchFolder()
        : m_folder(std::filesystem::temp_directory_path() /
                   ("talvinor-report-bench-" + std::to_string(::getpid()))),
          m_previous(std::filesystem::current_path()) {
        std::filesystem::create_directories(m_folder / "data");
        std::filesystem::current_path(m_folder);
    }
    ~ScratchFolder() {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
    }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_previous;
};

// Runs one report per iteration on a fresh preparation and records size, peak and time.
template <typename Report>
void runReport(benchmark::State& state, const char* name, const char* file, Report report) {
    ScratchFolder folder;
    const auto input = bench::inventoryOf(int(state.range(0)));
    resetPeakResident();
    std::uintmax_t fileSize = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = engine::prepare(input);
        report(inputsOf(input, result), result.globals);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fileSize = std::filesystem::file_size(file);
    }
    state.counters["file_MB"] = double(fileSize) / 1e6;
    state.counters["peak_RSS_MB"] = peakResidentMegabytes();
    reportSeconds()[{name, long(state.range(0))}] = seconds / double(state.iterations());
}

void SpreadsheetReport(benchmark::State& state) {
    BenchHost host;
    runReport(state, "spreadsheet", "_12_3_заверитель.xlsx",
              [&](const reports::ReportInputs& inputs, const engine::EngineGlobals& globals) {
                  reports::reporttoexcel(host, inputs, globals);
              });
}

void WordReport(benchmark::State& state) {
    BenchHost host;
    const auto factory = automation::makeDefaultAutomationFactory(host.opener());
    runReport(state, "word", "_12_3_заверитель.docx",
              [&](const reports::ReportInputs& inputs, const engine::EngineGlobals& globals) {
                  reports::reporttoword(host, inputs, globals, *factory);
              });
}

BENCHMARK(SpreadsheetReport)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(WordReport)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The Word report against the spreadsheet report of the same inventory.
    const auto& seconds = reportSeconds();
    for (const auto& [key, word] : seconds) {
        if (key.first != "word")
            continue;
        const auto spreadsheet = seconds.find({"spreadsheet", key.second});
        if (spreadsheet != seconds.end())
            std::printf("%ld items: Word report %.0f ms, spreadsheet report %.0f ms, %.2fx\n",
                        key.second, word * 1e3, spreadsheet->second * 1e3,
                        word / spreadsheet->second);
    }
    return 0;
}
