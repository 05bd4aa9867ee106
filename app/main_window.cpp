#include "app/main_window.h"

#include "app/about_box.h"
#include "app/desktop_opener.h"
#include "app/list_field.h"
#include "app/progress_bar.h"
#include "app/window_report_host.h"
#include "automation/automation_default.h"
#include "reports/spreadsheet_report.h"
#include "reports/word_report.h"
#include "store/data_paths.h"
#include "store/utf8_path.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <algorithm>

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

// The window's face; controls without a face of their own use it too.
const QString windowFace = QStringLiteral("Segoe UI");

QFont pixelFont(int pixelSize, const QString& family = windowFace, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void makeTextBlack(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, Qt::black);
    widget->setPalette(palette);
}

// A theme icon where the desktop has one, else our own picture.
QIcon menuIcon(const char* themeName, const char* fallback) {
    return QIcon::fromTheme(QLatin1String(themeName),
                            QIcon(QStringLiteral(":/icons/") + QLatin1String(fallback)));
}

// The filter of both file dialogs, written the designed way.
const QString dataFilter = QStringLiteral("Данные|*.data");

FileDialogRequest dataFileRequest(const QString& title) {
    return {title, dataFilter, QString::fromStdString(store::utf8FromPath(store::dataFolder()))};
}

std::filesystem::path chosenPath(const QString& chosen) {
    return store::pathFromUtf8(chosen.toStdString());
}

int systemYear() {
    return QDate::currentDate().year();
}

// The header line of the preview: fund and inventory as typed.
std::string previewHeader(const engine::PreparationInput& input) {
    return "\t\t\t\tФонд " + input.fond + " опись " + input.Opic;
}

} // namespace

TForm1::TForm1(const WindowSeams& seams, QWidget* parent)
    : QMainWindow(parent),
      m_ownMessages(seams.messages ? nullptr : std::make_unique<QtMessages>(this)),
      m_ownFileDialogs(seams.fileDialogs ? nullptr : std::make_unique<QtFileDialogs>(this)),
      m_ownOpener(seams.opener ? nullptr : std::make_unique<DesktopOpener>()),
      m_messages(seams.messages ? seams.messages : m_ownMessages.get()),
      m_fileDialogs(seams.fileDialogs ? seams.fileDialogs : m_ownFileDialogs.get()),
      m_opener(seams.opener ? seams.opener : m_ownOpener.get()),
      m_ownAutomation(seams.automation ? nullptr
                                       : automation::makeDefaultAutomationFactory(*m_opener)),
      m_automation(seams.automation ? seams.automation : m_ownAutomation.get()),
      m_currentYear(seams.currentYear ? seams.currentYear : std::function<int()>(&systemYear)),
      m_guard(*m_messages, seams.terminate) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("ВЕСМАР(+) - тальвинор"));

    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    createControls(m_client);
    createMenu();
    m_client->installEventFilter(this);

    setMinimumSize(minimumWidth, minimumHeight);
    resize(designedWidth, designedHeight);
    move(designedLeft, designedTop);
    layoutControls();

    // Made once, right after the main window, and shown again by every "О программе".
    m_about = new Tabout(this);

    m_creator->setFocus();

    // The property store reads the working file before the window is first shown; without
    // one every control keeps its designed value.
    restoreSession();
}

TForm1::~TForm1() = default;

template <typename Sender, typename Signal>
void TForm1::connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)()) {
    connect(sender, signal, this, [this, handler] { m_guard.run([&] { (this->*handler)(); }); });
}

void TForm1::createControls(QWidget* client) {
    const QString segoe = QStringLiteral("Segoe UI");
    const QFont editFont = pixelFont(15);

    auto makeEdit = [&](QLineEdit*& edit, const char* name, const QString& text,
                        Qt::Alignment alignment) {
        edit = new QLineEdit(text, client);
        edit->setObjectName(QLatin1String(name));
        edit->setFont(editFont);
        edit->setAlignment(alignment | Qt::AlignVCenter);
    };
    makeEdit(m_prefix, "prefix", QString(), Qt::AlignLeft);
    makeEdit(m_fond, "fond", QStringLiteral("0"), Qt::AlignRight);
    makeEdit(m_Opic, "Opic", QStringLiteral("0"), Qt::AlignRight);
    makeEdit(m_delo, "delo", QStringLiteral("0"), Qt::AlignRight);
    makeEdit(m_list, "list", QStringLiteral("0"), Qt::AlignRight);

    const QFont labelFont = pixelFont(13);
    auto makeLabel = [&](QWidget* parent, const char* name, const QString& text) {
        auto* label = new QLabel(text, parent);
        label->setObjectName(QLatin1String(name));
        label->setFont(labelFont);
        label->adjustSize();
        return label;
    };
    m_Label1 = makeLabel(client, "Label1", QStringLiteral("Префикс"));
    m_Label3 = makeLabel(client, "Label3", QStringLiteral("Фонд"));
    m_Label4 = makeLabel(client, "Label4", QStringLiteral("Опись"));
    m_Label2 = makeLabel(client, "Label2", QStringLiteral("Дела с ..."));
    m_Label10 = makeLabel(client, "Label10", QStringLiteral("по ..."));
    m_Label13 = makeLabel(client, "Label13", QStringLiteral("Предварительный просмотр"));

    m_Table = new QPlainTextEdit(client);
    m_Table->setObjectName(QStringLiteral("Table"));
    m_Table->setReadOnly(true);
    m_Table->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_Table->setFocusPolicy(Qt::StrongFocus);
    m_Table->setTabChangesFocus(true);
    m_Table->setFont(pixelFont(16, segoe));
    m_Table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_Table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Table->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_Table->setTabStopDistance(8 * QFontMetricsF(m_Table->font()).averageCharWidth());
    makeTextBlack(m_Table);

    m_express = new ProgressBar(client);
    m_express->setObjectName(QStringLiteral("express"));

    auto makeGroup = [&](QGroupBox*& group, const char* name) {
        group = new QGroupBox(client);
        group->setObjectName(QLatin1String(name));
    };
    makeGroup(m_GroupBox1, "GroupBox1");
    makeGroup(m_GroupBox2, "GroupBox2");

    const QFont listFont = [] {
        QFont font = pixelFont(19, QStringLiteral("Courier New"), true);
        font.setStyleHint(QFont::TypeWriter);
        return font;
    }();
    auto makeList = [&](ListField*& field, QGroupBox* group, const char* name,
                        const char* labelName, const QString& caption) {
        makeLabel(group, labelName, caption);
        field = new ListField(group);
        field->setObjectName(QLatin1String(name));
        field->setFont(listFont);
        field->document()->setDocumentMargin(1);
        makeTextBlack(field);
        field->setKeyDownHandler([this](ListField& sender, int& key, Qt::KeyboardModifiers shift) {
            m_guard.run([&] { outlistKeyDown(sender, key, shift); });
        });
    };
    makeList(m_literalist, m_GroupBox1, "literalist", "Label5", QStringLiteral("Литерные"));
    makeList(m_obnlist, m_GroupBox1, "obnlist", "Label11", QStringLiteral("Обнаруженные"));
    makeList(m_outlist, m_GroupBox1, "outlist", "Label12", QStringLiteral("Выбывшие"));
    makeList(m_passlist, m_GroupBox2, "passlist", "Label6", QStringLiteral("Пропущенные"));
    makeList(m_neobnlist, m_GroupBox2, "neobnlist", "Label7", QStringLiteral("Необнаруженные"));
    makeList(m_unolist, m_GroupBox2, "unolist", "Label14", QStringLiteral("Непринятые"));

    m_creator = new QPushButton(QStringLiteral("Подготовка"), client);
    m_creator->setObjectName(QStringLiteral("creator"));
    m_creator->setFont(editFont);

    m_reportto = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                                 QStringLiteral("Сформировать отчет"), client);
    m_reportto->setObjectName(QStringLiteral("reportto"));
    m_reportto->setFont(pixelFont(16, segoe));
    m_reportto->setMinimumWidth(75);

    m_import = new QPushButton(QStringLiteral("Импорт"), client);
    m_import->setObjectName(QStringLiteral("import"));
    m_import->setVisible(false);

    auto makeCheck = [&](QCheckBox*& box, const char* name, const QString& text) {
        box = new QCheckBox(text, client);
        box->setObjectName(QLatin1String(name));
        box->setFont(editFont);
        box->setChecked(true);
    };
    makeCheck(m_toExcel, "toExcel", QStringLiteral("MS EXCEL"));
    makeCheck(m_toWord, "toWord", QStringLiteral("MS WORD (при наличии)"));

    // The designed Tab order; the lists and the hidden "Импорт" stay out of it.
    m_import->setFocusPolicy(Qt::NoFocus);
    QWidget* order[] = {m_creator, m_prefix, m_fond,     m_Opic,    m_delo,
                        m_list,    m_Table,  m_reportto, m_toExcel, m_toWord};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    connectHandler(m_creator, &QPushButton::clicked, &TForm1::creatorClick);
    connectHandler(m_reportto, &QPushButton::clicked, &TForm1::reporttoClick);
    connectHandler(m_import, &QPushButton::clicked, &TForm1::importClick);
}

