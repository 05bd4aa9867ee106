#pragma once

#include <QByteArray>
#include <QDialog>

class QTextBrowser;

namespace talvinor::app {

// «Руководство»: the Russian guide that ships with the program, in a window of its own that
// leaves the main window usable while it is open. Escape closes it; it can be resized.
class GuideWindow : public QDialog {
    Q_OBJECT

public:
    explicit GuideWindow(QWidget* parent = nullptr);

    // The guide as the program carries it: UTF-8 Markdown, the same bytes as the file that
    // the Debian package and the Windows zip install.
    static QByteArray text();

    // Shows the window beside its parent, or raises it when it is already open.
    void showOver(const QWidget& window);

private:
    QTextBrowser* m_browser = nullptr;
};

} // namespace talvinor::app
