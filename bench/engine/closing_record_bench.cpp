// Preparation of inventories of 10^4 to 10^6 numbers with about a tenth of the numbers in each
// category list (single numbers and short ranges) and a hundredth letter-suffixed; the written
// algorithm on the same inputs; and the bare formatting of the grid text as the floor.
#include "engine/closing_record.h"
#include "engine_oracle.h"
#include "inventory.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <random>
#include <string>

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
