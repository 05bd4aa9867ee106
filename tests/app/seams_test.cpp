// The small layers around the window: the general error report and its guard, the message
// boxes and file dialogs as Qt builds them, the progress bar, Qt's Russian texts.
#include "app/application.h"
#include "app/error_guard.h"
#include "app/file_dialogs.h"
#include "app/messages.h"
#include "app/progress_bar.h"
#include "support/window_rig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <climits>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

const QString reportTail = QStringLiteral(
    "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");

} // namespace

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

class SeamsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void generalErrorTextAddsAFullStopWhenMissing_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no full stop") << "Файл не записан"
                                      << "Файл не записан." + reportTail;
        QTest::newRow("full stop") << "Файл не записан."
                                   << "Файл не записан." + reportTail;
        QTest::newRow("other mark") << "Ошибка!"
                                    << "Ошибка!." + reportTail;
        QTest::newRow("empty") << ""
                               << "." + reportTail;
    }

    void generalErrorTextAddsAFullStopWhenMissing() {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(generalErrorText(message), expected);
    }

    void theGuardReportsWhatEscapesAndAbortEnds() {
        RecordingMessages messages;
        int terminated = 0;
        ErrorGuard guard(messages, [&] { ++terminated; });

        bool ran = false;
        QVERIFY(guard.run([&] { ran = true; }));
        QVERIFY(ran);
        QVERIFY(messages.errorReports.isEmpty());

        messages.errorChoice = ErrorReportChoice::Ok;
        QVERIFY(!guard.run([] { throw std::runtime_error("Не удалось записать «talvinor.ini»"); }));
        QCOMPARE(messages.errorReports,
                 QStringList({"Не удалось записать «talvinor.ini»." + reportTail}));
        QCOMPARE(terminated, 0);

        // Something that is no std::exception still ends in the report.
        QVERIFY(!guard.run([] { throw 42; }));
        QCOMPARE(messages.errorReports.size(), 2);
        QVERIFY(messages.errorReports[1].endsWith(reportTail));

        messages.errorChoice = ErrorReportChoice::Abort;
        QVERIFY(!guard.run([] { throw std::logic_error("сбой"); }));
        QCOMPARE(terminated, 1);
    }

    void theInformationBoxHasOneOk() {
        const auto box = QtMessages::makeInformationBox(nullptr, QStringLiteral("Готово"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Информация"));
        QCOMPARE(box->text(), QStringLiteral("Готово"));
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void theErrorReportHasOkAndAbort() {
        const QString text = generalErrorText(QStringLiteral("Сбой"));
        const auto box = QtMessages::makeErrorReportBox(nullptr, text);
        QCOMPARE(box->windowTitle(), QStringLiteral("Тальвинор"));
        QCOMPARE(box->text(), text);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Abort);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
        // Escape must not kill the program.
        QCOMPARE(box->escapeButton(), static_cast<QAbstractButton*>(box->button(QMessageBox::Ok)));
    }

    // A question guards inputs: neither Enter nor Escape may discard them unread.
    void theQuestionAnswersNoByDefaultAndOnEscape() {
        const auto box = QtMessages::makeQuestionBox(nullptr, QStringLiteral("Очистить?"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Подтверждение"));
        QCOMPARE(box->text(), QStringLiteral("Очистить?"));
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
        QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("&Нет"));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        QCOMPARE(box->escapeButton(), static_cast<QAbstractButton*>(box->button(QMessageBox::No)));
    }

    void qtTranslationsSpeakRussian() {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_ru.qm")))
            QSKIP("Qt's Russian translations are not installed");
        const auto box = QtMessages::makeErrorReportBox(nullptr, QStringLiteral("x"));
        QCOMPARE(box->button(QMessageBox::Abort)->text(), QStringLiteral("Прервать"));
        QVERIFY(QGuiApplication::applicationDisplayName() != applicationTitle);
    }

    void fileFiltersTakeTheDesignedForm_data() {
        QTest::addColumn<QString>("designed");
        QTest::addColumn<QString>("qt");
        QTest::newRow("data files") << "Данные|*.data"
                                    << "Данные (*.data)";
        QTest::newRow("two entries") << "Данные|*.data|Все|*.*"
                                     << "Данные (*.data);;Все (*.*)";
        QTest::newRow("two patterns") << "Книги|*.xlsx;*.docx"
                                      << "Книги (*.xlsx *.docx)";
    }

    void fileFiltersTakeTheDesignedForm() {
        QFETCH(QString, designed);
        QFETCH(QString, qt);
        QCOMPARE(qtFileFilter(designed), qt);
    }

    void fileDialogsNeitherAskNorAddAnExtension() {
        const FileDialogRequest request{QStringLiteral("Сохранить файл как ..."),
                                        QStringLiteral("Данные|*.data"), QStringLiteral("DATA")};
        for (const auto mode : {QtFileDialogs::Mode::Open, QtFileDialogs::Mode::Save}) {
            const auto dialog = QtFileDialogs::makeDialog(nullptr, mode, request);
            QCOMPARE(dialog->windowTitle(), request.title);
            QCOMPARE(dialog->nameFilters(), QStringList({"Данные (*.data)"}));
            QVERIFY(dialog->defaultSuffix().isEmpty());
            // The chosen name need not exist.
            QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
            QCOMPARE(dialog->acceptMode(), mode == QtFileDialogs::Mode::Save
                                               ? QFileDialog::AcceptSave
                                               : QFileDialog::AcceptOpen);
            if (mode == QtFileDialogs::Mode::Save)
                QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        }
    }

    void theProgressBarShowsAnEmptyRangeFull_data() {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("heldPosition");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty range") << 0 << 0 << 0 << 0 << "100%";
        QTest::newRow("empty range, position asked beyond") << 0 << 0 << 10 << 0 << "100%";
        QTest::newRow("midway") << 0 << 25 << 10 << 10 << "40%";
        QTest::newRow("beyond the maximum") << 0 << 25 << 28 << 25 << "100%";
        QTest::newRow("below the minimum") << 0 << 25 << -3 << 0 << "0%";
        QTest::newRow("one number") << 0 << 1 << 1 << 1 << "100%";
    }

    void theProgressBarShowsAnEmptyRangeFull() {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, position);
        QFETCH(int, heldPosition);
        QFETCH(QString, text);
        ProgressBar bar;
        bar.setProgressRange(minimum, maximum);
        bar.setProgressPosition(position);
        QCOMPARE(bar.progressPosition(), heldPosition);
        QCOMPARE(bar.progressMaximum(), maximum);
        // Never Qt's busy indicator.
        QVERIFY(bar.maximum() > bar.minimum());
        QCOMPARE(bar.text(), text);
    }

    // A run of a million items reports a position per item; the bar must keep each one but
    // draw only what changes what it shows, and catch up once the event loop runs.
    void theProgressBarDrawsOnlyWhatChangesTheBar() {
        ProgressBar bar;
        bar.resize(200, 20);
        int drawn = 0;
        connect(&bar, &QProgressBar::valueChanged, [&] { ++drawn; });
        const int maximum = 100000;
        bar.setProgressRange(0, maximum);
        drawn = 0;
        for (int position = 1; position <= maximum / 2; ++position) {
            bar.setProgressPosition(position);
            QCOMPARE(bar.progressPosition(), position);
        }
        // At most one drawing per percent and one per pixel.
        QVERIFY2(drawn <= 100 + 200, qPrintable(QString::number(drawn)));
        QCoreApplication::processEvents();
        QCOMPARE(bar.value(), maximum / 2);
        QCOMPARE(bar.text(), QStringLiteral("50%"));
        bar.setProgressPosition(maximum);
        QCOMPARE(bar.value(), maximum);
        QCOMPARE(bar.text(), QStringLiteral("100%"));
    }

    // Whatever the range and the width, the bar takes a position exactly when the position
    // changes its percentage or the width of its filled part, going up, down, by jumps and
    // after a resize: the bar is never left showing a position it does not draw.
    void theProgressBarTakesEveryPositionThatChangesIt_data() {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("widthAfterResize");
        QTest::newRow("a run wider than the bar") << 0 << 100000 << 767 << 311;
        QTest::newRow("fewer steps than pixels") << 3 << 40 << 1000 << 57;
        QTest::newRow("a negative minimum") << -5000 << 5000 << 200 << 201;
        QTest::newRow("as many steps as pixels") << 0 << 400 << 400 << 100;
        QTest::newRow("a bar of no width") << 0 << 30000 << 0 << 13;
        // Qt 6.8's own bar traps on a division when the span is all of int (INT_MIN to
        // INT_MAX); the program's spans are item counts, well inside this one.
        QTest::newRow("a range of two thousand million")
            << -1'000'000'000 << 1'000'000'000 << 4096 << 767;
    }

    void theProgressBarTakesEveryPositionThatChangesIt() {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, width);
        QFETCH(int, widthAfterResize);
        ProgressBar bar;
        bar.resize(width, 20);
        bar.setProgressRange(minimum, maximum);
        const long long steps = static_cast<long long>(maximum) - minimum;
        const auto drawing = [&](long long position) {
            const long long done = position - minimum;
            return std::pair(done * 100 / steps, done * bar.width() / steps);
        };
        long long shown = bar.value();
        // Whether the bar took the position just when its drawing changed.
        const auto step = [&](long long position) {
            bar.setProgressPosition(static_cast<int>(position));
            if (drawing(position) != drawing(shown))
                shown = position;
            return bar.value() == shown;
        };
        const auto failure = [&](long long position) {
            return QStringLiteral("position %1, width %2: shows %3 instead of %4")
                .arg(position)
                .arg(bar.width())
                .arg(bar.value())
                .arg(shown)
                .toUtf8();
        };
        // Every position of a short range up and down; across a long one, every position
        // around each place where the drawing may change, and jumps between them.
        std::vector<long long> positions;
        if (steps <= 200000) {
            for (long long p = minimum; p <= maximum; ++p)
                positions.push_back(p);
        } else {
            for (long long k = 0; k <= 100; ++k)
                for (long long p = minimum + k * steps / 100 - 2;
                     p <= minimum + k * steps / 100 + 2; ++p)
                    positions.push_back(p);
            for (long long k = 0; k <= bar.width(); k += 7)
                for (long long p = minimum + k * steps / bar.width() - 2;
                     p <= minimum + k * steps / bar.width() + 2; ++p)
                    positions.push_back(p);
            std::sort(positions.begin(), positions.end());
            std::erase_if(positions, [&](long long p) { return p < minimum || p > maximum; });
        }
        // The bar is resized halfway, between two changes of its drawing.
        for (std::size_t i = 0; i < positions.size(); ++i) {
            if (i == positions.size() / 2 + 7)
                bar.resize(widthAfterResize, 20);
            QVERIFY2(step(positions[i]), failure(positions[i]).constData());
        }
        for (auto p = positions.rbegin(); p != positions.rend(); ++p)
            QVERIFY2(step(*p), failure(*p).constData());
        std::mt19937 random(7);
        std::uniform_int_distribution<std::size_t> any(0, positions.size() - 1);
        for (int jump = 0; jump < 2000; ++jump) {
            const long long p = positions[any(random)];
            QVERIFY2(step(p), failure(p).constData());
        }
        // Positions that change nothing drawn are shown once the event loop runs.
        const long long last = minimum + steps / 3 + 2;
        for (long long p = last - 2; p <= last; ++p)
            QVERIFY2(step(p), failure(p).constData());
        QCoreApplication::processEvents();
        QCOMPARE(static_cast<long long>(bar.value()), last);
    }

    // A run within one frame paints nothing until the event loop runs: each synchronous paint
    // of the bar also paints what else is waiting in the window.
    void aShortRunIsPaintedByTheEventLoop() {
        ProgressBar bar;
        bar.resize(200, 20);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCoreApplication::processEvents();
        PaintCounter counter;
        bar.installEventFilter(&counter);
        QElapsedTimer run;
        run.start();
        bar.setProgressRange(0, 1000);
        for (int position = 1; position <= 1000; ++position)
            bar.setProgressPosition(position);
        const bool withinAFrame = run.elapsed() < 16;
        QCOMPARE(bar.text(), QStringLiteral("100%"));
        if (withinAFrame)
            QCOMPARE(counter.paints, 0);
        QTRY_VERIFY(counter.paints > 0);
    }
};

QTEST_MAIN(SeamsTest)
#include "seams_test.moc"
