// «Руководство»: F1 and the Help menu show the guide in a window of its own that leaves the main
// window usable, Escape closes it, and what it shows is the file that the packages install.
#include "app/application.h"
#include "app/guide_window.h"
#include "app/main_window.h"
#include "support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <memory>

namespace {

// The caption as the user reads it, without the access-key marker.
QString shown(QString caption) {
    return caption.remove(QLatin1Char('&'));
}

QByteArray sourceGuide() {
    QFile file(QStringLiteral(TALVINOR_RESOURCES_DIR "/guide/guide-ru.md"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

// A letter key as the keyboard sends it: the key code of the capital and the letter as text.
void letterKey(QWidget* target, QChar letter, Qt::KeyboardModifiers modifiers) {
    const auto key = Qt::Key(letter.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, target, key, QString(letter), modifiers);
    QTest::sendKeyEvent(QTest::Release, target, key, QString(letter), modifiers);
}

} // namespace

class GuideWindowTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

private:
    GuideWindow* guide() const {
        return m_window->findChild<GuideWindow*>(QStringLiteral("guide"));
    }
    // Asks for the guide the way the row names.
    void askForTheGuide(const QString& how) {
        if (how == QLatin1String("F1")) {
            QTest::keyClick(child<QWidget>("fond"), Qt::Key_F1);
        } else if (how == QLatin1String("menu")) {
            child<QAction>("guideItem")->trigger();
        } else {
            // Alt+С opens «Справка», then the item's letter chooses «Руководство».
            letterKey(child<QWidget>("fond"), u'с', Qt::AltModifier);
            auto* menu = child<QMenu>("MenuItem2");
            QTRY_VERIFY(menu->isVisible());
            letterKey(menu, u'р', Qt::NoModifier);
        }
    }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() {
        beginCase();
        newWindow(endFails());
    }

    void cleanup() { endCase(); }

    void theGuideShowsBesideTheWindow_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("F1") << "F1";
        QTest::newRow("«Справка» → «Руководство»") << "menu";
        QTest::newRow("Alt+С, Р") << "keys";
    }

    void theGuideShowsBesideTheWindow() {
        QFETCH(QString, how);
        showActive();
        askForTheGuide(how);
        QTRY_VERIFY(guide() && guide()->isVisible());
        QCOMPARE(guide()->windowTitle(), QStringLiteral("Руководство — Тальвинор"));
        QVERIFY(guide()->isWindow());
        // Not modal: the main window takes input while the guide is open.
        QVERIFY(!guide()->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(m_window->isEnabled());
        auto* fond = child<QLineEdit>("fond");
        fond->setText(QStringLiteral("12"));
        QCOMPARE(fond->text(), QStringLiteral("12"));

        const QString text =
            guide()->findChild<QTextBrowser*>(QStringLiteral("guideText"))->toPlainText();
        QVERIFY(text.startsWith(QStringLiteral("Руководство")));
        QVERIFY(text.contains(QStringLiteral("Что значит каждый список")));
        QVERIFY(text.contains(QStringLiteral("Отчеты без окна")));
        QVERIFY(m_messages.errorReports.isEmpty());
    }

    void theTextIsLaidOutAsMarkdown() {
        child<QAction>("guideItem")->trigger();
        QTRY_VERIFY(guide());
        auto* browser = guide()->findChild<QTextBrowser*>(QStringLiteral("guideText"));
        const QString text = browser->toPlainText();
        // Neither the heading marks nor the table rules show as characters.
        QVERIFY(!text.contains(QStringLiteral("## ")));
        QVERIFY(!text.contains(QStringLiteral("|---|")));
        int headings = 0;
        int tables = 0;
        for (QTextBlock block = browser->document()->begin(); block.isValid();
             block = block.next()) {
            if (block.blockFormat().headingLevel() == 2)
                ++headings;
        }
        for (QTextFrame* frame : browser->document()->rootFrame()->childFrames())
            tables += frame->inherits("QTextTable") ? 1 : 0;
        QCOMPARE(headings, int(sourceGuide().count("\n## ")));
        QCOMPARE(tables, 3); // the lists, the marks, the keys
    }

    void escapeClosesItAndF1BringsItBack() {
        showActive();
        QTest::keyClick(child<QWidget>("fond"), Qt::Key_F1);
        QTRY_VERIFY(guide() && guide()->isVisible());
        auto* browser = guide()->findChild<QTextBrowser*>(QStringLiteral("guideText"));
        QTRY_VERIFY(QApplication::activeWindow() == guide());
        browser->setFocus();
        QTest::keyClick(browser, Qt::Key_Escape);
        QTRY_VERIFY(!guide()->isVisible());
        QVERIFY(m_window->isVisible());

        // Shown again, the same window and still whole.
        GuideWindow* first = guide();
        showActive();
        QTest::keyClick(child<QWidget>("fond"), Qt::Key_F1);
        QTRY_VERIFY(guide()->isVisible());
        QCOMPARE(guide(), first);
        QCOMPARE(m_window->findChildren<GuideWindow*>().size(), 1);
    }

    void closingTheWindowEndsTheProgramWithTheGuideOpen() {
        // The guide belongs to the main window: it neither keeps the program running nor
        // outlives the window.
        showActive();
        child<QAction>("guideItem")->trigger();
        QTRY_VERIFY(guide() && guide()->isVisible());
        const auto end = runEventLoopAfter([this] { m_window->close(); });
        QCOMPARE(end.status, 0);
        QVERIFY(!end.safetyFired);
        QVERIFY(!guide()->isVisible());
        QVERIFY(QFile::exists(QStringLiteral("talvinor.ini")));
    }

    void itCanBeResized() {
        child<QAction>("guideItem")->trigger();
        QTRY_VERIFY(guide() && guide()->isVisible());
        QVERIFY(guide()->minimumSize() != guide()->maximumSize());
        guide()->resize(420, 300);
        QCOMPARE(guide()->size(), QSize(420, 300));
        guide()->resize(1000, 800);
        QCOMPARE(guide()->size(), QSize(1000, 800));
    }

    void itFitsTheScreen() {
        // The offscreen screen is 1920 x 1080; a window placed near its corner still opens the
        // guide wholly on it.
        showActive();
        m_window->move(1800, 1000);
        child<QAction>("guideItem")->trigger();
        QTRY_VERIFY(guide() && guide()->isVisible());
        const QRect screen = guide()->screen()->availableGeometry();
        QVERIFY2(screen.contains(guide()->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(guide()->frameGeometry().x())
                                .arg(guide()->frameGeometry().y())
                                .arg(guide()->frameGeometry().width())
                                .arg(guide()->frameGeometry().height())));
    }

    void theProgramCarriesTheShippedFile() {
        const QByteArray carried = GuideWindow::text();
        QVERIFY(!carried.isEmpty());
        QCOMPARE(carried, sourceGuide());
        // UTF-8 without a byte-order mark, so that it reads the same in the window, in a
        // terminal and in Notepad.
        QVERIFY(!carried.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(carried).toUtf8(), carried);
    }

    void theGuideNamesTheWindowsControls() {
        // Every caption the user reads in the window, so that a renamed control shows here.
        const QString guideText = QString::fromUtf8(GuideWindow::text());
        QStringList captions;
        for (const char* label : {"Label1", "Label3", "Label4", "Label2", "Label10", "Label5",
                                  "Label11", "Label12", "Label6", "Label7", "Label14"})
            captions << shown(child<QLabel>(label)->text());
        for (const char* button : {"creator", "reportto"})
            captions << shown(child<QPushButton>(button)->text());
        for (const char* box : {"toExcel", "toWord"})
            captions << shown(child<QCheckBox>(box)->text());
        for (const char* menu : {"MenuItem1", "MenuItem2"}) {
            captions << shown(child<QMenu>(menu)->title());
            for (QAction* action : child<QMenu>(menu)->actions()) {
                if (!action->isSeparator() && action->isVisible() &&
                    action->objectName() != QLatin1String("MenuItem4"))
                    captions << shown(action->text());
            }
        }
        for (const QString& caption : captions)
            QVERIFY2(guideText.contains(QStringLiteral("«") + caption + QStringLiteral("»")) ||
                         guideText.contains(QStringLiteral("**") + caption + QStringLiteral("**")),
                     qPrintable(caption));
    }

    void theGuideStatesEveryShortcut() {
        // Each key of the guide's table opens the item that its row names.
        const QString guideText = QString::fromUtf8(GuideWindow::text());
        int rows = 0;
        for (const char* menu : {"MenuItem1", "MenuItem2"}) {
            for (QAction* action : child<QMenu>(menu)->actions()) {
                if (action->shortcut().isEmpty())
                    continue;
                const QString keys = action->shortcut().toString(QKeySequence::PortableText);
                const qsizetype at =
                    guideText.indexOf(QStringLiteral("\n| ") + keys + QStringLiteral(" |"));
                QVERIFY2(at >= 0, qPrintable(keys));
                const QString row =
                    guideText.mid(at + 1, guideText.indexOf(u'\n', at + 1) - at - 1);
                QVERIFY2(
                    row.contains(QStringLiteral("«") + shown(action->text()) + QStringLiteral("»")),
                    qPrintable(row));
                ++rows;
            }
        }
        QCOMPARE(rows, 5);
    }
};

QTEST_MAIN(GuideWindowTest)
#include "guide_window_test.moc"
