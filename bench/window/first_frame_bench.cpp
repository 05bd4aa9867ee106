// The first painted frame of the program against a minimal Qt Widgets window built against the
// same Qt, each a process of its own, start to exit: the benchmark runs itself as the child,
// which starts the program as its main() does (or the minimal window: a QApplication and one
// label) and exits as soon as the first paint of a window has been flushed. ratio is ours /
// the minimal window's, both run in turn within each iteration. Runs on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise (under Xvfb with xcb the desktop's icon theme counts).
// Beside it, in this process, the information box against Qt's own box of that kind.
#include "app/application.h"
#include "app/messages.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Ends the process once the first paint of a window is done and flushed.
class FirstFrame : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            const auto* widget = qobject_cast<QWidget*>(object);
            if (widget && widget->isWindow()) {
                m_seen = true;
                // After the paint returns and its backing store is flushed.
                QTimer::singleShot(0, [] { std::_Exit(0); });
            }
        }
        return false;
    }

private:
    bool m_seen = false;
};

void watchFirstFrame() {
    qApp->installEventFilter(new FirstFrame);
}
// Runs whenever a QCoreApplication is made in this process: in the children, where the
// program's own start or the minimal window makes it.
Q_COREAPP_STARTUP_FUNCTION(watchFirstFrame)

int minimalWindow(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Тальвинор"));
    label.show();
    return application.exec();
}

// This program, by its absolute name: the children start in another folder.
std::string self;

// Seconds from fork to the child's exit, or a negative number when it failed.
double runChild(const char* which, const std::filesystem::path& folder) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0)
            _exit(126);
        execl(self.c_str(), self.c_str(), "--first-frame-child", which,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FirstFrameAgainstAMinimalWindow(benchmark::State& state) {
    // A home and folder of their own: the program reads and makes its files there.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("talvinor-first-frame-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
    double ours = 0, minimal = 0;
    for (auto _ : state) {
        const double program = runChild("program", folder);
        const double window = runChild("minimal", folder);
        if (program < 0 || window < 0) {
            state.SkipWithError("a window did not paint");
            break;
        }
        ours += program;
        minimal += window;
        state.SetIterationTime(program);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (state.iterations() > 0) {
        state.counters["minimal_ms"] = 1000 * minimal / double(state.iterations());
        state.counters["ratio"] = ours / minimal;
    }
}
BENCHMARK(FirstFrameAgainstAMinimalWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The program's information box, made and laid out, against the same box made by Qt's own
// style before the program's set-up, which looks its icon up in the desktop theme for every
// box; ratio is ours / Qt's.
void InformationBoxAgainstQtsOwn(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "window_first_frame_bench";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv); // kept for the rest of the run
    const QString text = QStringLiteral("Формирование отчета завершено.");
    using clock = std::chrono::steady_clock;
    constexpr int qtBoxes = 50;
    const auto start = clock::now();
    for (int i = 0; i < qtBoxes; ++i) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Информация"), text,
                        QMessageBox::Ok);
        box.adjustSize();
    }
    const double qts = std::chrono::duration<double>(clock::now() - start).count() / qtBoxes;
    talvinor::app::setUpApplication(*qApp);
    double ours = 0;
    for (auto _ : state) {
        const auto boxStart = clock::now();
        const auto box = talvinor::app::QtMessages::makeInformationBox(nullptr, text);
        box->adjustSize();
        const double one = std::chrono::duration<double>(clock::now() - boxStart).count();
        ours += one;
        state.SetIterationTime(one);
    }
    state.counters["qt_box_ms"] = 1000 * qts;
    state.counters["ratio"] = ours / double(state.iterations()) / qts;
}
BENCHMARK(InformationBoxAgainstQtsOwn)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--first-frame-child") == 0) {
        char* program[] = {argv[0], nullptr};
        return std::strcmp(argv[2], "program") == 0 ? talvinor::app::run(1, program)
                                                    : minimalWindow(1, program);
    }
    self = std::filesystem::canonical("/proc/self/exe").string();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
