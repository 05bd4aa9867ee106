#pragma once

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

} // namespace talvinor::app::test
