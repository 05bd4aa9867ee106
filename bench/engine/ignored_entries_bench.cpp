// Finding the ignored entries of all six lists of the benchmark inventory from their texts,
// as the window does when the lists are loaded; side by side with Prepare of the same inputs.
#include "engine/ignored_entries.h"
#include "inventory.h"

#include <benchmark/benchmark.h>

namespace {

using namespace talvinor;

void FindIgnoredEntries(benchmark::State& state) {
    const engine::PreparationInput input = bench::inventoryOf(int(state.range(0)));
    const engine::InventoryRange range = engine::readInventoryRange(input.delo, input.list);
    const std::string* categories[] = {&input.passlist, &input.obnlist, &input.neobnlist,
                                       &input.outlist, &input.unolist};
    std::size_t ignored = 0;
    for (auto _ : state) {
        const engine::ListEntries letters(input.literalist, engine::ListKind::letters);
        const engine::ItemLookup items(range, letters);
        ignored = engine::ignoredEntries(letters, items).size();
        for (const std::string* text : categories)
            ignored += engine::ignoredEntries(
                           engine::ListEntries(*text, engine::ListKind::category), items)
                           .size();
        benchmark::DoNotOptimize(ignored);
    }
    state.counters["ignored"] = double(ignored);
}
BENCHMARK(FindIgnoredEntries)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

// Only the marks again after a change of the inventory: the entries are read already.
void IgnoredEntriesOfReadLists(benchmark::State& state) {
    const engine::PreparationInput input = bench::inventoryOf(int(state.range(0)));
    const engine::InventoryRange range = engine::readInventoryRange(input.delo, input.list);
    const engine::ListEntries letters(input.literalist, engine::ListKind::letters);
    std::vector<engine::ListEntries> lists;
    for (const std::string* text :
         {&input.passlist, &input.obnlist, &input.neobnlist, &input.outlist, &input.unolist})
        lists.emplace_back(*text, engine::ListKind::category);
    for (auto _ : state) {
        const engine::ItemLookup items(range, letters);
        std::size_t ignored = engine::ignoredEntries(letters, items).size();
        for (const auto& list : lists)
            ignored += engine::ignoredEntries(list, items).size();
        benchmark::DoNotOptimize(ignored);
    }
}
BENCHMARK(IgnoredEntriesOfReadLists)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace
