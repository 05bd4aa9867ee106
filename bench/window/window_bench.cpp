// The whole «Подготовка» on the real window (offscreen) beside the engine alone on the same
// texts: what the window adds around the engine (reading the lists out of the editors, the
// progress bar, the preview, the warning box) is the difference.
#include "app/main_window.h"
#include "automation/automation_default.h"
#include "inventory.h"
#include "session/input_views.h"
#include "store/file_writer.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace talvinor::bench {
namespace {

// The boxes are counted, never shown.
class SilentMessages final : public app::Messages {
public:
    void information(const QString&) override { ++shown; }
    app::ErrorReportChoice errorReport(const QString&) override {
        return app::ErrorReportChoice::Ok;
    }
    int shown = 0;
};

class NoDialogs final : public app::FileDialogs {
public:
    std::optional<QString> openFile(const app::FileDialogRequest&) override { return {}; }
    std::optional<QString> saveFile(const app::FileDialogRequest&) override { return {}; }
};

class NoOpener final : public automation::DocumentOpener {
public:
    void open(const std::filesystem::path&) noexcept override {}
};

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

// One window for every run, in a scratch folder of its own so that no working file of the
// user's is read.
struct Window {
    Window() {
        char folder[] = "/tmp/talvinor-window-bench-XXXXXX";
        if (!mkdtemp(folder))
            std::abort();
        std::filesystem::current_path(folder);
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
