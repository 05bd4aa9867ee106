// Readable in any theme: under a dark palette the widgets whose text is black by design keep a
// light ground, so the text stays legible.
#include "app/about_box.h"
#include "app/application.h"
#include "app/list_field.h"
#include "app/main_window.h"
#include "support/window_rig.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

// A desktop's dark theme: light text on dark grounds.
QPalette darkPalette() {
    QPalette palette;
    const QColor ground(0x2d, 0x2d, 0x2d);
    const QColor face(0x35, 0x35, 0x35);
    const QColor text(0xee, 0xee, 0xee);
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, ground);
    palette.setColor(QPalette::AlternateBase, face);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, face);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// The contrast ratio of two colours as the accessibility guidelines define it (1 to 21).
double contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Legible body text, as the guidelines ask of it.
constexpr double legible = 4.5;

} // namespace

class ThemeTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

private slots:
    void initTestCase() {
        setUpApplication(*qApp);
        QApplication::setPalette(darkPalette());
    }

    void init() {
        beginCase();
        newWindow(countedEnd());
        showWindow();
    }

    void cleanup() { endCase(); }

    void blackTextFieldsKeepALightGround_data() {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"literalist", "obnlist", "outlist", "passlist", "neobnlist", "unolist", "Table"})
            QTest::newRow(name) << name;
    }

    void blackTextFieldsKeepALightGround() {
        QFETCH(QString, name);
        auto* field = m_window->findChild<QPlainTextEdit*>(name);
        QVERIFY(field);
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            const QPalette& palette = field->palette();
            QCOMPARE(palette.color(group, QPalette::Text), QColor(Qt::black));
            QVERIFY2(contrast(palette.color(group, QPalette::Text),
                              palette.color(group, QPalette::Base)) >= legible,
                     qPrintable(palette.color(group, QPalette::Base).name()));
        }
        // What is drawn: the ground in a corner of the viewport, away from any text.
        const QImage picture = field->viewport()->grab().toImage();
        const QColor ground = picture.pixelColor(picture.width() - 3, picture.height() - 3);
        QVERIFY2(contrast(Qt::black, ground) >= legible, qPrintable(ground.name()));
    }

    void theAboutBoxKeepsALightFace() {
        Tabout& about = m_window->about();
        const QColor face = about.palette().color(QPalette::Window);
        int labels = 0;
        for (auto* label : about.findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue; // the emblem
            const QColor text = label->palette().color(QPalette::WindowText);
            QVERIFY2(contrast(text, face) >= legible,
                     qPrintable(label->objectName() + ' ' + text.name() + ' ' + face.name()));
            ++labels;
        }
        QCOMPARE(labels, 5);
        about.centreOver(*m_window);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // Drawn: the ground between the credits and the button.
        const QImage picture = about.grab().toImage();
        const QColor ground = picture.pixelColor(300, 250);
        QVERIFY2(contrast(Qt::black, ground) >= legible, qPrintable(ground.name()));
        about.hide();
    }

    void theRestFollowsThePalette() {
        // Edits and captions of the window are not forced: they follow the theme.
        const QPalette palette = m_window->findChild<QWidget*>(QStringLiteral("fond"))->palette();
        QCOMPARE(palette.color(QPalette::Base), darkPalette().color(QPalette::Base));
        QCOMPARE(palette.color(QPalette::Text), darkPalette().color(QPalette::Text));
    }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
