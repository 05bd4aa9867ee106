// The spreadsheet report of a whole inventory as the user gets it: the preparation, then
// reporttoexcel with its shared steps, the workbook written to disk. Reports the peak
// resident memory of the process alongside the time.
#include "inventory.h"
#include "reports/spreadsheet_report.h"
#include "store/file_writer.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>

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

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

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

void SpreadsheetReport(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("talvinor-report-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "data");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);

    const auto input = bench::inventoryOf(int(state.range(0)));
    BenchHost host;
    std::uintmax_t fileSize = 0;
    for (auto _ : state) {
        const auto result = engine::prepare(input);
        reports::reporttoexcel(host, inputsOf(input, result), result.globals);
        fileSize = std::filesystem::file_size("_12_3_заверитель.xlsx");
    }
    state.counters["file_MB"] = double(fileSize) / 1e6;
    state.counters["peak_RSS_MB"] = peakResidentMegabytes();

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
BENCHMARK(SpreadsheetReport)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
