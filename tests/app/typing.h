#pragma once

#include "support/worked_example.h"

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>
#include <string>
#include <utility>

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

// Types the worked example of the closing record (the shared one of the test support) into
// the window's controls.
inline void typeWorkedExample(QWidget* window) {
    const auto in = talvinor::test::workedExampleInput();
    const std::pair<const char*, const std::string*> fields[] = {{"fond", &in.fond},
                                                                 {"Opic", &in.Opic},
                                                                 {"delo", &in.delo},
                                                                 {"list", &in.list},
                                                                 {"literalist", &in.literalist},
                                                                 {"obnlist", &in.obnlist},
                                                                 {"outlist", &in.outlist},
                                                                 {"passlist", &in.passlist},
                                                                 {"neobnlist", &in.neobnlist},
                                                                 {"unolist", &in.unolist}};
    for (const auto& [name, value] : fields)
        typeInto(window, name, QString::fromStdString(*value));
}

} // namespace talvinor::app::test
