// Preparation of inventories of 10^4 to 10^6 numbers with about a tenth of the numbers in each
// category list (single numbers and short ranges) and a hundredth letter-suffixed; the written
// algorithm on the same inputs; the preparation in a fresh process, as the reports' child runs
// it; and the bare formatting of the grid text as the floor.
#include "engine/closing_record.h"
#include "engine_oracle.h"
#include "inventory.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <chrono>
#include <random>
#include <string>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using talvinor::bench::inventoryOf;
using talvinor::engine::PreparationInput;

void Prepare(benchmark::State& state) {
    const PreparationInput input = inventoryOf(int(state.range(0)));
    std::int32_t items = 0;
    for (auto _ : state) {
        auto result = talvinor::engine::prepare(input);
        items = result.globals.itemcount;
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(Prepare)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

#ifdef __linux__
// One preparation in a forked child, which has none of the memory that a long-lived process
// keeps from run to run: every page of its texts is new to it. child_cpu_ms is the child's
// processor time, all threads, from fork to exit.
void PrepareInFreshProcess(benchmark::State& state) {
    const PreparationInput input = inventoryOf(int(state.range(0)));
    (void)talvinor::engine::prepare(input); // the parent's heap as after a run
    double cpu = 0;
    for (auto _ : state) {
        int pipe[2];
        if (::pipe(pipe) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            const auto start = std::chrono::steady_clock::now();
            const auto result = talvinor::engine::prepare(input);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const bool written =
                result.globals.itemcount > 0 &&
                ::write(pipe[1], &seconds, sizeof seconds) == ssize_t(sizeof seconds);
            ::_exit(written ? 0 : 1);
        }
        ::close(pipe[1]);
        double seconds = 0;
        const bool read = ::read(pipe[0], &seconds, sizeof seconds) == ssize_t(sizeof seconds);
        ::close(pipe[0]);
        int status = 0;
        rusage usage{};
        if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0 || !read) {
            state.SkipWithError("the child failed");
            return;
        }
        cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        state.SetIterationTime(seconds);
    }
    state.counters["child_cpu_ms"] = 1000 * cpu / double(state.iterations());
}
BENCHMARK(PrepareInFreshProcess)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);
#endif

void ReferenceAlgorithm(benchmark::State& state) {
    const PreparationInput input = inventoryOf(int(state.range(0)));
    std::int32_t items = 0;
    for (auto _ : state) {
        auto result = talvinor::oracle::creatorClick(input);
        items = result.globals.itemcount;
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(ReferenceAlgorithm)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Only the grid text of plain numbers, ten to a row: the least any preparation must do.
void FormatGrid(benchmark::State& state) {
    const auto size = std::int32_t(state.range(0));
    for (auto _ : state) {
        std::string grid;
        grid.reserve(std::size_t(size) * 9);
        grid = "\n\t";
        char buffer[16];
        for (std::int32_t i = 1; i <= size; ++i) {
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, i).ptr;
            grid.append(buffer, end);
            grid.push_back('\t');
            if (i % 10 == 0)
                grid.append("\n\t");
        }
        benchmark::DoNotOptimize(grid);
    }
    state.SetItemsProcessed(state.iterations() * size);
}
BENCHMARK(FormatGrid)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
