// The reports of a whole inventory as the user gets them: the preparation, then reporttoexcel
// (or reporttoword through the built-in document server) with its shared steps, the document
// written to disk. Each run happens in a
// child process of its own, so that its peak resident memory is its own and not that of an
// earlier, larger shape: peak_RSS_MB is the child's (getrusage through wait4).
//
// The shapes: the benchmark inventory (bench/support/inventory.h) at 10^5 and 10^6; 10^6 items
// all in «Пропущенные» («1-1000000»), and the 2·10^6 items of the largest inventory; 10^6 items of
// which the first 500,000 are letter-suffixed («Литерные» = «1-500000», 1.5·10^6 items); one number
// with 48,064 letter-suffixed items, whose suffixes run to 1,657 apostrophes (refused: refused_runs
// counts it); the same number with as many letter-suffixed items as the preparation accepts; and
// the densest report, with the most cells and shared strings an accepted inventory can have.
// The Word report of the benchmark inventory runs beside the spreadsheet's, and the end of the
// run prints its time against the spreadsheet's. The spreadsheet report runs again on 1 to 15
// cores (the end of the run prints 8 against 2), against libxlsxwriter writing the same cells,
// and against pigz -4 compressing the report's own XML on as many threads.
#include "automation/automation_default.h"
#include "engine/item_sequence.h"
#include "inventory.h"
#include "ooxml/zip_archive.h"
#include "reports/spreadsheet_report.h"
#include "reports/word_report.h"
#include "store/file_writer.h"
#include "xlsx/workbook.h"
#include "xlsx/xlsx_writer.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zip.h>

#ifdef TALVINOR_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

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
        store::systemFileWriter().write("talvinor.ini", "[x]\r\n");
        store::systemFileWriter().copy("talvinor.ini", "data/" + reportName + ".data");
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

const char* const reportFile = "_12_3_заверитель.xlsx";

// The largest uncompressed entry of the written package, in bytes.
std::uint64_t largestPart(const char* file) {
    int error = 0;
    zip_t* archive = zip_open(file, ZIP_RDONLY, &error);
    if (!archive)
        return 0;
    std::uint64_t largest = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) == 0)
            largest = std::max<std::uint64_t>(largest, stat.size);
    }
    zip_discard(archive);
    return largest;
}

enum class Outcome { Written = 0, Refused = 3, Failed = 4 };
enum class Report { Spreadsheet, Word };

const char* fileOf(Report report) {
    return report == Report::Word ? "_12_3_заверитель.docx" : reportFile;
}

// Keeps the calling process to the first `cores` of the cores it may run on; false when it has
// fewer.
bool keepToCores(int cores) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < cores)
        return false;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &kept);
            ++taken;
        }
    return sched_setaffinity(0, sizeof kept, &kept) == 0;
}

