#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace talvinor::app {

// The about box `about`: product, version, build and credits in a small fixed window.
// Made once at start-up and shown again by every "О программе".
class Tabout : public QDialog {
    Q_OBJECT

public:
    static constexpr int designedWidth = 543;
    static constexpr int designedHeight = 272;

    explicit Tabout(QWidget* parent = nullptr);

    // Moves the box so that its centre lies on the centre of the given window.
    void centreOver(const QWidget& window);

    // The build line: the build's real width and the build date ("64 бит, 22.02.2022").
    static QString buildLine();

public slots:
    void BitBtn1Click();
};

} // namespace talvinor::app