void TForm1::createMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("Mmenu"));
    bar->setFixedHeight(menuBarHeight);

    auto addItem = [&](QMenu* menu, const char* name, const QString& caption,
                       const QIcon& icon = {}) {
        QAction* action = menu->addAction(icon, caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    auto addSeparator = [&](QMenu* menu, const char* name) {
        menu->addSeparator()->setObjectName(QLatin1String(name));
    };

    QMenu* file = bar->addMenu(QStringLiteral("Файл"));
    file->setObjectName(QStringLiteral("MenuItem1"));
    file->menuAction()->setObjectName(QStringLiteral("MenuItem1"));
    QAction* item3 = addItem(file, "MenuItem3", QStringLiteral("Создать ..."),
                             menuIcon("document-new", "document-new.svg"));
    addSeparator(file, "MenuItem5");
    QAction* item6 = addItem(file, "MenuItem6", QStringLiteral("Открыть ..."),
                             menuIcon("document-open", "document-open.svg"));
    QAction* item11 = addItem(file, "MenuItem11", QStringLiteral("Сохранить"),
                              menuIcon("document-save", "document-save.svg"));
    QAction* item7 = addItem(file, "MenuItem7", QStringLiteral("Сохранить как ..."),
                             menuIcon("document-save-as", "document-save-as.svg"));
    addItem(file, "MenuItem10", QStringLiteral("Импорт данных ..."))->setVisible(false);
    addSeparator(file, "MenuItem8");
    QAction* item9 = addItem(file, "MenuItem9", QStringLiteral("Выход"),
                             menuIcon("application-exit", "application-exit.svg"));

    QMenu* help = bar->addMenu(QStringLiteral("Справка"));
    help->setObjectName(QStringLiteral("MenuItem2"));
    help->menuAction()->setObjectName(QStringLiteral("MenuItem2"));
    QAction* item4 = addItem(help, "MenuItem4", QStringLiteral("О программе"),
                             menuIcon("help-about", "help-about.svg"));

    connectHandler(item3, &QAction::triggered, &TForm1::MenuItem3Click);
    connectHandler(item6, &QAction::triggered, &TForm1::MenuItem6Click);
    connectHandler(item11, &QAction::triggered, &TForm1::MenuItem11Click);
    connectHandler(item7, &QAction::triggered, &TForm1::MenuItem7Click);
    connectHandler(item9, &QAction::triggered, &TForm1::MenuItem9Click);
    connectHandler(item4, &QAction::triggered, &TForm1::MenuItem4Click);
}

void TForm1::layoutControls() {
    const int width = m_client->width();
    const int height = m_client->height();

    // The edits in one row: each a fixed gap right of the one before.
    struct EditPlace {
        QLineEdit* edit;
        QLabel* caption;
        int gapBefore;
        int width;
    };
    const EditPlace edits[] = {{m_prefix, m_Label1, sideLeft, 68},
                               {m_fond, m_Label3, buttonGap, 50},
                               {m_Opic, m_Label4, 8, 51},
                               {m_delo, m_Label2, buttonGap, 54},
                               {m_list, m_Label10, 8, 55}};
    int left = 0;
    for (const auto& place : edits) {
        left += place.gapBefore;
        place.edit->setGeometry(left, editTop, place.width, editHeight);
        place.caption->move(left, labelTop);
        left += place.width;
    }

    // Each group box keeps half the width.
    const int centre = width / 2;
    m_GroupBox1->setGeometry(groupMarginOutside, groupTop,
                             centre - groupMarginCentre - groupMarginOutside, groupHeight);
    const int rightGroupLeft = centre + groupMarginCentre;
    m_GroupBox2->setGeometry(rightGroupLeft, groupTop, width - groupMarginOutside - rightGroupLeft,
                             groupHeight);
    for (QGroupBox* group : {m_GroupBox1, m_GroupBox2}) {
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
    auto fitted = [](QWidget* widget, int designed) {
        int needed = widget->sizeHint().width();
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // The box, the gap and the caption; the style's size hint adds a margin that the
            // row has no room for at the smallest window width.
            const QStyle* style = box->style();
            needed = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                     style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) +
                     box->fontMetrics().horizontalAdvance(box->text());
        }
        return std::max(designed, needed);
    };
    int rowLeft = sideLeft;
    m_creator->setGeometry(rowLeft, rowTop, fitted(m_creator, 107), rowHeight);
    rowLeft = m_creator->geometry().right() + 1 + buttonGap;
    m_reportto->setGeometry(rowLeft, rowTop, fitted(m_reportto, 187), rowHeight);
    rowLeft = m_reportto->geometry().right() + 1 + buttonGap;
    m_toExcel->setGeometry(rowLeft, rowTop, fitted(m_toExcel, 86), rowHeight);
    rowLeft = m_toExcel->geometry().right() + 1 + buttonGap;
    m_toWord->setGeometry(rowLeft, rowTop, fitted(m_toWord, 198), rowHeight);
    m_import->setGeometry(width - sideRight - 75, rowTop, 75, rowHeight);

    // The progress bar sits on the bottom row; the preview takes whatever height is left.
    const int progressTop = rowTop - rowGap - progressHeight;
    m_express->setGeometry(sideLeft, progressTop, width - sideLeft - sideRight, progressHeight);
    m_Label13->move(sideLeft + 1, previewLabelTop);
    m_Table->setGeometry(sideLeft, tableTop, width - sideLeft - sideRight,
                         std::max(0, progressTop - rowGap - tableTop));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_client && event->type() == QEvent::Resize)
        layoutControls();
    return QMainWindow::eventFilter(watched, event);
}

WindowInputs TForm1::inputs() const {
    WindowInputs result;
    result.prefix = m_prefix->text().toStdString();
    result.fond = m_fond->text().toStdString();
    result.Opic = m_Opic->text().toStdString();
    result.delo = m_delo->text().toStdString();
    result.list = m_list->text().toStdString();
    result.literalist = m_literalist->lines();
    result.passlist = m_passlist->lines();
    result.obnlist = m_obnlist->lines();
    result.neobnlist = m_neobnlist->lines();
    result.outlist = m_outlist->lines();
    result.unolist = m_unolist->lines();
    result.toExcel = m_toExcel->isChecked();
    result.toWord = m_toWord->isChecked();
    return result;
}

void TForm1::setInputs(const WindowInputs& inputs) {
    m_prefix->setText(QString::fromStdString(inputs.prefix));
    m_fond->setText(QString::fromStdString(inputs.fond));
    m_Opic->setText(QString::fromStdString(inputs.Opic));
    m_delo->setText(QString::fromStdString(inputs.delo));
    m_list->setText(QString::fromStdString(inputs.list));
    m_literalist->setLines(inputs.literalist);
    m_passlist->setLines(inputs.passlist);
    m_obnlist->setLines(inputs.obnlist);
    m_neobnlist->setLines(inputs.neobnlist);
    m_outlist->setLines(inputs.outlist);
    m_unolist->setLines(inputs.unolist);
    m_toExcel->setChecked(inputs.toExcel);
    m_toWord->setChecked(inputs.toWord);
}

