// A keystroke in a list field holding one long line, with the marks of the entries that the
// preparation passes over kept current, and the same keystroke without the marks: the
// difference is what marking costs the user per key. Also a keystroke in `delo` and the
// pause after it, when all six lists are marked again; loading six long lists at once, as
// Open does; and «Подготовка» with the marks that wait for it.
//
// Each kind of text a list may hold (right-to-left, mixed directions, combining marks,
// emoji, CJK) is typed into at its bound, at the start and at the end of the line, and loaded.
//
// Runs on the offscreen platform; every keystroke is followed by a paint of the field, so the
// time is the whole answer to the key.
#include "app/list_field.h"
#include "app/list_marks.h"
#include "app/list_notes.h"
#include "app/main_form.h"
#include "app/main_window.h"
#include "inventory.h"
#include "store/property_store.h"
#include "window_inputs.h"
#include "window_rig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QString>
#include <QTextCursor>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace talvinor;
using app::ListField;
using bench::press;
using bench::typeAndTakeBack;

// The longest line a list takes with room for one more character, which the benchmarks type.
constexpr int longestTypedLine = int(store::maxListLength) - 1;

// A list line of `bytes` bytes (ASCII, so as many characters): the numbers from 1 on, one
// entry in twenty a number the inventory does not hold ("05"-style spellings and numbers past
// its end), so that a twentieth of the entries is marked. With an empty inventory every entry
// is marked.
std::string listLine(std::size_t bytes) {
    std::string line;
    line.reserve(bytes + 16);
    for (int i = 1; line.size() < bytes; ++i) {
        if (!line.empty())
            line.push_back(' ');
        if (i % 40 == 0)
            line.append("0").append(std::to_string(i));
        else if (i % 40 == 20)
            line.append(std::to_string(i + 50'000'000));
        else
            line.append(std::to_string(i));
    }
    line.resize(bytes);
    return line;
}

struct Window : bench::FormWindow {
    std::unique_ptr<app::ListMarks> marks;

    Window(bool withMarks, const char* last) : FormWindow(last) {
        if (withMarks)
            marks = std::make_unique<app::ListMarks>(form);
        window.show();
        QCoreApplication::processEvents();
        // The window lays its controls out again at each resize; without one since it was
        // shown, the lists would stay a few pixels wide.
        form.layoutControls();
        QCoreApplication::processEvents();
    }
};

