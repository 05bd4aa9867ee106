// The window's place from a file, fitted to the screens as the window applies it, on the two
// screens of screens/two_screens.json: "Large" at 0,0 of 1024 x 768 and "Small" right of it at
// 1024,0 of 600 x 400, smaller than the window's minimum. The offscreen platform draws a frame
// of 2 pixels on every side, the title bar included.
#include "app/application.h"
#include "app/main_window.h"
#include "store/inputs.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <climits>
#include <filesystem>
#include <memory>

namespace {

// A working file that holds only the window's place.
std::string placeFile(const store::WindowPlace& place) {
    return "[TApplication.Form1]\r\nForm1_Height=" + std::to_string(place.height) +
           "\r\nForm1_Left=" + std::to_string(place.left) +
           "\r\nForm1_Top=" + std::to_string(place.top) +
           "\r\nForm1_Width=" + std::to_string(place.width) + "\r\n";
}

using talvinor::app::test::keyValue;
using talvinor::app::test::placeOf;
using talvinor::app::test::savedPlace;

} // namespace

// A place as a file holds it; a QRect cannot hold the largest numbers.
Q_DECLARE_METATYPE(store::WindowPlace)

class WindowPlaceTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

private:
    TForm1& makeWindow() { return newWindow(endFails()); }
    void show() { showWindow(); }

    void addPlaces() {
        using Place = store::WindowPlace;
        QTest::addColumn<Place>("stored");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("fits") << Place{60, 40, 900, 640} << QRect(60, 40, 900, 640);
        // The title bar runs on into the small screen: it lies on the screens as it is.
        QTest::newRow("larger than the screen")
            << Place{331, 71, 30000, 30000} << QRect(331, 71, 1020, 764);
        QTest::newRow("larger and off the left edge")
            << Place{-20, 50, 30000, 30000} << QRect(0, 50, 1020, 764);
        QTest::newRow("the largest numbers")
            << Place{INT_MAX, INT_MAX, INT_MAX, INT_MAX} << QRect(1024, 398, 655, 440);
        QTest::newRow("off every screen") << Place{-5000, -3000, 800, 600} << QRect(0, 0, 800, 600);
        QTest::newRow("on the small screen: the minimum wins")
            << Place{1100, 50, 900, 700} << QRect(1024, 50, 655, 440);
        QTest::newRow("below the minimum") << Place{10, 20, 100, 100} << QRect(10, 20, 655, 440);
    }

private slots:
    void initTestCase() {
        setUpApplication(*qApp);
        const auto screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens[0]->availableGeometry(), QRect(0, 0, 1024, 768));
        QCOMPARE(screens[1]->availableGeometry(), QRect(1024, 0, 600, 400));
    }

    void init() { beginCase(); }

    void cleanup() { endCase(); }

    void theWorkingFilesPlaceIsFittedAtStartAndWrittenBackFitted_data() { addPlaces(); }

    void theWorkingFilesPlaceIsFittedAtStartAndWrittenBackFitted() {
        QFETCH(store::WindowPlace, stored);
        QFETCH(QRect, expected);
        writeFile("talvinor.ini", placeFile(stored));
        makeWindow();
        QCOMPARE(QRect(m_window->pos(), m_window->size()), expected);
        show();
        QCOMPARE(m_window->windowHandle()->frameMargins(), QMargins(2, 2, 2, 2));
        QCOMPARE(placeOf(*m_window), expected);
        QVERIFY(m_window->close());
        QCOMPARE(savedPlace(readFile("talvinor.ini")), expected);

        // The next start finds the fitted place and keeps it.
        makeWindow();
        show();
        QCOMPARE(placeOf(*m_window), expected);
    }

    void anOpenedDataFilesPlaceIsFittedAndSavedFitted_data() { addPlaces(); }

    void anOpenedDataFilesPlaceIsFittedAndSavedFitted() {
        QFETCH(store::WindowPlace, stored);
        QFETCH(QRect, expected);
        fs::create_directory("DATA");
        writeFile("DATA/место.data", placeFile(stored));
        makeWindow();
        show();
        m_dialogs.openAnswer = QStringLiteral("DATA/место.data");
        m_window->findChild<QAction*>(QStringLiteral("MenuItem6"))->trigger();
        QTRY_COMPARE(placeOf(*m_window), expected);
        m_window->findChild<QAction*>(QStringLiteral("MenuItem11"))->trigger();
        QCOMPARE(savedPlace(readFile("talvinor.ini")), expected);
        QVERIFY(m_messages.errorReports.isEmpty());
    }
};

QTEST_MAIN(WindowPlaceTest)
#include "window_place_test.moc"
