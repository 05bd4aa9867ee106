// What the notes beside the marks cost a keystroke: the later lines' underlines and the
// accessible descriptions of the lists, and the marks of the range edits. The same keystroke
// with the marks alone is the comparison.
//
// Runs on the offscreen platform; every keystroke is followed by a paint of the control.
#include "app/edit_marks.h"
#include "app/list_field.h"
#include "app/list_marks.h"
#include "app/list_notes.h"
#include "app/main_form.h"
#include "store/property_store.h"
#include "window_rig.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTextBlock>
#include <QTextCursor>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace talvinor;
using app::ListField;
using bench::press;
using bench::typeAndTakeBack;

// Entries from 1 on, every twentieth one outside an inventory of files 1 to 2,000,000, until
// the line holds `bytes` bytes.
std::string listLine(std::size_t bytes, int from = 1) {
    std::string line;
    for (int i = from; line.size() < bytes; ++i) {
        if (!line.empty())
            line.push_back(' ');
        line.append(std::to_string(i % 20 == 0 ? i + 50'000'000 : i));
    }
    line.resize(bytes);
    return line;
}

struct Window : bench::FormWindow {
    std::unique_ptr<app::ListMarks> marks;
    std::unique_ptr<app::ListNotes> notes;
    std::unique_ptr<app::EditMarks> editMarks;

    Window(bool withNotes, const char* last) : FormWindow(last) {
        marks = std::make_unique<app::ListMarks>(form);
        if (withNotes) {
            notes = std::make_unique<app::ListNotes>(form, *marks);
            editMarks = std::make_unique<app::EditMarks>(form);
        }
        window.show();
        QCoreApplication::processEvents();
    }
};

// A key typed at the end of the first line of a list at its bound and painted, then taken back
// (not timed). With later lines, the first line leaves them 4,000 characters in 100 lines.
void KeystrokeInList(benchmark::State& state) {
    const bool withNotes = state.range(0) != 0;
    const bool laterLines = state.range(1) != 0;
    Window w(withNotes, "2000000");
    ListField* field = w.form.passlist;
    std::vector<std::string> lines;
    if (laterLines) {
        lines.push_back(listLine(std::size_t(store::maxListLength) - 1 - 4'000 - 100));
        for (int i = 0; i < 100; ++i)
            lines.push_back(listLine(40, 1000 * i + 1));
    } else {
        lines.push_back(listLine(std::size_t(store::maxListLength) - 1));
    }
    field->setLines(lines);
    field->setFocus();
    QTextCursor end(field->document()->firstBlock());
    end.movePosition(QTextCursor::EndOfBlock);
    field->setTextCursor(end);
    QCoreApplication::processEvents();
    typeAndTakeBack(state, field, Qt::Key_5, QStringLiteral("5"),
                    [&] { field->viewport()->repaint(); });
    state.counters["later_marks"] = withNotes ? double(w.notes->laterMarks(*field).size()) : 0.0;
}
BENCHMARK(KeystrokeInList)
    ->ArgNames({"notes", "later"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A digit typed into `delo` that makes the range backwards (10 to 5), painted, then taken
// back (not timed): with the notes the edits are underlined and say why.
void KeystrokeInRangeEdit(benchmark::State& state) {
    const bool withNotes = state.range(0) != 0;
    Window w(withNotes, "5");
    w.form.delo->setFocus();
    w.form.delo->end(false);
    QCoreApplication::processEvents();
    typeAndTakeBack(state, w.form.delo, Qt::Key_0, QStringLiteral("0"), [&] {
        w.form.delo->repaint();
        w.form.list->repaint();
    });
}
BENCHMARK(KeystrokeInRangeEdit)->ArgName("notes")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return talvinor::bench::runOffscreen(argc, argv);
}
