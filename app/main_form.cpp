#include "app/main_form.h"

#include "app/accessibility.h"
#include "app/first_paint.h"
#include "app/icon_resource.h"
#include "app/keyboard.h"
#include "app/list_field.h"
#include "app/progress_bar.h"
#include "store/property_store.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QValidator>
#include <algorithm>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace talvinor::app {
namespace {

// Designed places inside the client area (below the menu bar), at 96 DPI.
constexpr int editTop = 18;
constexpr int editHeight = 28;
constexpr int labelTop = 2;
constexpr int groupTop = 50;
constexpr int groupHeight = 208;
constexpr int groupMarginOutside = 6;         // from the window's edge to a group box
constexpr int groupMarginCentre = 3;          // from the centre line to a group box
constexpr int listLabelTops[] = {6, 74, 142}; // caption labels in a group; lists 18 px lower
constexpr int listCaptionGap = 18;
constexpr int listHeight = 43;
constexpr int listInset = 4; // from a group box's sides to its lists
constexpr int tableTop = 276;
constexpr int previewLabelTop = 258;
constexpr int sideLeft = 7;
constexpr int sideRight = 8;
constexpr int rowHeight = 30;
constexpr int rowBottomGap = 10;
constexpr int progressHeight = 17;
constexpr int rowGap = 6; // between the bottom row, the progress bar and the preview
constexpr int buttonGap = 20;

// Refuses an edit that would make the text longer than the bound; QLineEdit then keeps its
// text and emits inputRejected.
class LengthBound final : public QValidator {
public:
    LengthBound(qsizetype maxLength, QObject* parent) : QValidator(parent), m_max(maxLength) {}
    State validate(QString& input, int&) const override {
        return input.size() <= m_max ? Acceptable : Invalid;
    }

private:
    qsizetype m_max;
};

// The window's faces as designed; controls without a face of their own use the sans one too.
const QString windowFace = QStringLiteral("Segoe UI");
const QString listFace = QStringLiteral("Courier New");

// The face to ask for a designed one: the designed face where it is installed, else the first
// installed of its substitutes, the face Qt would settle on. Asked by its own missing name, a
// face has Qt sort the system's whole fallback list for it, and again for its stand-in, for
// every script it shows: a good part of the first frame. The stand-in asked by name is found
// at once.
// Departure: a missing designed face is asked for by its installed stand-in's name.
QString installedFace(const QString& designed) {
    // One list of the installed families: each hasFamily() would ask fontconfig again.
    const QStringList installed = QFontDatabase::families();
    auto isInstalled = [&](const QString& face) {
        return installed.contains(face, Qt::CaseInsensitive);
    };
    if (isInstalled(designed))
        return designed;
    const QStringList substitutes = QFont::substitutes(designed);
    const auto standIn = std::find_if(substitutes.begin(), substitutes.end(), isInstalled);
    return standIn != substitutes.end() ? *standIn : designed;
}

// The menu bar tells when its font or style changes, so that its height can follow.
class FittingMenuBar final : public QMenuBar {
public:
    FittingMenuBar(QWidget* parent, std::function<void()> changed)
        : QMenuBar(parent), m_changed(std::move(changed)) {}

    // How far down the titles reach: the bar puts each title below its top margin, as tall
    // as the tallest, and moves a title that reaches past its bottom into its extension
    // button. Measured as the bar measures, without laying the bar out at its present width.
    int titlesBottom() const {
        const QStyle* barStyle = style();
        int tallest = 0;
        for (QAction* action : actions()) {
            if (!action->isVisible() || action->isSeparator())
                continue;
            QStyleOptionMenuItem option;
            initStyleOption(&option, action);
            const QSize text = fontMetrics().size(Qt::TextShowMnemonic, action->text());
            tallest = std::max(
                tallest,
                barStyle->sizeFromContents(QStyle::CT_MenuBarItem, &option, text, this).height());
        }
        return barStyle->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this) +
               barStyle->pixelMetric(QStyle::PM_MenuBarVMargin, nullptr, this) + tallest;
    }

protected:
    void changeEvent(QEvent* event) override {
        QMenuBar::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_changed();
    }

private:
    std::function<void()> m_changed;
};

QFont pixelFont(int pixelSize, const QString& family, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
#ifdef Q_OS_WIN
    // Windows' hinted advances of a substituted face at these pixel sizes spread some
    // letters apart («M S EXCEL»); the face's own advances keep the words whole.
    font.setHintingPreference(QFont::PreferNoHinting);
#endif
    return font;
}

