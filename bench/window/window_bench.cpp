// The whole «Подготовка» on the real window (offscreen) beside the engine alone on the same
// texts: what the window adds around the engine (reading the lists out of the editors, the
// progress bar, the preview, the warning box) is the difference. And the start of the window
// from a working file whose place asks for a window of any size, with its peak memory.
#include "app/main_window.h"
#include "automation/automation_default.h"
#include "inventory.h"
#include "session/input_views.h"
#include "store/file_writer.h"
#include "window_rig.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace talvinor::bench {
namespace {

store::Inputs inputsOf(const engine::PreparationInput& input) {
    // Each list is one line, as an archivist types or pastes it.
    auto line = [](const std::string& text) { return std::vector<std::string>{text}; };
    store::Inputs inputs;
    inputs.fond = input.fond;
    inputs.Opic = input.Opic;
    inputs.delo = input.delo;
    inputs.list = input.list;
    inputs.literalist = line(input.literalist);
    inputs.passlist = line(input.passlist);
    inputs.obnlist = line(input.obnlist);
    inputs.neobnlist = line(input.neobnlist);
    inputs.outlist = line(input.outlist);
    inputs.unolist = line(input.unolist);
    return inputs;
}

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
    w.form->form().setInputs(inputsOf(inventoryOf(static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        w.form->creatorClick();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void EnginePrepareSameTexts(benchmark::State& state) {
    Window& w = window();
    w.form->form().setInputs(inputsOf(inventoryOf(static_cast<int>(state.range(0)))));
    const engine::PreparationInput input = session::preparationInput(w.form->form().inputs());
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::prepare(input));
    state.SetItemsProcessed(state.iterations() * state.range(0));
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
