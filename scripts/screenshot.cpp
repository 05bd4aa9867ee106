// Renders the main window after the worked example (fund 12, inventory 3, files 1 to 25 with
// letter-suffixed, skipped, found, not found, withdrawn and not accepted files) into a PNG.
// Usage: talvinor_screenshot [--dark] OUTPUT.png   (run with QT_QPA_PLATFORM=offscreen)
// --dark draws it under a dark desktop palette.
#include "app/application.h"
#include "app/desktop_opener.h"
#include "app/main_window.h"
#include "automation/automation_default.h"

#include <QApplication>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <cstring>

namespace {

// The duplicate warning is acknowledged at once; the picture shows the window itself.
class SilentMessages final : public talvinor::app::Messages {
public:
    void information(const QString&) override {}
    bool question(const QString&) override { return true; }
    talvinor::app::ErrorReportChoice errorReport(const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return talvinor::app::ErrorReportChoice::Abort;
    }
};

// The colours of a typical dark desktop theme.
QPalette darkPalette() {
    QPalette palette;
    const QColor face(0x35, 0x35, 0x35);
    const QColor text(0xee, 0xee, 0xee);
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(QPalette::AlternateBase, face);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, face);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

} // namespace

int main(int argc, char** argv) {
    const bool dark = argc == 3 && std::strcmp(argv[1], "--dark") == 0;
    if (argc != 2 && !dark) {
        std::fprintf(stderr, "usage: %s [--dark] OUTPUT.png\n", argv[0]);
        return 2;
    }
    const char* output = argv[argc - 1];
    QApplication application(argc, argv);
    talvinor::app::setUpApplication(application);
    if (dark)
        QApplication::setPalette(darkPalette());

    SilentMessages messages;
    talvinor::app::QtFileDialogs fileDialogs;
    talvinor::app::DesktopOpener opener;
    const auto automation = talvinor::automation::makeDefaultAutomationFactory(opener);
    talvinor::app::TForm1 window({messages,
                                  fileDialogs,
                                  opener,
                                  *automation,
                                  talvinor::store::systemFileWriter(),
                                  [] { return 2022; },
                                  {}});
    talvinor::store::Inputs inputs;
    inputs.fond = "12";
    inputs.Opic = "3";
    inputs.delo = "1";
    inputs.list = "25";
    inputs.literalist = {"3 3 7"};
    inputs.obnlist = {"10"};
    inputs.outlist = {"11-12"};
    inputs.passlist = {"4 5 10"};
    inputs.neobnlist = {"6"};
    inputs.unolist = {"20 3а"};
    window.form().setInputs(inputs);
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("creator"))->click();
    QApplication::processEvents();

    if (!window.grab().save(QString::fromLocal8Bit(output), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", output);
        return 1;
    }
    return 0;
}