// The resident memory of the process now.
double residentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// One key typed at the end of the line and painted, then taken back by Backspace (not timed).
void KeystrokeInList(benchmark::State& state) {
    const auto bytes = std::size_t(state.range(0));
    const bool withMarks = state.range(1) != 0;
    const bool emptyInventory = state.range(2) != 0;
    Window w(withMarks, emptyInventory ? "0" : "2000000");
    ListField* field = w.form.passlist;
    field->setLines({listLine(bytes)});
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    typeAndTakeBack(state, field, Qt::Key_5, QStringLiteral("5"),
                    [&] { field->viewport()->repaint(); });
    state.counters["marks"] = withMarks ? double(w.marks->marks(*field).size()) : 0.0;
    state.counters["rss_mb"] = residentMegabytes();
}
BENCHMARK(KeystrokeInList)
    ->ArgNames({"bytes", "marks", "empty"})
    ->ArgsProduct({{16 << 10, longestTypedLine}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The kinds of text a list line may hold beyond plain numbers: the marks must keep up with
// each at the list's bound.
enum class Script {
    numbers,     // the numbers of listLine, a twentieth of them marked
    rightToLeft, // Hebrew and Arabic words, every one marked
    mixedBidi,   // numbers with a Hebrew letter after every 13th, which is marked
    combining,   // numbers with an acute accent over the last digit ("5\u0301"), all marked
    emoji,       // numbers followed by an emoji each, all marked
    cjk,         // Chinese and Japanese words, all marked
};

// A line of exactly `units` UTF-16 units of that kind of text, UTF-8 as a file holds it.
std::string scriptLine(Script script, int units) {
    if (script == Script::numbers)
        return listLine(std::size_t(units));
    static const QString words[][4] = {
        {},
        {QStringLiteral("שלום"), QStringLiteral("مرحبا"), QStringLiteral("עברית"),
         QStringLiteral("عربي")},
        {},
        {},
        {QStringLiteral("😀"), QStringLiteral("📁"), QStringLiteral("👍🏽"), QStringLiteral("🇷🇺")},
        {QStringLiteral("档案"), QStringLiteral("文書"), QStringLiteral("第五"),
         QStringLiteral("目録")},
    };
    QString line;
    line.reserve(units + 16);
    for (int i = 1; line.size() < units; ++i) {
        if (!line.isEmpty())
            line += QLatin1Char(' ');
        const QString number = QString::number(i);
        switch (script) {
        case Script::numbers:
            break;
        case Script::rightToLeft:
        case Script::cjk:
            line += words[int(script)][i % 4];
            break;
        case Script::mixedBidi:
            line += i % 13 == 0 ? number + QStringLiteral("א") : number;
            break;
        case Script::combining:
            line += number + QChar(0x301);
            break;
        case Script::emoji:
            line += number + words[int(script)][i % 4];
            break;
        }
    }
    line.truncate(units);
    // A pair cut in half would be a character the file cannot hold.
    if (line.back().isHighSurrogate())
        line.back() = QLatin1Char('0');
    return line.toStdString();
}

const char* scriptName(Script script) {
    const char* const names[] = {"numbers", "rtl", "mixed_bidi", "combining", "emoji", "cjk"};
    return names[int(script)];
}

// One key typed at the start or at the end of a line at the bound of that kind of text, and
// painted, then taken back by Backspace (not timed).
void KeystrokeInScript(benchmark::State& state) {
    const auto script = Script(state.range(0));
    const bool atEnd = state.range(1) != 0;
    const bool withMarks = state.range(2) != 0;
    state.SetLabel(scriptName(script));
    Window w(withMarks, "2000000");
    ListField* field = w.form.passlist;
    field->setLines({scriptLine(script, longestTypedLine)});
    field->setFocus();
    field->moveCursor(atEnd ? QTextCursor::End : QTextCursor::Start);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        press(field, Qt::Key_5, QStringLiteral("5"));
        QCoreApplication::sendPostedEvents();
        field->viewport()->repaint();
        state.PauseTiming();
        press(field, Qt::Key_Backspace, QString());
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["marks"] = withMarks ? double(w.marks->marks(*field).size()) : 0.0;
    state.counters["view_px"] = field->viewport()->width();
}
BENCHMARK(KeystrokeInScript)
    ->ArgNames({"script", "end", "marks"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A line at the bound of that kind of text put into a shown list, as Open does, and painted.
void LoadScript(benchmark::State& state) {
    const auto script = Script(state.range(0));
    const bool withMarks = state.range(1) != 0;
    state.SetLabel(scriptName(script));
    Window w(withMarks, "2000000");
    ListField* field = w.form.passlist;
    const std::string line = scriptLine(script, int(store::maxListLength));
    for (auto _ : state) {
        field->setLines({line});
        QCoreApplication::processEvents();
        field->viewport()->repaint();
        state.PauseTiming();
        field->setLines({});
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadScript)
    ->ArgNames({"script", "marks"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A digit typed into `delo` with six long lists, then the pause in typing after which every
// list is marked again (or «Подготовка», which does the same at once): the key alone, and the
// work at the pause with the paint of each list whose underlines in view changed.
void KeystrokeInRangeEdit(benchmark::State& state) {
    const auto bytes = std::size_t(state.range(0));
    const bool withMarks = state.range(1) != 0;
    const bool pause = state.range(2) != 0;
    Window w(withMarks, "2000000");
    for (ListField* field : {w.form.literalist, w.form.passlist, w.form.obnlist, w.form.neobnlist,
                             w.form.outlist, w.form.unolist})
        field->setLines({listLine(bytes)});
    w.form.delo->setFocus();
    w.form.delo->end(false);
    QCoreApplication::processEvents();
    const auto markNow = [&] {
        if (w.marks)
            w.marks->markPending();
        QCoreApplication::processEvents();
    };
    for (auto _ : state) {
        press(w.form.delo, Qt::Key_0, QStringLiteral("0"));
        QCoreApplication::sendPostedEvents();
        if (pause)
            markNow();
        state.PauseTiming();
        markNow();
        press(w.form.delo, Qt::Key_Backspace, QString());
        markNow();
        state.ResumeTiming();
    }
}
BENCHMARK(KeystrokeInRangeEdit)
    ->ArgNames({"bytes", "marks", "pause"})
    ->ArgsProduct({{16 << 10, longestTypedLine}, {0, 1}, {0}})
    ->ArgsProduct({{16 << 10, longestTypedLine}, {1}, {1}})
    // The untimed part of each round takes far longer than a bare key.
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

// Six lists at their bound put into the fields at once, as Open and the start-up do; with the
// marks, each list is read and marked once.
void LoadSixLists(benchmark::State& state) {
    const bool withMarks = state.range(0) != 0;
    Window w(withMarks, "2000000");
    const std::string line = listLine(store::maxListLength);
    ListField* fields[] = {w.form.literalist, w.form.passlist, w.form.obnlist,
                           w.form.neobnlist,  w.form.outlist,  w.form.unolist};
    for (auto _ : state) {
        for (ListField* field : fields)
            field->setLines({line});
        QCoreApplication::processEvents();
        state.PauseTiming();
        for (ListField* field : fields)
            field->setLines({});
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadSixLists)->ArgName("marks")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The window's seams, doing nothing: no box, no dialog, no document opened.
struct QuietSeams : app::Messages,
                    app::FileDialogs,
                    automation::DocumentOpener,
                    automation::AutomationFactory {
    void information(const QString&) override {}
    bool question(const QString&) override { return true; }
    app::ErrorReportChoice errorReport(const QString&) override {
        return app::ErrorReportChoice::Ok;
    }
    std::optional<QString> openFile(const app::FileDialogRequest&) override { return {}; }
    std::optional<QString> saveFile(const app::FileDialogRequest&) override { return {}; }
    void open(const std::filesystem::path&) noexcept override {}
    automation::AutomationRef create(std::string_view) override { return {}; }
};

// «Подготовка» on the window right after the last number was typed, so that every list waits
// to be marked again and is marked when the click has run; without the marks for comparison.
void PreparationAfterRangeEdit(benchmark::State& state) {
    const auto size = int(state.range(0));
    const bool withMarks = state.range(1) != 0;
    QuietSeams quiet;
    app::TForm1 window(app::WindowSeams{quiet, quiet, quiet, quiet, store::systemFileWriter(),
                                        [] { return 2026; }, [] {}});
    if (!withMarks) {
        // The notes read the marks: they go first.
        delete window.findChild<app::ListNotes*>();
        delete window.findChild<app::ListMarks*>();
    }
    const engine::PreparationInput input = bench::inventoryOf(size);
    window.form().setInputs(bench::oneLineInputs(input));
    window.show();
    QCoreApplication::processEvents();
    const QString last = QString::fromStdString(input.list);
    for (auto _ : state) {
        state.PauseTiming();
        window.form().list->setText(last + QLatin1Char('0'));
        window.form().list->setText(last);
        state.ResumeTiming();
        window.form().creator->click();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(PreparationAfterRangeEdit)
    ->ArgNames({"items", "marks"})
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return talvinor::bench::runOffscreen(argc, argv);
}
