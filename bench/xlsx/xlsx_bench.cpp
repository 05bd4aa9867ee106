// The check sheet of a 10^6-item inventory written by our writer, by libxlsxwriter with the
// same cells and formats, and the bare cost of deflating the same XML bytes with zlib.
//
// The grid: 100,000 rows of ten items in columns B to K, each row 24 pt high, every cell
// right-aligned Times New Roman 16 pt; an item with a category (about 40 %) is a text such as
// "п123", the others are numbers. Peak memory is the process's, so run one benchmark per
// process to read it (bench/xlsx/run.sh does).
#include "store/file_writer.h"
#include "xlsx/workbook.h"
#include "xlsx/xlsx_writer.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

#ifdef TALVINOR_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace talvinor;
using namespace talvinor::xlsx;

constexpr int itemCount = 1000000;
constexpr int perRow = 10;
constexpr int firstGridRow = 11; // below the preview block, as in the report

struct Item {
    double number;    // when text is empty
    std::string text; // marker and number, e.g. "п123"
};

// Deterministic: the same items in every benchmark and every run.
const std::vector<Item>& items() {
    static const std::vector<Item> all = [] {
        const char* markers[] = {"п", "о", "н", "в", "нп"};
        std::vector<Item> v;
        v.reserve(itemCount);
        std::uint32_t state = 12345;
        for (int i = 1; i <= itemCount; ++i) {
            state = state * 1664525u + 1013904223u;
            if ((state >> 8) % 100 < 40)
                v.push_back({0, std::string(markers[(state >> 4) % 5]) + std::to_string(i)});
            else
                v.push_back({double(i), {}});
        }
        return v;
    }();
    return all;
}

void fillCheckSheet(Workbook& book) {
    book.setDefaultFont("Times New Roman", 10);
    auto& sheet = book.addWorksheet("Проверка наличия");
    book.addWorksheet("Заверитель");
    const auto& all = items();
    for (int i = 0; i < itemCount; ++i) {
        const int row = firstGridRow + i / perRow;
        const int column = 1 + i % perRow;
        if (column == 1)
            sheet.setRowHeight(row, 24);
        sheet.setColumnWidth(column, 7.03);
        if (all[std::size_t(i)].text.empty())
            sheet.writeNumber(row, column, all[std::size_t(i)].number);
        else
            sheet.writeText(row, column, all[std::size_t(i)].text);
        sheet.setHorizontalAlignment(row, column, HorizontalAlignment::Right);
        sheet.setFontSize(row, column, 16);
    }
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// What is resident now, after handing freed heap back to the system: earlier runs of the same
// benchmark leave freed memory behind.
double residentMegabytes() {
    malloc_trim(0);
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The process's peak, and how far it rose above what was resident before the measured work
// (the items of the inventory and any prepared model). Meaningful when the benchmark runs
// alone in its process.
void reportMemory(benchmark::State& state, double residentBefore) {
    const double peak = peakMegabytes();
    state.counters["peak_MiB"] = peak;
    state.counters["rise_MiB"] = peak - residentBefore;
}

std::filesystem::path outputFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("talvinor_bench_" + name + ".xlsx");
}

void reportFile(benchmark::State& state, const std::filesystem::path& file, double before) {
    state.counters["file_MB"] = double(std::filesystem::file_size(file)) / 1e6;
    reportMemory(state, before);
    std::filesystem::remove(file);
}

// Ours: fill the model and write the file (built in memory, one atomic write with fsync), the
// package compressed by as many threads as the argument says (0: one per core, as the
// program does).
void BM_Ours_FillAndWriteFile(benchmark::State& state) {
    items();
    const auto threads = state.range(0) == 0 ? ooxml::zip::CompressionWorkers::defaultThreads()
                                             : unsigned(state.range(0));
    const double before = residentMegabytes();
    const auto file = outputFile("ours");
    for (auto _ : state) {
        Workbook book;
        fillCheckSheet(book);
        store::systemFileWriter().write(file, xlsx::package(book, compressionLevel, threads));
    }
    state.counters["threads"] = threads;
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    reportFile(state, file, before);
}

// Ours: fill the model alone.
void BM_Ours_FillOnly(benchmark::State& state) {
    items();
    const double before = residentMegabytes();
    for (auto _ : state) {
        Workbook book;
        fillCheckSheet(book);
        benchmark::DoNotOptimize(book.worksheet(0).rows().size());
    }
    reportMemory(state, before);
}

// Ours: the writer alone, from a filled model to the package in memory, at a given level.
void BM_Ours_WritePackage(benchmark::State& state) {
    Workbook book;
    fillCheckSheet(book);
    const int level = int(state.range(0));
    const double before = residentMegabytes();
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string bytes = xlsx::package(book, level, 1);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["file_MB"] = double(size) / 1e6;
    reportMemory(state, before);
}

// Ours: only the XML parts, without the ZIP container.
void BM_Ours_XmlOnly(benchmark::State& state) {
    Workbook book;
    fillCheckSheet(book);
    const double before = residentMegabytes();
    std::size_t size = 0;
    for (auto _ : state) {
        const auto entries = xlsx::packageEntries(book);
        size = 0;
        for (const auto& e : entries)
            size += e.data.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["xml_MB"] = double(size) / 1e6;
    reportMemory(state, before);
}

// zlib alone: raw Deflate and CRC-32 of exactly the bytes of our parts, as a ZIP writer must do
// at the least, with the parameters libzip uses.
void BM_Zlib_DeflateSameXml(benchmark::State& state) {
    Workbook book;
    fillCheckSheet(book);
    const auto entries = xlsx::packageEntries(book);
    const int level = int(state.range(0));
    std::string out;
    std::size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const auto& e : entries) {
            z_stream z{};
            if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
                throw std::runtime_error("deflateInit2");
            out.resize(deflateBound(&z, uLong(e.data.size())));
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data.data()));
            z.avail_in = uInt(e.data.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            if (deflate(&z, Z_FINISH) != Z_STREAM_END)
                throw std::runtime_error("deflate");
            total += z.total_out;
            deflateEnd(&z);
            benchmark::DoNotOptimize(
                crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
        }
    }
    state.counters["deflated_MB"] = double(total) / 1e6;
    state.counters["peak_MiB"] = peakMegabytes();
}

