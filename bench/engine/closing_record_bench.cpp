// Preparation of inventories of 10^4 to 10^6 numbers with about a tenth of the numbers in each
// category list (single numbers and short ranges) and a hundredth letter-suffixed; the written
// algorithm on the same inputs; and the bare formatting of the grid text as the floor.
#include "engine/closing_record.h"
#include "engine_oracle.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <random>
#include <string>

namespace {

using talvinor::engine::PreparationInput;

std::string listOf(std::mt19937& random, int last, double singles, double ranges,
                   std::vector<int>* members = nullptr) {
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::uniform_int_distribution<int> length(2, 10);
    std::string text;
    for (int i = 1; i <= last;) {
        const double c = coin(random);
        if (!text.empty() && (c < singles || c < singles + ranges))
            text.push_back(' ');
        if (c < singles) {
            text += std::to_string(i);
            if (members)
                members->push_back(i);
            ++i;
        } else if (c < singles + ranges) {
            const int upper = std::min(last, i + length(random) - 1);
            text.append(std::to_string(i)).append("-").append(std::to_string(upper));
            if (members)
                for (int j = i; j <= upper; ++j)
                    members->push_back(j);
            i = upper + 1;
        } else {
            ++i;
        }
    }
    return text;
}

PreparationInput inventoryOf(int size) {
    std::mt19937 random(2022);
    PreparationInput input;
    input.fond = std::string("12");
    input.Opic = std::string("3");
    input.delo = std::string("1");
    input.list = std::to_string(size);
    // 7% single numbers and 0.5% ranges of 2 to 10 numbers: about 10% of the numbers.
    input.passlist = listOf(random, size, 0.07, 0.005);
    input.obnlist = listOf(random, size, 0.07, 0.005);
    input.neobnlist = listOf(random, size, 0.07, 0.005);
    input.outlist = listOf(random, size, 0.07, 0.005);
    input.unolist = listOf(random, size, 0.07, 0.005);
    std::vector<int> lettered;
    input.literalist = listOf(random, size, 0.008, 0.0004, &lettered);
    // A tenth of the letter-suffixed files stand in a category list too.
    std::string* lists[] = {&input.passlist, &input.obnlist, &input.neobnlist, &input.outlist,
                            &input.unolist};
    for (std::size_t i = 0; i < lettered.size(); i += 10)
        lists[i % 5]->append(" ").append(std::to_string(lettered[i])).append("а");
    return input;
}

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

void WrittenAlgorithm(benchmark::State& state) {
    const PreparationInput input = inventoryOf(int(state.range(0)));
    std::int32_t items = 0;
    for (auto _ : state) {
        auto result = talvinor::oracle::creatorClick(input);
        items = result.globals.itemcount;
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(WrittenAlgorithm)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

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
