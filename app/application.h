#pragma once

#include <QString>

class QApplication;

namespace talvinor::app {

// The application title: the caption of the general error report. Kept as our own constant:
// set as Qt's application display name it would be appended to every window title.
inline const QString applicationTitle = QStringLiteral("Тальвинор");
// The caption of every information box.
inline const QString informationCaption = QStringLiteral("Информация");

// The program's version as the build states it, and the build's pointer width in bits.
QString programVersion();
QString buildDate();
int buildBits();

// Maps the designed Windows font faces onto installed look-alikes where they are missing
// ("Courier New" to Liberation Mono, its metric twin; "Segoe UI" to Liberation Sans, close
// enough in width for the designed control sizes to hold).
void installFontSubstitutions();

// Loads Qt's own Russian texts (standard buttons, file dialogs) into the application.
// Returns false when the translation file is not installed.
bool installQtTranslations(QApplication& application);

// Everything the application needs before the first window is made.
void setUpApplication(QApplication& application);

// Start-up: the main window, the about box, the message loop.
int run(int argc, char** argv);

} // namespace talvinor::app