#ifdef TALVINOR_HAVE_XLSXWRITER
void xlsxwriterCheckSheet(const std::filesystem::path& file, bool constantMemory) {
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Проверка наличия");
    workbook_add_worksheet(book, "Заверитель");
    lxw_format* grid = workbook_add_format(book);
    format_set_font_name(grid, "Times New Roman");
    format_set_font_size(grid, 16);
    format_set_align(grid, LXW_ALIGN_RIGHT);
    // 7.03 line units of a 10-pt font are 13.37 characters.
    worksheet_set_column(sheet, 1, perRow, 13.37, nullptr);
    const auto& all = items();
    for (int i = 0; i < itemCount; ++i) {
        const lxw_row_t row = lxw_row_t(firstGridRow + i / perRow);
        const lxw_col_t column = lxw_col_t(1 + i % perRow);
        if (column == 1)
            worksheet_set_row(sheet, row, 24, nullptr);
        const Item& item = all[std::size_t(i)];
        if (item.text.empty())
            worksheet_write_number(sheet, row, column, item.number, grid);
        else
            worksheet_write_string(sheet, row, column, item.text.c_str(), grid);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("libxlsxwriter failed");
}

void BM_Libxlsxwriter_FillAndWriteFile(benchmark::State& state) {
    items();
    const double before = residentMegabytes();
    const auto file = outputFile("libxlsxwriter");
    for (auto _ : state)
        xlsxwriterCheckSheet(file, false);
    reportFile(state, file, before);
}

void BM_Libxlsxwriter_ConstantMemory(benchmark::State& state) {
    items();
    const double before = residentMegabytes();
    const auto file = outputFile("libxlsxwriter_cm");
    for (auto _ : state)
        xlsxwriterCheckSheet(file, true);
    reportFile(state, file, before);
}

BENCHMARK(BM_Libxlsxwriter_FillAndWriteFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libxlsxwriter_ConstantMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BENCHMARK(BM_Ours_FillAndWriteFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ours_FillOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_XmlOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_WritePackage)->Arg(xlsx::compressionLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib_DeflateSameXml)->Arg(xlsx::compressionLevel)->Unit(benchmark::kMillisecond);
// The levels side by side, to choose the writer's level from.
BENCHMARK(BM_Ours_WritePackage)
    ->Name("Levels/Ours_WritePackage")
    ->DenseRange(1, 9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib_DeflateSameXml)
    ->Name("Levels/Zlib_DeflateSameXml")
    ->DenseRange(1, 9)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