engine::PreparationInput TForm1::preparationInput() const {
    engine::PreparationInput input;
    input.fond = m_fond->text().toStdString();
    input.Opic = m_Opic->text().toStdString();
    input.delo = m_delo->text().toStdString();
    input.list = m_list->text().toStdString();
    input.literalist = m_literalist->firstLine();
    input.passlist = m_passlist->firstLine();
    input.obnlist = m_obnlist->firstLine();
    input.neobnlist = m_neobnlist->firstLine();
    input.outlist = m_outlist->firstLine();
    input.unolist = m_unolist->firstLine();
    return input;
}

reports::ReportInputs TForm1::reportInputs() const {
    reports::ReportInputs result;
    result.prefix = m_prefix->text().toStdString();
    result.fond = m_fond->text().toStdString();
    result.Opic = m_Opic->text().toStdString();
    result.delo = m_delo->text().toStdString();
    result.list = m_list->text().toStdString();
    result.preview = previewLines();
    return result;
}

std::vector<std::string> TForm1::previewLines() const {
    std::vector<std::string> lines;
    const QTextDocument* document = m_Table->document();
    if (document->isEmpty())
        return lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines.push_back(block.text().toStdString());
    return lines;
}

void TForm1::clearPreview() {
    m_Table->clear();
    m_express->setProgressPosition(m_express->progressMinimum());
}

void TForm1::creatorClick() {
    // What the window shows while the engine runs: the cleared preview with its header, the
    // progress bar, the duplicate warning.
    class Progress final : public engine::PreparationObserver {
    public:
        Progress(TForm1& window, const engine::PreparationInput& input)
            : m_window(window), m_input(input) {}

        void progressRange(std::int32_t maximum) override {
            m_window.m_Table->clear();
            m_window.m_Table->appendPlainText(QString::fromStdString(previewHeader(m_input)));
            m_window.m_Table->setVisible(false);
            m_window.m_express->setProgressRange(0, maximum);
            started = true;
        }
        void progressPosition(std::int32_t position) override {
            m_window.m_express->setProgressPosition(position);
        }
        void duplicateWarning(const std::string& message) override {
            m_window.m_messages->information(QString::fromStdString(message));
        }

        bool started = false; // the preview has been cleared and shows its header

    private:
        TForm1& m_window;
        const engine::PreparationInput& m_input;
    };

    const engine::PreparationInput input = preparationInput();
    Progress progress(*this, input);
    // The preview comes back on every path, also when the engine or a box fails midway.
    struct ShowTable {
        QPlainTextEdit* table;
        ~ShowTable() { table->setVisible(true); }
    } showTable{m_Table};

    engine::PreparationResult result;
    try {
        result = engine::prepare(input, &progress);
    } catch (const engine::InventoryTooLarge& refused) {
        m_messages->information(QString::fromUtf8(refused.what()));
        return;
    }

    m_globals = std::move(result.globals);
    std::size_t first = 1;
    if (!progress.started) {
        m_Table->clear();
        first = 0;
    }
    for (std::size_t i = first; i < result.preview.size(); ++i)
        m_Table->appendPlainText(QString::fromStdString(result.preview[i]));
}

std::filesystem::path TForm1::workingFile() const {
    return store::workingFilePath();
}

store::SessionProperties TForm1::sessionProperties() const {
    const WindowInputs current = inputs();
    store::SessionProperties props;
    props.delo = current.delo;
    props.fond = current.fond;
    props.list = current.list;
    props.Opic = current.Opic;
    props.prefix = current.prefix;
    props.literalist = current.literalist;
    props.neobnlist = current.neobnlist;
    props.obnlist = current.obnlist;
    props.outlist = current.outlist;
    props.passlist = current.passlist;
    props.unolist = current.unolist;
    props.toExcel = current.toExcel;
    props.toWord = current.toWord;
    // pos() is the frame's corner and move() places the frame, while size() and resize() are
    // the window without the frame: each pair meets its own, so a restore and a save leave the
    // window where it was.
    props.Form1_Left = pos().x();
    props.Form1_Top = pos().y();
    props.Form1_Width = width();
    props.Form1_Height = height();
    return props;
}

