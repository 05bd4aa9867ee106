// The window on the offscreen platform at the bounds of what it takes: a keystroke in a list
// that holds as many characters as a list may, and the start-up over working files at the
// file's bound, each with the process's peak resident memory. Run with
// QT_QPA_PLATFORM=offscreen (set here when it is not set).
#include "app/application.h"
#include "app/file_dialogs.h"
#include "app/list_field.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "automation/automation_default.h"
#include "store/file_writer.h"
#include "store/property_store.h"
#include "window_rig.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace talvinor;

using bench::NoDialogs;
using bench::NoOpener;
using bench::SilentMessages;

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// The window with silent seams, in a folder of its own.
struct Window {
    SilentMessages messages;
    NoDialogs dialogs;
    NoOpener opener;
    std::unique_ptr<automation::AutomationFactory> automation =
        automation::makeDefaultAutomationFactory(opener, store::systemFileWriter());
    std::unique_ptr<app::TForm1> form;

    void make() {
        form = std::make_unique<app::TForm1>(app::WindowSeams{messages,
                                                              dialogs,
                                                              opener,
                                                              *automation,
                                                              store::systemFileWriter(),
                                                              [] { return 2026; },
                                                              {}});
        form->show();
        QApplication::processEvents();
    }
};

class Folder {
public:
    Folder()
        : m_path(std::filesystem::temp_directory_path() /
                 ("talvinor-window-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(m_path);
        std::filesystem::current_path(m_path);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        std::filesystem::remove_all(m_path, ec);
    }

private:
    std::filesystem::path m_path;
};

// One list line of numbers as a user types them, n characters long.
QString numbersLine(qsizetype n) {
    QString line;
    for (int i = 1; line.size() < n; ++i)
        line += QString::number(i) + QLatin1Char(' ');
    line.truncate(n);
    return line;
}

// A key typed at the end of a list one character short of its bound, and Backspace: two
// keystrokes per iteration, the field at its bound after the first. With a preview (argument 1)
// every list is at its bound and prepared, so each keystroke compares all the fields with the
// preparation and shows or hides the notice that the preview is out of date.
void KeystrokeInAListAtItsBound(benchmark::State& state) {
    Folder folder;
    Window window;
    window.make();
    const bool withPreview = state.range(0) != 0;
    auto* field = window.form->findChild<app::ListField*>(QStringLiteral("passlist"));
    const QString line = numbersLine(qsizetype(store::maxListLength) - 1);
    if (withPreview) {
        for (app::ListField* list : window.form->findChildren<app::ListField*>())
            list->setPlainText(line);
        window.form->form().delo->setText(QStringLiteral("1"));
        window.form->form().list->setText(QStringLiteral("100"));
        window.form->creatorClick();
    }
    field->setPlainText(line);
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QApplication::processEvents();
    const int shown = window.messages.shown; // the preparation's duplicate warning
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QTest::keyClick(field, '7');
        QApplication::processEvents();
        QTest::keyClick(field, Qt::Key_Backspace);
        QApplication::processEvents();
    }
    if (field->length() != qsizetype(store::maxListLength) - 1 || window.messages.shown != shown)
        state.SkipWithError("the keystrokes did not reach the field");
    if (withPreview && window.form->session().preview().empty())
        state.SkipWithError("no preview");
    const std::chrono::duration<double, std::milli> spent =
        std::chrono::steady_clock::now() - start;
    state.counters["keystroke_ms"] = spent.count() / (2.0 * double(state.iterations()));
    state.counters["peak_MB"] = peakResidentMegabytes();
}

// The working files the start-up is measured with, each at the file's bound.
std::string fullestLists() {
    std::string file =
        "[TApplication.Form1]\r\nprefix_Text=" + std::string(store::maxTextLength, 'p') + "\r\n";
    const std::string line(store::maxListLength - 2 * (store::maxListLines - 1), '7');
    for (const char* list :
         {"literalist", "neobnlist", "obnlist", "outlist", "passlist", "unolist"}) {
        file += std::string("\r\n[TApplication.Form1.") + list +
                "_Lines]\r\nCount=" + std::to_string(store::maxListLines) + "\r\nItem0=" + line +
                "\r\n";
        for (std::size_t i = 1; i < store::maxListLines; ++i)
            file += "Item" + std::to_string(i) + "=1\r\n";
    }
    return file;
}

std::string startFile(int shape) {
    std::string file;
    switch (shape) {
    case 0: // every field at its bound, then one-letter foreign lines up to the file's bound
        file = fullestLists() + "\r\n[Foreign]\r\n";
        while (file.size() + 3 <= store::maxFileSize)
            file += "a\r\n";
        break;
    case 1: // nothing but one-letter lines: the most lines a file of the bound can have
        while (file.size() + 2 <= store::maxFileSize)
            file += "a\n";
        break;
    case 2: // one byte beyond the bound: refused and set aside unread
        file = fullestLists() + "\r\n[Foreign]\r\n;";
        file.resize(std::size_t(store::maxFileSize) + 1, 'c');
        break;
    }
    return file;
}

// Writes the working file of a shape; shape 3 is a sparse file of 1 GiB.
void writeStartFile(const std::filesystem::path& path, int shape, const std::string& file) {
    std::ofstream(path, std::ios::binary) << file;
    if (shape == 3)
        std::filesystem::resize_file(path, std::uintmax_t(1) << 30);
}

// Start-up with the working file: the window restores it, is shown, and closes with its save.
void StartUpWithAWorkingFileAtTheBound(benchmark::State& state) {
    Folder folder;
    const int shape = int(state.range(0));
    const std::string file = startFile(shape);
    const double before = peakResidentMegabytes();
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& entry : std::filesystem::directory_iterator("."))
            std::filesystem::remove(entry.path());
        writeStartFile("talvinor.ini", shape, file);
        state.ResumeTiming();
        Window window;
        window.make();
        window.form->close();
    }
    state.counters["file_MB"] = double(shape == 3 ? 1 << 30 : file.size()) / 1e6;
    state.counters["peak_before_MB"] = before;
    state.counters["peak_MB"] = peakResidentMegabytes();
}

// "Открыть ..." of a data file of a shape over the designed working file, then the close.
void OpenOfADataFile(benchmark::State& state) {
    Folder folder;
    const int shape = int(state.range(0));
    const std::string file = startFile(shape);
    writeStartFile("received.data", shape, file);
    const double before = peakResidentMegabytes();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove("talvinor.ini");
        Window window;
        window.dialogs.openAnswer = QStringLiteral("received.data");
        window.make();
        state.ResumeTiming();
        window.form->MenuItem6Click();
        window.form->close();
    }
    state.counters["file_MB"] = double(shape == 3 ? 1 << 30 : file.size()) / 1e6;
    state.counters["peak_before_MB"] = before;
    state.counters["peak_MB"] = peakResidentMegabytes();
}

} // namespace

// Shapes: 0 every field at its bound and foreign lines up to 4 MiB, 1 nothing but one-letter
// lines up to 4 MiB, 2 one byte beyond 4 MiB, 3 a sparse file of 1 GiB.
BENCHMARK(OpenOfADataFile)
    ->ArgName("shape")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(StartUpWithAWorkingFileAtTheBound)
    ->ArgName("shape")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(KeystrokeInAListAtItsBound)
    ->ArgName("preview")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    app::setUpApplication(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