// The lists and the preview keep their black text in every theme, so they keep a light
// base of their own too: a dark palette would otherwise put black on near black.
void makeTextBlack(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    widget->setPalette(palette);
}

// A theme icon where the desktop has one, else our own picture.
QIcon menuIcon(const char* themeName) {
    return QIcon::fromTheme(QLatin1String(themeName),
                            QIcon(iconResource(QLatin1String(themeName))));
}

// The menu's icons are looked up in the desktop theme when it first opens: the search costs a
// good part of the window's first frame, which shows none of them.
void giveIconsOnFirstOpen(QMenu* menu, std::vector<std::pair<QAction*, const char*>> icons) {
    QObject::connect(
        menu, &QMenu::aboutToShow, menu,
        [icons = std::move(icons)] {
            for (const auto& [action, name] : icons)
                action->setIcon(menuIcon(name));
        },
        Qt::SingleShotConnection);
}

// The style's own picture of a standard icon, without a search of the desktop's icon theme:
// the style asks the theme only for a program that follows the desktop's settings. Where the
// theme has no such icon, this is the very picture the style gives.
QIcon iconWithoutTheme(const QStyle& style, QStyle::StandardPixmap icon) {
    const bool aware = QGuiApplication::desktopSettingsAware();
    QGuiApplication::setDesktopSettingsAware(false);
    QIcon own = style.standardIcon(icon);
    QGuiApplication::setDesktopSettingsAware(aware);
    return own;
}

} // namespace

void MainForm::setupUi(QMainWindow* window) {
    m_window = window;
    window->setObjectName(QStringLiteral("TForm1"));
    window->setWindowTitle(QStringLiteral("ВЕСМАР(+) - тальвинор"));

    client = new QWidget(window);
    client->setObjectName(QStringLiteral("client"));
    // Departure: hidden controls (such as «Импорт») are out of the accessibility tree.
    leaveHiddenOutOfAccessibility(*client);
    window->setCentralWidget(client);
    createControls(window);
    createMenu(window);
    setUpKeyboard(*this);

    fitMenuBar();
    window->resize(designedWidth, designedHeight + m_menuBarExtra);
    window->move(designedLeft, designedTop);
    layoutControls();
}

int MainForm::menuBarExtra() const {
    return m_menuBarExtra;
}

void MainForm::fitMenuBar() {
    if (!Mmenu || !m_window)
        return;
    // A title that does not fit the bar's height goes into the bar's extension button, so
    // the bar is as tall as its lowest title needs, with the style's margin below once it
    // grows.
    const int titlesBottom = static_cast<const FittingMenuBar*>(Mmenu)->titlesBottom();
    const QStyle* style = Mmenu->style();
    const int bottomMargin = style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, Mmenu) +
                             style->pixelMetric(QStyle::PM_MenuBarVMargin, nullptr, Mmenu);
    const int height = titlesBottom <= menuBarHeight ? menuBarHeight : titlesBottom + bottomMargin;
    const int extra = height - menuBarHeight;
    const int growth = extra - m_menuBarExtra;
    m_menuBarExtra = extra;
    Mmenu->setFixedHeight(height);
    m_window->setMinimumSize(minimumWidth, minimumHeight + extra);
    if (growth != 0)
        m_window->resize(m_window->width(), m_window->height() + growth);
}