// The processor time of a child that has ended, user and system, in seconds.
double processorSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + 1e-6 * double(t.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The preparation and the report in a child process; the child's peak resident memory and,
// when asked, its processor time. With `cores` the child runs on that many cores only (and
// the writer starts as many threads).
Outcome runInChild(const engine::PreparationInput& input, double& peakMegabytes,
                   Report report = Report::Spreadsheet, int cores = 0,
                   double* cpuSeconds = nullptr) {
    const pid_t child = fork();
    if (child == 0) {
        if (cores > 0 && !keepToCores(cores))
            _exit(int(Outcome::Failed));
        int code = int(Outcome::Written);
        try {
            BenchHost host;
            const auto result = engine::prepare(input);
            if (report == Report::Word) {
                const auto factory = automation::makeDefaultAutomationFactory(host.opener());
                reports::reporttoword(host, inputsOf(input, result), result.globals, *factory);
            } else {
                reports::reporttoexcel(host, inputsOf(input, result), result.globals);
            }
        } catch (const engine::InventoryTooLarge&) {
            code = int(Outcome::Refused);
        } catch (...) {
            code = int(Outcome::Failed);
        }
        _exit(code);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return Outcome::Failed;
    peakMegabytes = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    if (cpuSeconds)
        *cpuSeconds = processorSeconds(usage);
    return Outcome(WEXITSTATUS(status));
}

// A folder of its own with a data folder, current while it lives, for the reports' files.
class BenchFolder {
public:
    BenchFolder()
        : m_folder(std::filesystem::temp_directory_path() /
                   ("talvinor-report-bench-" + std::to_string(::getpid()))),
          m_previous(std::filesystem::current_path()) {
        std::filesystem::create_directories(m_folder / "data");
        std::filesystem::current_path(m_folder);
    }
    ~BenchFolder() {
        std::filesystem::current_path(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_previous;
};

// Seconds of one run (fork to exit) by report and inventory size, for the ratio at the end.
std::map<std::pair<Report, long>, double>& runSeconds() {
    static std::map<std::pair<Report, long>, double> seconds;
    return seconds;
}

// size, when given, keys the run's time for the ratio at the end.
void runReport(benchmark::State& state, const engine::PreparationInput& input,
               Report report = Report::Spreadsheet, long size = 0) {
    const BenchFolder folder;

    const char* file = fileOf(report);
    double peak = 0;
    double refused = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::filesystem::remove(file);
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = runInChild(input, peak, report);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (outcome == Outcome::Failed) {
            state.SkipWithError("the report failed");
            break;
        }
        refused += outcome == Outcome::Refused ? 1 : 0;
    }
    if (state.iterations() > 0 && size > 0)
        runSeconds()[{report, size}] = seconds / double(state.iterations());
    std::error_code ec;
    const auto fileSize = std::filesystem::file_size(file, ec);
    state.counters["file_MB"] = ec ? 0.0 : double(fileSize) / 1e6;
    state.counters["largest_part_MB"] = double(largestPart(file)) / 1e6;
    state.counters["peak_RSS_MB"] = peak;
    state.counters["refused_runs"] = refused;
    state.counters["cores"] = double(std::thread::hardware_concurrency());
}

engine::PreparationInput rangeOf(int last) {
    engine::PreparationInput input;
    input.fond = std::string("12");
    input.Opic = std::string("3");
    input.delo = std::string("1");
    input.list = std::to_string(last);
    return input;
}

// One number written `times` times in «Литерные»: as many letter-suffixed items on it.
engine::PreparationInput oneNumberLettered(int times) {
    auto input = rangeOf(1);
    input.literalist.reserve(std::size_t(times) * 2);
    for (int i = 0; i < times; ++i)
        input.literalist.append("1 ");
    return input;
}

// The most letter-suffixed items on one number that the preparation still accepts.
int mostAcceptedOnOneNumber() {
    int accepted = 1;
    int refused = 48'064;
    while (refused - accepted > 1) {
        const int middle = accepted + (refused - accepted) / 2;
        double ignored = 0;
        (runInChild(oneNumberLettered(middle), ignored) == Outcome::Refused ? refused : accepted) =
            middle;
    }
    return accepted;
}

void BenchmarkInventory(benchmark::State& state) {
    runReport(state, bench::inventoryOf(int(state.range(0))), Report::Spreadsheet,
              long(state.range(0)));
}
BENCHMARK(BenchmarkInventory)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The Word report of the same inventory through the built-in document server.
void WordReport(benchmark::State& state) {
    runReport(state, bench::inventoryOf(int(state.range(0))), Report::Word, long(state.range(0)));
}
BENCHMARK(WordReport)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void AllSkipped(benchmark::State& state) {
    auto input = rangeOf(1'000'000);
    input.passlist = std::string("1-1000000");
    runReport(state, input);
}
BENCHMARK(AllSkipped)->Unit(benchmark::kMillisecond)->Iterations(3);

// The most items an inventory may have, every one skipped.
void LargestAllSkipped(benchmark::State& state) {
    auto input = rangeOf(2'000'000);
    input.passlist = std::string("1-2000000");
    runReport(state, input);
}
BENCHMARK(LargestAllSkipped)->Unit(benchmark::kMillisecond)->Iterations(3);

void HalfLetterSuffixed(benchmark::State& state) {
    auto input = rangeOf(1'000'000);
    input.literalist = std::string("1-500000");
    runReport(state, input);
}
BENCHMARK(HalfLetterSuffixed)->Unit(benchmark::kMillisecond)->Iterations(3);

// The most cells a report can hold: 10^6 numbers each with one letter-suffixed item, every one
// of the 2·10^6 items in «Пропущенные», the letter-suffixed ones named one by one there.
void Densest(benchmark::State& state) {
    auto input = rangeOf(1'000'000);
    input.literalist = std::string("1-1000000");
    input.passlist = std::string("1-1000000");
    input.passlist.reserve(12'000'000);
    for (int i = 1; i <= 1'000'000; ++i)
        input.passlist.append(" ").append(std::to_string(i)).append("а");
    runReport(state, input);
}
BENCHMARK(Densest)->Unit(benchmark::kMillisecond)->Iterations(3);

// Still more cells: 68,965 numbers with 28 letter-suffixed items each (1,999,985 items, the
// suffixes without apostrophes), every item in «Пропущенные», the letter-suffixed ones named
// one by one there (15 MB of list).
void DensestLettered(benchmark::State& state) {
    constexpr int numbers = 68'965;
    auto input = rangeOf(numbers);
    for (int k = 0; k < 28; ++k)
        input.literalist.append("1-").append(std::to_string(numbers)).append(" ");
    input.passlist = "1-" + std::to_string(numbers);
    for (int i = 1; i <= numbers; ++i)
        for (int k = 0; k < 28; ++k) {
            input.passlist.append(" ").append(std::to_string(i));
            engine::appendLiterSuffix(input.passlist, k);
        }
    runReport(state, input);
}
BENCHMARK(DensestLettered)->Unit(benchmark::kMillisecond)->Iterations(3);

void ApostrophesRefused(benchmark::State& state) {
    runReport(state, oneNumberLettered(48'064));
}
BENCHMARK(ApostrophesRefused)->Unit(benchmark::kMillisecond)->Iterations(3);

void ApostrophesAtTheBound(benchmark::State& state) {
    int times = 0;
    {
        const BenchFolder folder; // the trial reports land there
        times = mostAcceptedOnOneNumber();
    }
    state.counters["letter_items"] = times;
    runReport(state, oneNumberLettered(times));
}
BENCHMARK(ApostrophesAtTheBound)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole report of the benchmark inventory in a child kept to 1, 2, 4, 8 or 15 cores; the
// end of the run prints how much faster 8 cores are than 2.
std::map<int, double>& secondsOnCores() {
    static std::map<int, double> seconds;
    return seconds;
}

void ReportOnCores(benchmark::State& state) {
    const BenchFolder folder;
    const int cores = int(state.range(0));
    const auto input = bench::inventoryOf(1'000'000);
    double peak = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (runInChild(input, peak, Report::Spreadsheet, cores) != Outcome::Written) {
            state.SkipWithError("the report failed, or this machine has fewer cores");
            return;
        }
        const double run =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += run;
        state.SetIterationTime(run);
    }
    secondsOnCores()[cores] = seconds / double(state.iterations());
    state.counters["peak_RSS_MB"] = peak;
}
BENCHMARK(ReportOnCores)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Where pigz is on the PATH; empty when it is not installed.
std::string pigzProgram() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto folder = rest.substr(0, colon);
        const std::string candidate = std::string(folder) + "/pigz";
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
    }
    return {};
}

// Seconds of `pigz -4 -p threads` compressing the file to /dev/null, start to exit; its
// processor time into cpuSeconds.
double runPigz(const std::string& program, const std::string& file, unsigned threads,
               double& cpuSeconds) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0)
            _exit(127);
        const std::string count = std::to_string(threads);
        execl(program.c_str(), "pigz", "-4", "-p", count.c_str(), "-c", file.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    cpuSeconds = processorSeconds(usage);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole report of the benchmark inventory (a child process, fork to exit) against pigz -4
// on as many threads compressing the very XML of the report's parts, one after the other in
// each iteration; ratio is ours / pigz. The processor time of both beside (ours_cpu_ms,
// pigz_cpu_ms): the work each does, which a loaded machine shares out but does not change.
// Skipped where pigz is not installed.
void AgainstPigz(benchmark::State& state) {
    const std::string pigz = pigzProgram();
    if (pigz.empty()) {
        state.SkipWithError("pigz is not installed");
        return;
    }
    const BenchFolder folder;
    const auto input = bench::inventoryOf(1'000'000);
    std::uint64_t xmlBytes = 0;
    {
        const auto result = engine::prepare(input);
        xlsx::Workbook book;
        reports::fillReportWorkbook(
            book, inputsOf(input, result), result.globals, 2026, [](int) {},
            reports::GridCells::Streamed);
        std::string xml;
        for (auto& entry : xlsx::packageEntries(book))
            xml += entry.data;
        xmlBytes = xml.size();
        store::systemFileWriter().write("report.xml", xml);
    }
    const unsigned threads = ooxml::zip::CompressionWorkers::defaultThreads();
    double ours = 0, peer = 0, peak = 0, oursCpu = 0, peerCpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        double cpu = 0;
        if (runInChild(input, peak, Report::Spreadsheet, 0, &cpu) != Outcome::Written) {
            state.SkipWithError("the report failed");
            return;
        }
        const double run =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        oursCpu += cpu;
        const double pigzRun = runPigz(pigz, "report.xml", threads, cpu);
        if (pigzRun < 0) {
            state.SkipWithError("pigz failed");
            return;
        }
        peerCpu += cpu;
        ours += run;
        peer += pigzRun;
        state.SetIterationTime(run);
    }
    state.counters["pigz_ms"] = 1000 * peer / double(state.iterations());
    state.counters["ours_cpu_ms"] = 1000 * oursCpu / double(state.iterations());
    state.counters["pigz_cpu_ms"] = 1000 * peerCpu / double(state.iterations());
    state.counters["ratio"] = ours / peer;
    state.counters["xml_MB"] = double(xmlBytes) / 1e6;
    state.counters["threads"] = threads;
}
BENCHMARK(AgainstPigz)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef TALVINOR_HAVE_XLSXWRITER
// libxlsxwriter (default mode) writing the cells of our report's workbook with the same
// formats, widths and heights: the peer of the whole report.
void writeWithLibxlsxwriter(const xlsx::Workbook& book, const char* file) {
    lxw_workbook* peer = workbook_new(file);
    std::vector<lxw_format*> formats;
    for (const auto& format : book.cellFormats()) {
        lxw_format* f = workbook_add_format(peer);
        const xlsx::Font& font = book.fonts().at(format.font.value_or(0));
        format_set_font_name(f, font.name.c_str());
        format_set_font_size(f, font.size);
        if (font.style.has(xlsx::FontStyle::Bold))
            format_set_bold(f);
        if (format.horizontal == xlsx::HorizontalAlignment::Right)
            format_set_align(f, LXW_ALIGN_RIGHT);
        formats.push_back(f);
    }
    for (std::size_t i = 0; i < book.worksheetCount(); ++i) {
        const xlsx::Worksheet& sheet = book.worksheet(i);
        lxw_worksheet* out = workbook_add_worksheet(peer, sheet.name().c_str());
        for (const auto& [column, record] : sheet.columns())
            worksheet_set_column(out, lxw_col_t(column), lxw_col_t(column),
                                 book.millimetresToCharacters(record.width), nullptr);
        for (const auto& [row, cells] : sheet.rows()) {
            if (cells.record)
                worksheet_set_row(out, lxw_row_t(row),
                                  double(cells.record->height) * xlsx::pointsPerMillimetre,
                                  nullptr);
            for (const auto& cell : cells.cells) {
                lxw_format* f = formats.at(cell.format);
                const auto r = lxw_row_t(row);
                const auto c = lxw_col_t(cell.column);
                if (cell.content == xlsx::CellContent::Number)
                    worksheet_write_number(out, r, c, cell.number, f);
                else if (cell.content == xlsx::CellContent::Text)
                    worksheet_write_string(out, r, c, std::string(cell.text.view()).c_str(), f);
                else
                    worksheet_write_blank(out, r, c, f);
            }
        }
    }
    if (workbook_close(peer) != LXW_NO_ERROR)
        throw std::runtime_error("libxlsxwriter failed");
}

// The whole report of the benchmark inventory in this process (preparation, report, file)
// against libxlsxwriter writing the same cells; ratio is ours / libxlsxwriter.
void AgainstLibxlsxwriter(benchmark::State& state) {
    const BenchFolder folder;

    const auto input = bench::inventoryOf(int(state.range(0)));
    BenchHost host;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        const auto result = engine::prepare(input);
        reports::reporttoexcel(host, inputsOf(input, result), result.globals);
        const auto reported = clock::now();
        {
            xlsx::Workbook book;
            reports::fillReportWorkbook(book, inputsOf(input, result), result.globals, 2026,
                                        [](int) {});
            const auto filled = clock::now();
            writeWithLibxlsxwriter(book, "peer.xlsx");
            peer += std::chrono::duration<double>(clock::now() - filled).count();
        }
        const double seconds = std::chrono::duration<double>(reported - start).count();
        ours += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["peer_ms"] = 1000 * peer / double(state.iterations());
    state.counters["ratio"] = ours / peer;
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.counters["threads"] = ooxml::zip::CompressionWorkers::defaultThreads();
}
BENCHMARK(AgainstLibxlsxwriter)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
#endif

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [key, word] : runSeconds()) {
        if (key.first != Report::Word)
            continue;
        const auto spreadsheet = runSeconds().find({Report::Spreadsheet, key.second});
        if (spreadsheet != runSeconds().end())
            std::printf("%ld items: the Word report %.0f ms, the spreadsheet report %.0f ms: "
                        "%.2fx\n",
                        key.second, 1e3 * word, 1e3 * spreadsheet->second,
                        word / spreadsheet->second);
    }
    const auto& cores = secondsOnCores();
    if (cores.count(2) && cores.count(8))
        std::printf("the report on 8 cores %.0f ms, on 2 cores %.0f ms: %.2fx as fast\n",
                    1e3 * cores.at(8), 1e3 * cores.at(2), cores.at(2) / cores.at(8));
    return 0;
}
