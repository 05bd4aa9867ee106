// Access keys from a real keyboard with a US and a Russian group, on an X server: the keys go
// in through the X server (xdotool), so the active group decides what Qt is given. Run by
// run_with_keyboard_groups.sh under xvfb-run.
#include "app/application.h"
#include "app/main_window.h"
#include "support/window_rig.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <memory>

namespace {

// Runs a tool of the X server's side to its end; false when it failed.
bool tool(const QString& program, const QStringList& arguments) {
    return QProcess::execute(program, arguments) == 0;
}

// Keys as the keyboard sends them, by their names in the active group ("alt+u").
bool press(const QString& keys) {
    return tool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// Makes the groups these, the first one active.
bool useGroups(const QString& layouts) {
    return tool(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts});
}

} // namespace

class KeyboardLayoutTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

private:
    bool previewShown() const { return !talvinor::app::test::shownPreview(*m_window).empty(); }

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server with keyboard groups");
        setUpApplication(*qApp);
    }

    void init() {
        QVERIFY(useGroups(QStringLiteral("us,ru")));
        beginCase();
        newWindow(countedEnd());
        showActive();
        child<QLineEdit>("prefix")->setFocus();
        QTRY_VERIFY(child<QLineEdit>("prefix")->hasFocus());
    }

    void cleanup() { endCase(); }

    void theLatinGroupReachesTheCyrillicAccessKeys() {
        // Alt and the key of Н («Фо&нд») leads to the fund, Alt and the key of Г presses
        // «Подготовка»; neither types its letter.
        QVERIFY(press(QStringLiteral("alt+y")));
        QTRY_VERIFY(child<QLineEdit>("fond")->hasFocus());
        QVERIFY(press(QStringLiteral("alt+u")));
        QTRY_VERIFY(previewShown());
        QCOMPARE(child<QLineEdit>("fond")->text(), QStringLiteral("0"));

        // Alt and the key of Ф opens «Файл», the key of О alone chooses «Открыть ...».
        QVERIFY(press(QStringLiteral("alt+a")));
        QTRY_VERIFY(child<QMenu>("MenuItem1")->isVisible());
        QVERIFY(press(QStringLiteral("j")));
        QTRY_COMPARE(m_dialogs.openRequests.size(), std::size_t(1));
        QVERIFY(m_messages.errorReports.isEmpty());
    }

    void theRussianGroupStillReachesThem() {
        QVERIFY(useGroups(QStringLiteral("ru,us")));
        // The window learns of the new groups from the server.
        QTest::qWait(500);
        QVERIFY(press(QStringLiteral("alt+Cyrillic_en")));
        QTRY_VERIFY(child<QLineEdit>("fond")->hasFocus());
        QVERIFY(press(QStringLiteral("alt+Cyrillic_ghe")));
        QTRY_VERIFY(previewShown());
        QCOMPARE(child<QLineEdit>("fond")->text(), QStringLiteral("0"));
        QVERIFY(press(QStringLiteral("alt+Cyrillic_ef")));
        QTRY_VERIFY(child<QMenu>("MenuItem1")->isVisible());
        QVERIFY(press(QStringLiteral("Cyrillic_o")));
        QTRY_COMPARE(m_dialogs.openRequests.size(), std::size_t(1));
        QVERIFY(m_messages.errorReports.isEmpty());
    }
};

QTEST_MAIN(KeyboardLayoutTest)
#include "keyboard_layout_test.moc"