void MainForm::createControls(QWidget* window) {
    const QString sans = installedFace(windowFace);
    const QFont editFont = pixelFont(15, sans);

    auto makeEdit = [&](QLineEdit*& edit, const char* name, const QString& text,
                        Qt::Alignment alignment) {
        edit = new QLineEdit(text, client);
        edit->setObjectName(QLatin1String(name));
        edit->setFont(editFont);
        edit->setAlignment(alignment | Qt::AlignVCenter);
        // Departure: an edit takes a file's whole value and refuses input beyond its bound.
        // Qt's default maximum would cut a value at 32767 without a word.
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setValidator(new LengthBound(qsizetype(store::maxTextLength), edit));
    };
    makeEdit(prefix, "prefix", QString(), Qt::AlignLeft);
    makeEdit(fond, "fond", QStringLiteral("0"), Qt::AlignRight);
    makeEdit(Opic, "Opic", QStringLiteral("0"), Qt::AlignRight);
    makeEdit(delo, "delo", QStringLiteral("0"), Qt::AlignRight);
    makeEdit(list, "list", QStringLiteral("0"), Qt::AlignRight);

    const QFont labelFont = pixelFont(13, sans);
    auto makeLabel = [&](QWidget* parent, const char* name, const QString& text) {
        auto* label = new QLabel(text, parent);
        label->setObjectName(QLatin1String(name));
        label->setFont(labelFont);
        label->adjustSize();
        return label;
    };
    Label1 = makeLabel(client, "Label1", QStringLiteral("Префикс"));
    Label3 = makeLabel(client, "Label3", QStringLiteral("Фонд"));
    Label4 = makeLabel(client, "Label4", QStringLiteral("Опись"));
    Label2 = makeLabel(client, "Label2", QStringLiteral("Дела с ..."));
    Label10 = makeLabel(client, "Label10", QStringLiteral("по ..."));
    Label13 = makeLabel(client, "Label13", QStringLiteral("Предварительный просмотр"));

    // Departure: a notice of its own says that the preview is out of date; the memo stays as is.
    staleNotice = new QLabel(
        QStringLiteral("Поля изменены после подготовки: отчёт подготовит их заново."), client);
    staleNotice->setObjectName(QStringLiteral("staleNotice"));
    staleNotice->setFont(pixelFont(13, sans, true));
    staleNotice->setToolTip(QStringLiteral(
        "Предварительный просмотр показывает подготовку других значений полей. Нажмите "
        "«Подготовка» или сформируйте отчёт: он сначала подготовит поля заново."));
    {
        // Dark red on a pale amber of its own, readable in light and dark themes alike.
        QPalette palette = staleNotice->palette();
        palette.setColor(QPalette::WindowText, QColor(0x8a, 0x10, 0x10));
        palette.setColor(QPalette::Window, QColor(0xff, 0xf1, 0xc2));
        staleNotice->setPalette(palette);
        staleNotice->setAutoFillBackground(true);
        staleNotice->setContentsMargins(4, 0, 4, 0);
    }
    staleNotice->setVisible(false);

    Table = new QPlainTextEdit(client);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setReadOnly(true);
    Table->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Table->setFocusPolicy(Qt::StrongFocus);
    Table->setTabChangesFocus(true);
    Table->setFont(pixelFont(16, sans));
    Table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Table->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Table->setTabStopDistance(8 * QFontMetricsF(Table->font()).averageCharWidth());
    makeTextBlack(Table);

    express = new ProgressBar(client);
    express->setObjectName(QStringLiteral("express"));
    express->setAccessibleName(QStringLiteral("Ход подготовки и отчёта"));

    auto makeGroup = [&](QGroupBox*& group, const char* name) {
        group = new QGroupBox(client);
        group->setObjectName(QLatin1String(name));
    };
    makeGroup(GroupBox1, "GroupBox1");
    makeGroup(GroupBox2, "GroupBox2");

    const QFont listFont = [] {
        QFont font = pixelFont(19, installedFace(listFace), true);
        font.setStyleHint(QFont::TypeWriter);
        return font;
    }();
    auto makeList = [&](ListField*& field, QGroupBox* group, const char* name, QLabel*& label,
                        const char* labelName, const QString& caption) {
        label = makeLabel(group, labelName, caption);
        field = new ListField(group);
        field->setObjectName(QLatin1String(name));
        field->setFont(listFont);
        field->document()->setDocumentMargin(1);
        field->setBounds(qsizetype(store::maxListLength), qsizetype(store::maxListLines));
        makeTextBlack(field);
    };
    makeList(literalist, GroupBox1, "literalist", Label5, "Label5", QStringLiteral("Литерные"));
    makeList(obnlist, GroupBox1, "obnlist", Label11, "Label11", QStringLiteral("Обнаруженные"));
    makeList(outlist, GroupBox1, "outlist", Label12, "Label12", QStringLiteral("Выбывшие"));
    makeList(passlist, GroupBox2, "passlist", Label6, "Label6", QStringLiteral("Пропущенные"));
    makeList(neobnlist, GroupBox2, "neobnlist", Label7, "Label7", QStringLiteral("Необнаруженные"));
    makeList(unolist, GroupBox2, "unolist", Label14, "Label14", QStringLiteral("Непринятые"));

    creator = new QPushButton(QStringLiteral("Подготовка"), client);
    creator->setObjectName(QStringLiteral("creator"));
    creator->setFont(editFont);

    reportto = new QPushButton(iconWithoutTheme(*window->style(), QStyle::SP_DialogOkButton),
                               QStringLiteral("Сформировать отчет"), client);
    // The desktop theme's icon, where it has one, once the button has been shown: its search
    // (thousands of file look-ups where the theme lacks the icon) would delay the first frame.
    afterFirstPaint(*reportto, [button = reportto] {
        const QIcon themed =
            button->style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, button);
        // Only an icon of the theme has a name; else the style gave its own again.
        if (!themed.name().isEmpty())
            button->setIcon(themed);
    });
    reportto->setObjectName(QStringLiteral("reportto"));
    reportto->setFont(pixelFont(16, sans));
    reportto->setMinimumWidth(75);

    import = new QPushButton(QStringLiteral("Импорт"), client);
    import->setObjectName(QStringLiteral("import"));
    import->setVisible(false);

    auto makeCheck = [&](QCheckBox*& box, const char* name, const QString& text) {
        box = new QCheckBox(text, client);
        box->setObjectName(QLatin1String(name));
        box->setFont(editFont);
        box->setChecked(true);
    };
    makeCheck(toExcel, "toExcel", QStringLiteral("MS EXCEL"));
    makeCheck(toWord, "toWord", QStringLiteral("MS WORD (при наличии)"));

    // The designed Tab order; the lists and the hidden "Импорт" stay out of it.
    import->setFocusPolicy(Qt::NoFocus);
    QWidget* order[] = {creator, prefix, fond, Opic, delo, list, Table, reportto, toExcel, toWord};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void MainForm::createMenu(QMainWindow* window) {
    Mmenu = new FittingMenuBar(window, [this] { fitMenuBar(); });
    window->setMenuBar(Mmenu);
    QMenuBar* bar = Mmenu;
    bar->setObjectName(QStringLiteral("Mmenu"));
    bar->setFixedHeight(menuBarHeight);

    std::vector<std::pair<QAction*, const char*>> icons;
    auto addItem = [&](QMenu* menu, const char* name, const QString& caption,
                       const char* icon = nullptr) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (icon)
            icons.emplace_back(action, icon);
        return action;
    };
    auto addSeparator = [&](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QLatin1String(name));
    };

    MenuItem1 = bar->addMenu(QStringLiteral("Файл"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem1->menuAction()->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem3 = addItem(MenuItem1, "MenuItem3", QStringLiteral("Создать ..."), "document-new");
    addSeparator(MenuItem1, "MenuItem5");
    MenuItem6 = addItem(MenuItem1, "MenuItem6", QStringLiteral("Открыть ..."), "document-open");
    MenuItem11 = addItem(MenuItem1, "MenuItem11", QStringLiteral("Сохранить"), "document-save");
    MenuItem7 =
        addItem(MenuItem1, "MenuItem7", QStringLiteral("Сохранить как ..."), "document-save-as");
    MenuItem10 = addItem(MenuItem1, "MenuItem10", QStringLiteral("Импорт данных ..."));
    MenuItem10->setVisible(false);
    // Hidden for good: kept out of the menu's items, where a screen reader would find it.
    MenuItem1->removeAction(MenuItem10);
    addSeparator(MenuItem1, "MenuItem8");
    MenuItem9 = addItem(MenuItem1, "MenuItem9", QStringLiteral("Выход"), "application-exit");
    giveIconsOnFirstOpen(MenuItem1, std::exchange(icons, {}));

    MenuItem2 = bar->addMenu(QStringLiteral("Справка"));
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
    MenuItem2->menuAction()->setObjectName(QStringLiteral("MenuItem2"));
    // Departure: «Справка» holds «Руководство» (F1), the guide that ships with the program.
    guideItem = addItem(MenuItem2, "guideItem", QStringLiteral("Руководство"), "help-contents");
    addSeparator(MenuItem2, "guideSeparator");
    MenuItem4 = addItem(MenuItem2, "MenuItem4", QStringLiteral("О программе"), "help-about");
    giveIconsOnFirstOpen(MenuItem2, std::exchange(icons, {}));
}

void MainForm::layoutControls() {
    const int width = client->width();
    const int height = client->height();

    // The edits in one row: each a fixed gap right of the one before.
    struct EditPlace {
        QLineEdit* edit;
        QLabel* caption;
        int gapBefore;
        int width;
    };
    const EditPlace edits[] = {{prefix, Label1, sideLeft, 68},
                               {fond, Label3, buttonGap, 50},
                               {Opic, Label4, 8, 51},
                               {delo, Label2, buttonGap, 54},
                               {list, Label10, 8, 55}};
    int left = 0;
    for (const auto& place : edits) {
        left += place.gapBefore;
        place.edit->setGeometry(left, editTop, place.width, editHeight);
        place.caption->move(left, labelTop);
        left += place.width;
    }

    // Each group box keeps half the width.
    const int centre = width / 2;
    GroupBox1->setGeometry(groupMarginOutside, groupTop,
                           centre - groupMarginCentre - groupMarginOutside, groupHeight);
    const int rightGroupLeft = centre + groupMarginCentre;
    GroupBox2->setGeometry(rightGroupLeft, groupTop, width - groupMarginOutside - rightGroupLeft,
                           groupHeight);
    for (QGroupBox* group : {GroupBox1, GroupBox2}) {
        const auto fields = group->findChildren<ListField*>(Qt::FindDirectChildrenOnly);
        const auto labels = group->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < fields.size() && i < qsizetype(std::size(listLabelTops)); ++i) {
            const int top = listLabelTops[i];
            labels[i]->move(listInset, top);
            fields[i]->setGeometry(listInset, top + listCaptionGap, group->width() - 2 * listInset,
                                   listHeight);
        }
    }

    // The bottom row stays at the bottom edge; buttons sized to fit their captions.
    const int rowTop = height - rowBottomGap - rowHeight;
    // Departure: buttons and check boxes grow to fit their captions in our fonts.
    auto fitted = [](QWidget* widget, int designed) {
        int needed = widget->sizeHint().width();
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // The box, the gap and the caption; the style's size hint adds a margin that the
            // row has no room for at the smallest window width.
            const QStyle* style = box->style();
            needed = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) +
                     box->fontMetrics().size(Qt::TextShowMnemonic, box->text()).width();
        }
        return std::max(designed, needed);
    };
    int rowLeft = sideLeft;
    creator->setGeometry(rowLeft, rowTop, fitted(creator, 107), rowHeight);
    rowLeft = creator->geometry().right() + 1 + buttonGap;
    reportto->setGeometry(rowLeft, rowTop, fitted(reportto, 187), rowHeight);
    rowLeft = reportto->geometry().right() + 1 + buttonGap;
    toExcel->setGeometry(rowLeft, rowTop, fitted(toExcel, 86), rowHeight);
    rowLeft = toExcel->geometry().right() + 1 + buttonGap;
    toWord->setGeometry(rowLeft, rowTop, fitted(toWord, 198), rowHeight);
    import->setGeometry(width - sideRight - 75, rowTop, 75, rowHeight);

    // The progress bar sits on the bottom row; the preview takes whatever height is left.
    const int progressTop = rowTop - rowGap - progressHeight;
    express->setGeometry(sideLeft, progressTop, width - sideLeft - sideRight, progressHeight);
    Label13->move(sideLeft + 1, previewLabelTop);
    placeStaleNotice();
    Table->setGeometry(sideLeft, tableTop, width - sideLeft - sideRight,
                       std::max(0, progressTop - rowGap - tableTop));
}

