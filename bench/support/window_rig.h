#pragma once

// What the window benchmarks share: silent seams for the window, the main form in a window of
// its own, a key sent as the keyboard sends it, the timed keystroke that is painted and then taken
// back, and the start of a benchmark program on the offscreen platform.
#include "app/file_dialogs.h"
#include "app/main_form.h"
#include "app/messages.h"
#include "automation/document_opener.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLatin1String>
#include <QLineEdit>
#include <QMainWindow>
#include <QString>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <optional>

namespace talvinor::bench {

// The boxes are counted, never shown; a question is answered «Да», the error report OK.
class SilentMessages final : public app::Messages {
public:
    void information(const QString&) override { ++shown; }
    bool question(const QString&) override { return true; }
    app::ErrorReportChoice errorReport(const QString&) override {
        return app::ErrorReportChoice::Ok;
    }
    int shown = 0;
};

// Every save dialog is cancelled; the open dialog picks `openAnswer` (none: cancelled).
class NoDialogs final : public app::FileDialogs {
public:
    std::optional<QString> openFile(const app::FileDialogRequest&) override { return openAnswer; }
    std::optional<QString> saveFile(const app::FileDialogRequest&) override { return {}; }
    std::optional<QString> openAnswer; // what "Открыть ..." picks
};

// Opens no document.
class NoOpener final : public automation::DocumentOpener {
public:
    void open(const std::filesystem::path&) noexcept override {}
};

// The main form in a plain window, for an inventory of files 1 to `last`; the benchmark adds
// the parts it measures and shows it.
struct FormWindow {
    QMainWindow window;
    app::MainForm form;

    explicit FormWindow(const char* last) {
        form.setupUi(&window);
        form.delo->setText(QStringLiteral("1"));
        form.list->setText(QLatin1String(last));
    }
};

// The press and the release of a key.
inline void press(QWidget* widget, int key, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &up);
}

// Each round types the key into the control and paints (timed), then takes it back with
// Backspace and lets the window settle (not timed).
template <typename Paint>
void typeAndTakeBack(benchmark::State& state, QWidget* control, int key, const QString& text,
                     Paint paint) {
    for (auto _ : state) {
        press(control, key, text);
        QCoreApplication::sendPostedEvents();
        paint();
        state.PauseTiming();
        press(control, Qt::Key_Backspace, QString());
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Runs the program's benchmarks on the offscreen platform.
inline int runOffscreen(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace talvinor::bench
