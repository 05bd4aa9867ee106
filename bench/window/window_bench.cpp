// The whole «Подготовка» on the real window (offscreen) beside the engine alone on the same
// texts: what the window adds around the engine (reading the lists out of the editors, the
// progress bar, the preview, the warning box) is the difference; at 10^6 items the lists are
// longer than a field takes, at the largest inventory the window takes they are at its bound.
// And the start of the window from a working file whose place asks for a window of any size,
// with its peak memory.
#include "app/main_window.h"
#include "automation/automation_default.h"
#include "inventory.h"
#include "session/input_views.h"
#include "store/file_writer.h"
#include "store/property_store.h"
#include "window_inputs.h"
#include "window_rig.h"

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

namespace talvinor::bench {
namespace {

// Every window runs in a scratch folder of its own, so that no working file of the user's is
// read or written.
void enterScratchFolder() {
    static const bool entered = [] {
        char folder[] = "/tmp/talvinor-window-bench-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        std::filesystem::current_path(folder);
        return true;
    }();
    (void)entered;
}

// One window for every run.
struct Window {
    Window() {
        enterScratchFolder();
        automationFactory = automation::makeDefaultAutomationFactory(opener, files);
        form = std::make_unique<app::TForm1>(app::WindowSeams{
            messages, dialogs, opener, *automationFactory, files, [] { return 2026; }, {}});
        form->show();
    }
    SilentMessages messages;
    NoDialogs dialogs;
    NoOpener opener;
    const store::FileWriter& files = store::systemFileWriter();
    std::unique_ptr<automation::AutomationFactory> automationFactory;
    std::unique_ptr<app::TForm1> form;
};

// Made on first use and gone before the application is: a window must not outlive it.
std::unique_ptr<Window> theWindow;

Window& window() {
    if (!theWindow)
        theWindow = std::make_unique<Window>();
    return *theWindow;
}

void WindowPrepare(benchmark::State& state) {
    Window& w = window();
    w.form->form().setInputs(oneLineInputs(inventoryOf(static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        w.form->creatorClick();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void EnginePrepareSameTexts(benchmark::State& state) {
    Window& w = window();
    w.form->form().setInputs(oneLineInputs(inventoryOf(static_cast<int>(state.range(0)))));
    const engine::PreparationInput input = session::preparationInput(w.form->form().inputs());
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::prepare(input));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One list at its bound: entries spread evenly over 1..last, single numbers and, as one entry in
// fifteen, a range of 2 to 10 numbers, as densely as the field's bound lets them cover the whole
// inventory; room is a part of the bound kept for entries added afterwards.
std::string listAtBound(std::mt19937& random, int last, std::size_t room,
                        std::vector<int>* members = nullptr) {
    const std::size_t bound = store::maxListLength - room;
    std::uniform_int_distribution<int> length(2, 10);
    std::uniform_int_distribution<int> kind(0, 14);
    // A longer stride until the entries over the whole inventory fit.
    for (int stride = std::max(1, int(std::int64_t(last) * 8 / std::int64_t(bound)));; ++stride) {
        std::mt19937 pass = random;
        std::uniform_int_distribution<int> offset(1, stride);
        std::string text;
        std::vector<int> taken;
        for (int i = offset(pass); i <= last; i += stride) {
            if (!text.empty())
                text.push_back(' ');
            const int upper = kind(pass) == 0 ? std::min(last, i + length(pass) - 1) : i;
            text += std::to_string(i);
            if (upper > i)
                text.append("-").append(std::to_string(upper));
            for (int j = i; j <= upper; ++j)
                taken.push_back(j);
        }
        if (text.size() <= bound) {
            random = pass;
            if (members)
                *members = std::move(taken);
            return text;
        }
    }
}

// The largest inventory the window takes: every list at the field's bound (65,536 characters)
// and the first to last numbers chosen so that the letter-suffixed items make exactly the most
// items a preparation accepts. A tenth of the letter-suffixed files stand in a category list
// too, as in the benchmark inventory.
engine::PreparationInput largestWindowInventory() {
    constexpr int itemBound = int(engine::maxItemCount);
    std::mt19937 random(2026);
    engine::PreparationInput input;
    input.fond = std::string("12");
    input.Opic = std::string("3");
    input.delo = std::string("1");
    // The letter list spreads over a range a little short of the item bound; its items then fill
    // the rest, so the range's last numbers carry none.
    std::vector<int> lettered;
    input.literalist = listAtBound(random, itemBound - 20'000, 0, &lettered);
    const int last = itemBound - int(lettered.size());
    input.list = std::to_string(last);
    std::vector<std::string> extra(5);
    std::vector<std::size_t> extraEntries(5);
    for (std::size_t i = 0; i < lettered.size(); i += 10) {
        const std::size_t c = i / 10 % 5;
        extra[c].append(" ").append(std::to_string(lettered[i])).append("а");
        ++extraEntries[c];
    }
    std::string* lists[] = {&input.passlist, &input.obnlist, &input.neobnlist, &input.outlist,
                            &input.unolist};
    for (std::size_t c = 0; c < 5; ++c) {
        // "а" is two bytes of UTF-8 and one character in the field.
        const std::size_t characters = extra[c].size() - extraEntries[c];
        *lists[c] = listAtBound(random, last, characters) + extra[c];
    }
    return input;
}

// The window's inputs for the largest inventory, checked against the fields' bounds: the
// benchmark hands them to the fields directly, as a working file at the bound does.
const store::Inputs& largestInputs() {
    static const store::Inputs inputs = [] {
        const store::Inputs made = oneLineInputs(largestWindowInventory());
        for (const auto* list : {&made.literalist, &made.passlist, &made.obnlist, &made.neobnlist,
                                 &made.outlist, &made.unolist})
            if (QString::fromStdString(list->front()).size() > qsizetype(store::maxListLength))
                std::abort();
        return made;
    }();
    return inputs;
}

// «Подготовка» pressed on the window holding the largest inventory it takes: the button's
// click, the fields read, the preparation, the progress bar, the warning box (counted), the
// preview and the labels set, and everything the window then paints.
void WindowPrepareLargest(benchmark::State& state) {
    Window& w = window();
    w.form->form().setInputs(largestInputs());
    QApplication::processEvents();
    const int boxes = w.messages.shown;
    for (auto _ : state) {
        w.form->form().creator->click();
        QApplication::processEvents();
    }
    const auto& globals = w.form->session().globals();
    state.counters["items"] = globals.itemcount;
    state.counters["boxes_per_run"] = double(w.messages.shown - boxes) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * globals.itemcount);
}

// The engine alone on the texts the window above reads from its fields.
void EnginePrepareLargest(benchmark::State& state) {
    Window& w = window();
    w.form->form().setInputs(largestInputs());
    const engine::PreparationInput input = session::preparationInput(w.form->form().inputs());
    std::int32_t items = 0;
    for (auto _ : state) {
        auto result = engine::prepare(input);
        items = result.globals.itemcount;
        benchmark::DoNotOptimize(result);
    }
    state.counters["items"] = items;
    state.SetItemsProcessed(state.iterations() * items);
}

double medianOf(std::vector<double> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Both of the above in turn in every iteration, so that each pair meets the same load of the
// machine: the time is the window's; the counters give both medians and their ratio. With
// argument 1 the fields are set anew (untimed) before each of the two, as after «Открыть ...»
// or an edit: the press then also finds the marks of the lists waiting, and the engine starts
// after the same work of the window.
void WindowAgainstEngineLargest(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto milliseconds = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    const bool afterInput = state.range(0) != 0;
    Window& w = window();
    const auto setFields = [&] {
        w.form->form().setInputs(largestInputs());
        QApplication::processEvents();
    };
    setFields();
    const engine::PreparationInput input = session::preparationInput(w.form->form().inputs());
    std::vector<double> windowTimes;
    std::vector<double> engineTimes;
    for (auto _ : state) {
        if (afterInput)
            setFields();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(engine::prepare(input));
        const auto engineDone = Clock::now();
        if (afterInput)
            setFields();
        const auto press = Clock::now();
        w.form->form().creator->click();
        QApplication::processEvents();
        const auto windowDone = Clock::now();
        engineTimes.push_back(milliseconds(engineDone - start));
        windowTimes.push_back(milliseconds(windowDone - press));
        state.SetIterationTime(std::chrono::duration<double>(windowDone - press).count());
    }
    const double window = medianOf(windowTimes);
    const double engine = medianOf(engineTimes);
    state.counters["window_ms"] = window;
    state.counters["engine_ms"] = engine;
    state.counters["ratio"] = engine > 0 ? window / engine : 0;
}

// The process's peak resident memory since the last reset (VmHWM), so that each run shows
// its own peak; what was freed before goes back to the system first.
void resetPeakResident() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0; // kilobytes
    return 0;
}

// The start of a window, shown once, from a working file that holds only Form1_Width and
// Form1_Height of the given value (61 bytes for 30000): the place is fitted to the screen, so
// the window and its memory stay the screen's size whatever the file asks for.
void WindowStartFromHugePlace(benchmark::State& state) {
    enterScratchFolder();
    const std::string size = std::to_string(state.range(0));
    std::ofstream("talvinor.ini", std::ios::binary)
        << "[TApplication.Form1]\r\nForm1_Width=" << size << "\r\nForm1_Height=" << size << "\r\n";
    SilentMessages messages;
    NoDialogs dialogs;
    NoOpener opener;
    const store::FileWriter& files = store::systemFileWriter();
    const auto automationFactory = automation::makeDefaultAutomationFactory(opener, files);
    resetPeakResident();
    QSize shown;
    for (auto _ : state) {
        // Destroyed without a close, so the working file is never written back.
        app::TForm1 form(
            {messages, dialogs, opener, *automationFactory, files, [] { return 2026; }, {}});
        form.show();
        QApplication::processEvents();
        shown = form.size();
    }
    state.counters["peak_RSS_MB"] = peakResidentMegabytes();
    state.counters["width"] = shown.width();
    state.counters["height"] = shown.height();
    std::filesystem::remove("talvinor.ini");
}

BENCHMARK(WindowStartFromHugePlace)->Arg(30000)->Arg(2147483647)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowPrepare)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(EnginePrepareSameTexts)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowPrepareLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(EnginePrepareLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowAgainstEngineLargest)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace talvinor::bench

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    talvinor::bench::theWindow.reset();
    benchmark::Shutdown();
    return 0;
}