void MainForm::placeStaleNotice() {
    // In the row of the preview's caption, as wide as its text, never past the preview's edge.
    const int noticeLeft = Label13->geometry().right() + 1 + buttonGap;
    const int noticeRoom = std::max(0, client->width() - sideRight - noticeLeft);
    // Measured only while it shows: its bold face is a font that the first frame need not load.
    const int noticeWidth =
        staleNotice->isHidden() ? 0 : std::min(staleNotice->sizeHint().width(), noticeRoom);
    staleNotice->setGeometry(noticeLeft, previewLabelTop, noticeWidth, tableTop - previewLabelTop);
}

store::Inputs MainForm::inputs() const {
    store::Inputs result;
    result.prefix = prefix->text().toStdString();
    result.fond = fond->text().toStdString();
    result.Opic = Opic->text().toStdString();
    result.delo = delo->text().toStdString();
    result.list = list->text().toStdString();
    result.literalist = literalist->lines();
    result.passlist = passlist->lines();
    result.obnlist = obnlist->lines();
    result.neobnlist = neobnlist->lines();
    result.outlist = outlist->lines();
    result.unolist = unolist->lines();
    result.toExcel = toExcel->isChecked();
    result.toWord = toWord->isChecked();
    return result;
}

void MainForm::setInputs(const store::Inputs& inputs) {
    prefix->setText(QString::fromStdString(inputs.prefix));
    fond->setText(QString::fromStdString(inputs.fond));
    Opic->setText(QString::fromStdString(inputs.Opic));
    delo->setText(QString::fromStdString(inputs.delo));
    list->setText(QString::fromStdString(inputs.list));
    literalist->setLines(inputs.literalist);
    passlist->setLines(inputs.passlist);
    obnlist->setLines(inputs.obnlist);
    neobnlist->setLines(inputs.neobnlist);
    outlist->setLines(inputs.outlist);
    unolist->setLines(inputs.unolist);
    toExcel->setChecked(inputs.toExcel);
    toWord->setChecked(inputs.toWord);
}

} // namespace talvinor::app
