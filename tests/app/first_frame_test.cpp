// What the window's first frame leaves for later: the pictures that the first frame does not
// need from the desktop come once it has been shown, and are then as they always were.
#include "app/application.h"
#include "app/main_window.h"
#include "app/messages.h"
#include "support/window_rig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A desktop icon theme of one icon, the OK mark, in a folder of its own.
bool writeThemeWithOkMark(const QString& folder) {
    const QString theme = folder + QStringLiteral("/okmark");
    if (!QDir().mkpath(theme + QStringLiteral("/16x16/actions")))
        return false;
    QFile index(theme + QStringLiteral("/index.theme"));
    if (!index.open(QIODevice::WriteOnly))
        return false;
    index.write("[Icon Theme]\nName=okmark\nDirectories=16x16/actions\n\n"
                "[16x16/actions]\nSize=16\nType=Fixed\n");
    QImage mark(16, 16, QImage::Format_ARGB32);
    mark.fill(Qt::magenta);
    return mark.save(theme + QStringLiteral("/16x16/actions/dialog-ok.png"));
}

QImage pictureOf(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage();
}

} // namespace

class FirstFrameTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

private:
    QTemporaryDir m_themes{testFolderTemplate()};
    QStringList m_searchPaths;

    void makeWindow() { newWindow(endFails()); }
    QPushButton* reportButton() const { return child<QPushButton>("reportto"); }

private slots:
    void initTestCase() {
        setUpApplication(*qApp);
        QVERIFY(m_themes.isValid());
        QVERIFY(writeThemeWithOkMark(m_themes.path()));
        m_searchPaths = QIcon::themeSearchPaths();
    }

    void init() {
        QApplication::setWindowIcon(QIcon());
        beginCase();
    }

    void cleanup() {
        endCase();
        QIcon::setThemeName(QString());
        QIcon::setThemeSearchPaths(m_searchPaths);
    }

    // Where the desktop has no icon of its own, the report button shows the style's OK mark
    // from the first frame on, and keeps it.
    void theReportButtonShowsTheStylesOwnMark() {
        makeWindow();
        const QImage styles = pictureOf(m_window->style()->standardIcon(QStyle::SP_DialogOkButton));
        QVERIFY(!styles.isNull());
        QCOMPARE(pictureOf(reportButton()->icon()), styles);
        showWindow();
        QTest::qWait(0);
        QCOMPARE(pictureOf(reportButton()->icon()), styles);
    }

    // Where the desktop's theme has the mark, the button takes it once the window has been
    // shown; the first frame did not wait for the theme's search.
    void theReportButtonTakesTheThemesMarkOnceShown() {
        QIcon::setThemeSearchPaths({m_themes.path()});
        QIcon::setThemeName(QStringLiteral("okmark"));
        // A style of its own: the application's style keeps the icons it has looked up.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        setUpApplication(*qApp);
        makeWindow();
        QVERIFY(reportButton()->icon().name().isEmpty());
        showWindow();
        QTRY_COMPARE(reportButton()->icon().name(), QStringLiteral("dialog-ok"));
        QCOMPARE(pictureOf(reportButton()->icon()).pixelColor(8, 8), QColor(Qt::magenta));
    }

    // Each box shows its kind's icon, the first of its kind and every one after it: the style
    // keeps the icon it looked up.
    void everyBoxShowsItsIcon_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("information") << 0;
        QTest::newRow("question") << 1;
        QTest::newRow("error report") << 2;
    }

    void everyBoxShowsItsIcon() {
        QFETCH(int, kind);
        auto make = [kind] {
            const QString text = QStringLiteral("Готово");
            return kind == 0   ? QtMessages::makeInformationBox(nullptr, text)
                   : kind == 1 ? QtMessages::makeQuestionBox(nullptr, text)
                               : QtMessages::makeErrorReportBox(nullptr, text);
        };
        const QImage first = make()->iconPixmap().toImage();
        QVERIFY(!first.isNull());
        QCOMPARE(make()->iconPixmap().toImage(), first);
    }

    // The program's icon comes once the window's first frame is shown, for the window and
    // for every box after it.
    void theProgramsIconComesOnceTheWindowIsShown() {
        makeWindow();
        QVERIFY(QApplication::windowIcon().isNull());
        showWindow();
        QTRY_VERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(!QApplication::windowIcon().pixmap(32, 32).isNull());
        QCOMPARE(m_window->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    }
};

QTEST_MAIN(FirstFrameTest)
#include "first_frame_test.moc"
