// Renders the main window after the worked example (fund 12, inventory 3, files 1 to 25 with
// letter-suffixed, skipped, found, not found, withdrawn and not accepted files) into a PNG.
// Usage: talvinor_screenshot OUTPUT.png   (run with QT_QPA_PLATFORM=offscreen)
#include "app/application.h"
#include "app/desktop_opener.h"
#include "app/main_window.h"
#include "automation/automation_default.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>

namespace {

// The duplicate warning is acknowledged at once; the picture shows the window itself.
class SilentMessages final : public talvinor::app::Messages {
public:
    void information(const QString&) override {}
    talvinor::app::ErrorReportChoice errorReport(const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return talvinor::app::ErrorReportChoice::Abort;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    talvinor::app::setUpApplication(application);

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

    if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
