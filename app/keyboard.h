#pragma once

#include <QChar>
#include <QKeySequence>
#include <QString>

namespace talvinor::app {

class MainForm;

// The caption with its access key marked: "&" before the first occurrence of letter, which
// must appear in the caption exactly as given. The caption as shown stays the same; only
// the letter is underlined.
QString withMnemonic(const QString& caption, QChar letter);

// The platform's own key for a standard command where it defines one, else the literal keys
// (the offscreen platform and a bare X server define no "Save as" and no "Quit").
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const char* fallback);

// The letter on the same key in the other group of a Russian keyboard (ЙЦУКЕН over QWERTY):
// ф and a, г and u, х and [, б and the comma. Lower case either way; a null letter for a
// character on no such key.
QChar latinTwin(QChar cyrillic);
QChar cyrillicTwin(QChar latin);

// The letter marked as the access key of a caption, lower case; a null letter when there is
// none ("&&" is a plain ampersand).
QChar accessLetter(const QString& caption);

// Gives the form its keyboard: access keys on the menus and their items, the buttons, the
// check boxes and the captions of the edits, the lists and the preview (each caption leads
// to its control), the shortcuts of the File menu, and Enter on a focused button presses it.
// A Cyrillic access key is reached from the Latin group of the keyboard too: Alt and the key
// that carries it (Alt+U for Alt+Г), and in an open menu the key alone.
void setUpKeyboard(MainForm& form);

} // namespace talvinor::app
