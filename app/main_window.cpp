#include "app/main_window.h"

#include "app/about_box.h"
#include "app/application.h"
#include "app/edit_marks.h"
#include "app/first_paint.h"
#include "app/guide_window.h"
#include "app/list_field.h"
#include "app/list_marks.h"
#include "app/list_notes.h"
#include "app/progress_bar.h"
#include "app/recent_files.h"
#include "store/file_reader.h"
#include "store/property_store.h"
#include "store/utf8_path.h"
#include "store/window_place.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWindow>

namespace talvinor::app {
namespace {

FileDialogRequest dialogRequest(const session::FileRequest& request) {
    return {QString::fromStdString(request.title), QString::fromStdString(request.filter),
            QString::fromStdString(store::utf8FromPath(request.folder))};
}

// The frame of a window on a desktop of today, for as long as the window system has not told
// the window its own: 8 pixels at the sides and the bottom, a title bar of 31.
const QMargins assumedFrame(8, 31, 8, 8);

std::optional<std::filesystem::path> chosenPath(const std::optional<QString>& chosen) {
    if (!chosen)
        return std::nullopt;
    return store::pathFromUtf8(chosen->toStdString());
}

// The first local data file among what is dragged, if any.
std::optional<QString> draggedDataFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() &&
            url.toLocalFile().endsWith(QStringLiteral(".data"), Qt::CaseInsensitive))
            return url.toLocalFile();
    }
    return std::nullopt;
}

} // namespace

TForm1::TForm1(const WindowSeams& seams, QWidget* parent)
    : QMainWindow(parent), m_messages(seams.messages), m_fileDialogs(seams.fileDialogs),
      m_guard(seams.messages, seams.terminate),
      m_session(*this, {.opener = seams.opener,
                        .automation = seams.automation,
                        .files = seams.files,
                        .currentYear = seams.currentYear,
                        .privateFolders = seams.privateFolders}),
      m_ownRecent(seams.recentFiles ? nullptr : std::make_unique<RecentFiles>()),
      m_recent(seams.recentFiles ? *seams.recentFiles : *m_ownRecent) {
    m_form.setupUi(this);
    m_form.client->installEventFilter(this);
    // The recent data files stand above the separator before "Выход".
    m_recentMenu = new RecentFilesMenu(
        *m_form.MenuItem1, m_form.MenuItem1->findChild<QAction*>(QStringLiteral("MenuItem8")),
        m_recent, [this](const QString& file) { openRecent(file); });

    // Controls that take drops of text would take a dropped data file as its name; the
    // window opens it instead, wherever it lands.
    setAcceptDrops(true);
    for (QWidget* child : findChildren<QWidget*>()) {
        if (child->acceptDrops())
            child->installEventFilter(this);
    }

    for (ListField* field : {m_form.literalist, m_form.obnlist, m_form.outlist, m_form.passlist,
                             m_form.neobnlist, m_form.unolist}) {
        field->setKeyDownHandler([this](ListField& sender, int& key, Qt::KeyboardModifiers shift) {
            m_guard.run([&] { outlistKeyDown(sender, key, shift); });
        });
    }
    // Input beyond a control's bound is refused with a word; a file the program writes is
    // always one it reads back.
    for (ListField* field : {m_form.literalist, m_form.obnlist, m_form.outlist, m_form.passlist,
                             m_form.neobnlist, m_form.unolist})
        connectHandler(field, &ListField::inputRejected, &TForm1::listInputRejected);
    for (QLineEdit* edit : {m_form.prefix, m_form.fond, m_form.Opic, m_form.delo, m_form.list})
        connectHandler(edit, &QLineEdit::inputRejected, &TForm1::editInputRejected);
    // What the preparation reads: the numbers and the lists (the prefix and the boxes not).
    for (QLineEdit* edit : {m_form.fond, m_form.Opic, m_form.delo, m_form.list})
        connectHandler(edit, &QLineEdit::textChanged, &TForm1::preparationInputChanged);
    for (ListField* field : {m_form.literalist, m_form.obnlist, m_form.outlist, m_form.passlist,
                             m_form.neobnlist, m_form.unolist})
        connectHandler(field, &QPlainTextEdit::textChanged, &TForm1::preparationInputChanged);
    connectHandler(m_form.creator, &QPushButton::clicked, &TForm1::creatorClick);
    connectHandler(m_form.reportto, &QPushButton::clicked, &TForm1::reporttoClick);
    connectHandler(m_form.import, &QPushButton::clicked, &TForm1::importClick);
    connectHandler(m_form.MenuItem3, &QAction::triggered, &TForm1::MenuItem3Click);
    connectHandler(m_form.MenuItem6, &QAction::triggered, &TForm1::MenuItem6Click);
    connectHandler(m_form.MenuItem11, &QAction::triggered, &TForm1::MenuItem11Click);
    connectHandler(m_form.MenuItem7, &QAction::triggered, &TForm1::MenuItem7Click);
    connectHandler(m_form.MenuItem9, &QAction::triggered, &TForm1::MenuItem9Click);
    connectHandler(m_form.MenuItem4, &QAction::triggered, &TForm1::MenuItem4Click);
    connectHandler(m_form.guideItem, &QAction::triggered, &TForm1::guideClick);

    // Marks, as the lists are typed, the entries that «Подготовка» will pass over.
    auto* const marks = new ListMarks(m_form, this);
    // Then the entries of the lines after the first, and every mark for a screen reader; and
    // the range edits when they give no file.
    new ListNotes(m_form, *marks, this);
    new EditMarks(m_form, this);

    m_form.creator->setFocus();
    // The program's icon once the first frame has been shown.
    afterFirstPaint(*this, giveProgramIcon);

    // What killed saves of earlier runs left goes first. The property store reads the working
    // file before the window is first shown; without one every control keeps its designed value.
    m_session.removeSaveLeftovers();
    m_session.restore();
    // Killed reports' private folders once the first frame is shown: the scan of the temporary
    // folder would delay it, and no report can start before then.
    afterFirstPaint(*this, [this] { m_session.removePrivateFolderLeftovers(); });
}

