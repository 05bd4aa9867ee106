#pragma once

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

namespace talvinor::app::test {

// Types the text key by key, as a user would; letters outside Latin-1 (Cyrillic) go in as
// key events that carry their text, since QTest::keyClicks only knows Latin-1.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, ch.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
        }
    }
}

// Types a value into the control of that name, replacing what an edit held.
inline void typeInto(QWidget* window, const char* name, const QString& value) {
    QWidget* widget = window->findChild<QWidget*>(QLatin1String(name));
    if (!widget)
        qFatal("no control named %s", name);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    typeText(widget, value);
}

// The worked example of the closing record: fund 12, inventory 3, files 1 to 25 with
// letter-suffixed, skipped, found, not found, withdrawn and not accepted files.
inline void typeWorkedExample(QWidget* window) {
    typeInto(window, "fond", QStringLiteral("12"));
    typeInto(window, "Opic", QStringLiteral("3"));
    typeInto(window, "delo", QStringLiteral("1"));
    typeInto(window, "list", QStringLiteral("25"));
    typeInto(window, "literalist", QStringLiteral("3 3 7"));
    typeInto(window, "obnlist", QStringLiteral("10"));
    typeInto(window, "outlist", QStringLiteral("11-12"));
    typeInto(window, "passlist", QStringLiteral("4 5 10"));
    typeInto(window, "neobnlist", QStringLiteral("6"));
    typeInto(window, "unolist", QStringLiteral("20 3а"));
}

} // namespace talvinor::app::test
