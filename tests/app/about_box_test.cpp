// The about box: its fixed window, its contents, and how "О программе" shows it.
#include "app/about_box.h"
#include "app/application.h"
#include "app/main_window.h"
#include "support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

class AboutBoxTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

private:
    Tabout& about() const { return m_window->about(); }
    // The about box's control of that name.
    template <typename T> T* child(const char* name) const {
        T* widget = about().findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no control named %s", name);
        return widget;
    }

    // "О программе" from the menu. While the modal box runs, records what it looks like and
    // then closes it with its button, so the test never waits on it.
    struct Shown {
        bool modal = false;
        QRect frame;
        QWidget* focus = nullptr;
    };
    Shown showFromMenu() {
        Shown shown;
        QTimer::singleShot(0, this, [&] {
            shown.modal = QApplication::activeModalWidget() == &about();
            shown.frame = about().frameGeometry();
            shown.focus = about().focusWidget();
            QTest::mouseClick(child<QPushButton>("BitBtn1"), Qt::LeftButton);
        });
        // Whatever happens, the box does not stay open.
        QTimer::singleShot(10000, &about(), &QDialog::reject);
        m_window->findChild<QAction*>(QStringLiteral("MenuItem4"))->trigger();
        return shown;
    }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() {
        beginCase();
        newWindow(endFails());
        m_window->show();
    }

    void cleanup() { endCase(); }

    void isASmallFixedWindowWithTheCloseBoxOnly() {
        QCOMPARE(about().objectName(), QStringLiteral("about"));
        QCOMPARE(about().windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(about().size(), QSize(543, 272));
        QCOMPARE(about().minimumSize(), QSize(543, 272));
        QCOMPARE(about().maximumSize(), QSize(543, 272));
        const Qt::WindowFlags flags = about().windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowSystemMenuHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
        QVERIFY(!about().isSizeGripEnabled());
        QVERIFY(about().isHidden());
    }

    void showsTheProductItsVersionAndTheRealWidth_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        const QString bits = QString::number(int(sizeof(void*)) * 8);
        QTest::newRow("Label1") << "Label1" << QPoint(188, 86) << "Тальвинор" << 19 << true;
        QTest::newRow("Label2") << "Label2" << QPoint(188, 115) << "Версия 1.5.1.78" << 16 << false;
        QTest::newRow("Label5") << "Label5" << QPoint(188, 137) << bits + " бит, 22.02.2022" << 16
                                << false;
        QTest::newRow("Label4") << "Label4" << QPoint(188, 169) << QString() << 16 << false;
        QTest::newRow("Label3") << "Label3" << QPoint(188, 190) << QString() << 16 << false;
    }

    void showsTheProductItsVersionAndTheRealWidth() {
        QFETCH(QString, name);
        QFETCH(QPoint, place);
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFETCH(bool, bold);
        const auto* label = child<QLabel>(qPrintable(name));
        QCOMPARE(label->pos(), place);
        if (!text.isEmpty())
            QCOMPARE(label->text(), text);
        else
            QVERIFY(!label->text().isEmpty());
        QCOMPARE(label->font().pixelSize(), pixelSize);
        QCOMPARE(label->font().bold(), bold);
        // Nothing is cut off: the whole text fits inside the box.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
        QVERIFY(label->geometry().right() < about().width());
    }

    void hasItsBandRuleEmblemAndButton() {
        QCOMPARE(child<QWidget>("Shape2")->geometry(), QRect(0, 0, 543, 65));
        QCOMPARE(child<QWidget>("Shape2")->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(child<QWidget>("Shape1")->geometry(), QRect(188, 164, 195, 1));

        const auto* image = child<QLabel>("Image1");
        QCOMPARE(image->geometry(), QRect(20, 87, 132, 125));
        const QPixmap emblem = image->pixmap();
        QVERIFY(!emblem.isNull());
        // Square emblem, scaled to fit with its proportions kept.
        const QSizeF shown = emblem.deviceIndependentSize();
        QCOMPARE(shown.width(), shown.height());
        QCOMPARE(qRound(shown.height()), 125);
        QVERIFY(emblem.hasAlphaChannel());

        const auto* ok = child<QPushButton>("BitBtn1");
        QCOMPARE(ok->text(), QString::fromUtf16(u"\u041E\u041A"));
        QCOMPARE(ok->geometry(), QRect(454, 238, 81, 26));
        // The only control that takes the focus.
        for (const QWidget* widget : about().findChildren<QWidget*>()) {
            if (widget != ok)
                QVERIFY2(widget->focusPolicy() == Qt::NoFocus, qPrintable(widget->objectName()));
        }
    }

    void opensModallyCentredWhereverTheWindowHasMoved() {
        for (const QPoint place : {QPoint(40, 30), QPoint(500, 260)}) {
            m_window->move(place);
            const Shown shown = showFromMenu();
            QVERIFY(shown.modal);
            QCOMPARE(shown.focus, child<QWidget>("BitBtn1"));
            const QPoint offset = shown.frame.center() - m_window->frameGeometry().center();
            QVERIFY2(offset.manhattanLength() <= 2,
                     qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));
            QVERIFY(about().isHidden());
        }
        // The same box every time, closed with "cancel".
        QCOMPARE(about().result(), int(QDialog::Rejected));
        QCOMPARE(m_window->findChildren<Tabout*>().size(), 1);
        QVERIFY(m_messages.errorReports.isEmpty());
    }
};

QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