TForm1::~TForm1() = default;

template <typename Sender, typename Signal>
void TForm1::connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)()) {
    connect(sender, signal, this, [this, handler] { m_guard.run([&] { (this->*handler)(); }); });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_form.client && event->type() == QEvent::Resize)
        m_form.layoutControls();
    if (watched != this && handleDrag(event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// Departure: a dropped data file is opened; the window took no drops.
bool TForm1::handleDrag(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!draggedDataFile(drag->mimeData()))
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const auto file = draggedDataFile(drop->mimeData());
        if (!file)
            return false;
        drop->acceptProposedAction();
        openChosen(*file);
        return true;
    }
    default:
        return false;
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!handleDrag(event))
        QMainWindow::dragEnterEvent(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    if (!handleDrag(event))
        QMainWindow::dragMoveEvent(event);
}

void TForm1::dropEvent(QDropEvent* event) {
    if (!handleDrag(event))
        QMainWindow::dropEvent(event);
}

void TForm1::openChosen(const QString& file) {
    m_guard.run([&] { remember(m_session.openDataFile(store::pathFromUtf8(file.toStdString()))); });
}

void TForm1::remember(const std::optional<std::filesystem::path>& file) {
    if (!file)
        return;
    m_recent.add(QString::fromStdString(store::utf8FromPath(*file)));
    m_recentMenu->update();
}

void TForm1::openRecent(const QString& file) {
    // Only a file that is gone leaves the list; a folder, a FIFO or a device in its place is
    // refused by the opening, which says why.
    if (store::notRegularFile(store::pathFromUtf8(file.toStdString())) ==
        store::NotRegular::Missing) {
        m_recent.remove(file);
        m_recentMenu->update();
        m_messages.information(
            QStringLiteral("Файл «%1» не найден; он убран из списка недавних файлов.")
                .arg(QDir::toNativeSeparators(file)));
        return;
    }
    openChosen(file);
}

void TForm1::openNamed(const QString& file) {
    const QFileInfo named(file);
    const QString shown = QDir::toNativeSeparators(file);
    if (!named.exists())
        m_messages.information(QStringLiteral("Файл «%1» не найден.").arg(shown));
    else if (named.isDir())
        m_messages.information(
            QStringLiteral("Файл «%1» не открыт: это папка, а не файл данных.").arg(shown));
    else
        openChosen(file);
}

void TForm1::creatorClick() {
    m_session.prepare();
}

void TForm1::reporttoClick() {
    m_session.report();
}

void TForm1::importClick() {
    m_session.certificate();
}

void TForm1::MenuItem3Click() {
    m_session.create();
}

void TForm1::MenuItem6Click() {
    remember(m_session.open());
}

void TForm1::MenuItem11Click() {
    m_session.save();
}

void TForm1::MenuItem7Click() {
    remember(m_session.saveAs());
}

void TForm1::MenuItem9Click() {
    // Exit: the working file is written right away, before the loop ends and the window goes.
    // A failed save throws past the quit, so the program goes on after OK.
    m_session.end();
    QCoreApplication::quit();
}