void TForm1::setSessionProperties(const store::SessionProperties& props) {
    WindowInputs restored;
    restored.prefix = props.prefix;
    restored.fond = props.fond;
    restored.Opic = props.Opic;
    restored.delo = props.delo;
    restored.list = props.list;
    restored.literalist = props.literalist;
    restored.passlist = props.passlist;
    restored.obnlist = props.obnlist;
    restored.neobnlist = props.neobnlist;
    restored.outlist = props.outlist;
    restored.unolist = props.unolist;
    restored.toExcel = props.toExcel;
    restored.toWord = props.toWord;
    setInputs(restored);
    move(props.Form1_Left, props.Form1_Top);
    resize(props.Form1_Width, props.Form1_Height);
}

void TForm1::saveSession() {
    store::save(workingFile(), sessionProperties());
}

void TForm1::restoreSession() noexcept {
    try {
        store::SessionProperties props = sessionProperties();
        store::restore(workingFile(), props);
        setSessionProperties(props);
    } catch (...) {
        // Restore never stops the window: what could not be read stays as it was.
    }
}

void TForm1::reporttoClick() {
    if (!m_toExcel->isChecked() && !m_toWord->isChecked()) {
        m_messages->information(QStringLiteral("Не выбран формат выходного файла."));
        return;
    }
    // Checked once for both writers: a name the file system cannot take stops the click
    // before anything is written.
    const reports::ReportInputs report = reportInputs();
    if (const auto problem = reports::reportNameProblem(report)) {
        m_messages->information(QString::fromStdString(*problem));
        return;
    }
    // An error in a writer escapes to the guard, so the Word writer never runs after a
    // failed spreadsheet.
    WindowReportHost host(*this);
    if (m_toExcel->isChecked())
        reports::reporttoexcel(host, report, m_globals);
    if (m_toWord->isChecked())
        reports::reporttoword(host, report, m_globals, *m_automation);
}

void TForm1::importClick() {
    reports::writeTemplateCertificate(*m_automation);
}

void TForm1::MenuItem3Click() {
    store::SessionProperties props = sessionProperties();
    store::clearForNew(props);
    setSessionProperties(props);
    clearPreview();
    saveSession();
}

void TForm1::MenuItem6Click() {
    const auto working = workingFile();
    const auto chosen =
        m_fileDialogs->openFile(dataFileRequest(QStringLiteral("Открыть существующий файл ...")));
    if (!chosen)
        return;
    // A chosen file that does not exist copies nothing, and the window goes back to what the
    // working file last held.
    store::SessionProperties props = sessionProperties();
    store::openDataFile(chosenPath(*chosen), working, props);
    clearPreview();
    setSessionProperties(props);
}

void TForm1::MenuItem11Click() {
    saveSession();
}

void TForm1::MenuItem7Click() {
    const auto working = workingFile();
    const auto chosen =
        m_fileDialogs->saveFile(dataFileRequest(QStringLiteral("Сохранить файл как ...")));
    if (!chosen)
        return;
    // The copy goes to the name exactly as the dialog returned it, and fails silently.
    store::saveAs(working, sessionProperties(), chosenPath(*chosen));
}

void TForm1::MenuItem9Click() {
    // Exit: the working file is written right away, before the loop ends and the window goes.
    saveOnEnd();
    QCoreApplication::quit();
}

void TForm1::MenuItem4Click() {
    m_about->centreOver(*this);
    m_about->exec();
}

void TForm1::outlistKeyDown(ListField& sender, int& key, Qt::KeyboardModifiers shift) {
    (void)sender;
    (void)shift;
    // Each list holds one line: Enter never breaks it, whatever the modifiers.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        key = 0;
}

void TForm1::closeEvent(QCloseEvent* event) {
    m_guard.run([this] { saveOnEnd(); });
    event->accept();
}

void TForm1::saveOnEnd() {
    if (m_ended)
        return;
    m_ended = true;
    saveSession();
}

} // namespace talvinor::app
