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

// Gives the form its keyboard: access keys on the menus and their items, the buttons, the
// check boxes and the captions of the edits, the lists and the preview (each caption leads
// to its control), the shortcuts of the File menu, and Enter on a focused button presses it.
void setUpKeyboard(MainForm& form);

} // namespace talvinor::app