Tabout& TForm1::about() {
    // Made on first use, and shown again by every "О программе": the start does not lay out a
    // box that the first frame does not show.
    if (!m_about)
        m_about = new Tabout(this);
    return *m_about;
}

void TForm1::MenuItem4Click() {
    about().centreOver(*this);
    about().exec();
}

void TForm1::guideClick() {
    // Made on first use: the start does not lay out a text that most runs never show.
    if (!m_guide)
        m_guide = new GuideWindow(this);
    m_guide->showOver(*this);
}

void TForm1::outlistKeyDown(ListField& sender, int& key, Qt::KeyboardModifiers shift) {
    (void)sender;
    (void)shift;
    // Each list holds one line: Enter never breaks it, whatever the modifiers.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        key = 0;
}

void TForm1::listInputRejected() {
    m_messages.information(QStringLiteral("Ввод не принят: список может содержать не более "
                                          "%1 знаков и не более %2 строк.")
                               .arg(store::maxListLength)
                               .arg(store::maxListLines));
}

void TForm1::editInputRejected() {
    m_messages.information(
        QStringLiteral("Ввод не принят: поле может содержать не более %1 знаков.")
            .arg(store::maxTextLength));
}

void TForm1::preparationInputChanged() {
    m_session.inputsChanged();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Departure: a failed save at close keeps the window open after OK, so the inputs can
    // still be saved; Abort in the report ends the program.
    if (m_guard.run([this] { m_session.end(); }))
        event->accept();
    else
        event->ignore();
}

store::Inputs TForm1::inputs() const {
    return m_form.inputs();
}

void TForm1::setInputs(const store::Inputs& inputs) {
    m_form.setInputs(inputs);
}

store::WindowPlace TForm1::place() const {
    // pos() is the frame's corner and move() places the frame, while size() and resize() are
    // the window without the frame: each pair meets its own, so a restore and a save leave the
    // window where it was. A menu bar taller than designed is left out, so that the file
    // means the designed window's size wherever it is opened.
    return {pos().x(), pos().y(), width(), height() - m_form.menuBarExtra()};
}

void TForm1::setPlace(const store::WindowPlace& place) {
    // A file's place could make a window larger than any screen, and take memory to match,
    // or put it out of reach; the fitted place is also what the next save writes.
    const store::WindowPlace fitted = store::fittedPlace(place, desktop());
    move(fitted.left, fitted.top);
    resize(fitted.width, fitted.height + m_form.menuBarExtra());
}

store::Desktop TForm1::desktop() {
    // The window system tells a window its frame once the window exists there; at start-up the
    // place is applied before the window is first shown, so it is made here.
    if (!testAttribute(Qt::WA_WState_Created))
        create();
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = assumedFrame;
    // In the file's terms: a taller menu bar takes its extra height from every screen.
    const int extra = m_form.menuBarExtra();
    store::Desktop desktop;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        desktop.screens.push_back(
            {available.x(), available.y(), available.width(), available.height() - extra});
    }
    desktop.frame = {frame.left(), frame.top(), frame.right(), frame.bottom()};
    desktop.minimumWidth = minimumWidth();
    desktop.minimumHeight = minimumHeight() - extra;
    return desktop;
}

void TForm1::clearPreview() {
    m_form.Table->clear();
}

void TForm1::showPreview(const std::vector<std::string>& lines) {
    for (const auto& line : lines)
        m_form.Table->appendPlainText(QString::fromStdString(line));
}

void TForm1::setPreviewVisible(bool visible) {
    m_form.Table->setVisible(visible);
}

void TForm1::setPreviewStale(bool stale) {
    m_form.staleNotice->setVisible(stale);
    if (stale)
        m_form.placeStaleNotice();
}

void TForm1::setProgressRange(int minimum, int maximum) {
    m_form.express->setProgressRange(minimum, maximum);
}

void TForm1::setProgressPosition(int position) {
    m_form.express->setProgressPosition(position);
}

int TForm1::progressMinimum() const {
    return m_form.express->progressMinimum();
}

int TForm1::progressMaximum() const {
    return m_form.express->progressMaximum();
}

void TForm1::information(const std::string& text) {
    m_messages.information(QString::fromStdString(text));
}

bool TForm1::confirm(const std::string& question) {
    return m_messages.question(QString::fromStdString(question));
}

std::optional<std::filesystem::path> TForm1::chooseFileToOpen(const session::FileRequest& request) {
    return chosenPath(m_fileDialogs.openFile(dialogRequest(request)));
}

std::optional<std::filesystem::path> TForm1::chooseFileToSave(const session::FileRequest& request) {
    return chosenPath(m_fileDialogs.saveFile(dialogRequest(request)));
}

} // namespace talvinor::app
