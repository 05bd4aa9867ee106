#pragma once

#include "store/inputs.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace talvinor::app {

class ListField;
class ProgressBar;

// The controls and the menu of the main window `Form1` at their designed places, by their
// designed names. The window connects them; the form only builds, lays out, reads and writes.
class MainForm {
public:
    static constexpr int designedLeft = 331;
    static constexpr int designedTop = 71;
    static constexpr int designedWidth = 782;
    static constexpr int designedHeight = 570; // menu bar included
    // The bar's designed height; a menu font that needs more makes the bar, and the window
    // with it, taller by as much (see menuBarExtra).
    static constexpr int menuBarHeight = 20;
    static constexpr int minimumWidth = 655;
    static constexpr int minimumHeight = 440;

    // Builds every control and the menu into the window and gives it its designed place.
    void setupUi(QMainWindow* window);
    // Places the controls for the client area's current size.
    void layoutControls();
    // Places the notice that the preview is out of date, as wide as its text while it shows.
    void placeStaleNotice();
    // How much taller than designed the menu bar is for its font: the window is taller by as
    // much, while the working file keeps the designed window's size.
    int menuBarExtra() const;

    // The inputs as the controls hold them, and back into the controls.
    store::Inputs inputs() const;
    void setInputs(const store::Inputs& inputs);

    QWidget* client = nullptr;
    QLineEdit* prefix = nullptr;
    QLineEdit* fond = nullptr;
    QLineEdit* Opic = nullptr;
    QLineEdit* delo = nullptr;
    QLineEdit* list = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    ListField* literalist = nullptr;
    ListField* obnlist = nullptr;
    ListField* outlist = nullptr;
    ListField* passlist = nullptr;
    ListField* neobnlist = nullptr;
    ListField* unolist = nullptr;
    QPlainTextEdit* Table = nullptr;
    ProgressBar* express = nullptr;
    QPushButton* creator = nullptr;
    QPushButton* reportto = nullptr;
    QPushButton* import = nullptr;
    QCheckBox* toExcel = nullptr;
    QCheckBox* toWord = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label14 = nullptr;
    // Beside "Предварительный просмотр": shown while the preview is out of date.
    QLabel* staleNotice = nullptr;

    QMenuBar* Mmenu = nullptr;
    QMenu* MenuItem1 = nullptr; // "Файл"
    QAction* MenuItem3 = nullptr;
    QAction* MenuItem6 = nullptr;
    QAction* MenuItem11 = nullptr;
    QAction* MenuItem7 = nullptr;
    QAction* MenuItem10 = nullptr; // hidden
    QAction* MenuItem9 = nullptr;
    QMenu* MenuItem2 = nullptr; // "Справка"
    QAction* MenuItem4 = nullptr;
    QAction* guideItem = nullptr; // «Руководство», F1

private:
    void createControls(QWidget* window);
    void createMenu(QMainWindow* window);
    // Gives the bar the height its titles need (the designed height where they fit in it) and
    // the window as much more height and minimum height as the bar took.
    void fitMenuBar();

    QMainWindow* m_window = nullptr;
    int m_menuBarExtra = 0;
};

} // namespace talvinor::app
