#include "support/window_rig.h"

#include "support/worked_example.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <utility>

namespace talvinor::app::test {

namespace {

// The point in a list's viewport over the middle of the character at `position`.
QPoint overCharacter(const ListField& list, int position) {
    QTextCursor cursor(list.document());
    cursor.setPosition(position);
    const QRect left = list.cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = list.cursorRect(cursor);
    return {(left.left() + right.left()) / 2, left.center().y()};
}

} // namespace

QString testFolderTemplate() {
    return QDir::tempPath() + QStringLiteral("/talvinor-test-XXXXXX");
}

TemporaryCurrentFolder::TemporaryCurrentFolder() : m_previous(QDir::currentPath()) {
    if (!m_folder.isValid() || !QDir::setCurrent(m_folder.path()))
        qFatal("cannot make a temporary current folder");
}

TemporaryCurrentFolder::~TemporaryCurrentFolder() {
    QDir::setCurrent(m_previous);
}

QString full(const QString& relative) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(relative));
}

bool dropFiles(QWidget* target, const QStringList& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(full(file));
    data.setUrls(urls);
    data.setText(urls.isEmpty() ? QString() : urls.first().toString());
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

EventLoopEnd runEventLoopAfter(const std::function<void()>& first) {
    EventLoopEnd end;
    // The safety timer goes with the call, so it never fires into a later loop.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&end] {
        end.safetyFired = true;
        QCoreApplication::exit(1);
    });
    safety.start(10000);
    QTimer::singleShot(0, qApp, first);
    end.status = QApplication::exec();
    return end;
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, ch.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
        }
    }
}

void typeInto(QWidget* window, const char* name, const QString& value) {
    QWidget* widget = window->findChild<QWidget*>(QLatin1String(name));
    if (!widget)
        qFatal("no control named %s", name);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    typeText(widget, value);
}

void typeWorkedExample(QWidget* window) {
    const auto in = talvinor::test::workedExampleInput();
    const std::pair<const char*, const std::string*> fields[] = {{"fond", &in.fond},
                                                                 {"Opic", &in.Opic},
                                                                 {"delo", &in.delo},
                                                                 {"list", &in.list},
                                                                 {"literalist", &in.literalist},
                                                                 {"obnlist", &in.obnlist},
                                                                 {"outlist", &in.outlist},
                                                                 {"passlist", &in.passlist},
                                                                 {"neobnlist", &in.neobnlist},
                                                                 {"unolist", &in.unolist}};
    for (const auto& [name, value] : fields)
        typeInto(window, name, QString::fromStdString(*value));
}

std::vector<std::string> shownPreview(const QWidget& window) {
    std::vector<std::string> lines;
    const auto* table = window.findChild<QPlainTextEdit*>(QStringLiteral("Table"));
    const QTextDocument* document = table->document();
    if (document->isEmpty())
        return lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines.push_back(block.text().toStdString());
    return lines;
}

ProgressBar& expressOf(const QWidget& window) {
    return *window.findChild<ProgressBar*>(QStringLiteral("express"));
}

std::string keyValue(const std::string& file, const std::string& key) {
    const auto at = file.find("\r\n" + key + "=");
    if (at == std::string::npos)
        return "<absent>";
    const auto start = at + 2 + key.size() + 1;
    return file.substr(start, file.find("\r\n", start) - start);
}

QRect savedPlace(const std::string& file) {
    return {std::stoi(keyValue(file, "Form1_Left")), std::stoi(keyValue(file, "Form1_Top")),
            std::stoi(keyValue(file, "Form1_Width")), std::stoi(keyValue(file, "Form1_Height"))};
}

QRect placeOf(const QWidget& window) {
    return {window.frameGeometry().topLeft(), window.size()};
}

void WindowRig::beginCase() {
    // The window holds the doubles: it goes before they are replaced.
    m_window.reset();
    m_folder = std::make_unique<TemporaryCurrentFolder>();
    m_messages = RecordingMessages();
    m_dialogs = RecordingFileDialogs();
    m_opener.opened.clear();
    m_files.setRule({});
    m_files.setByteFaults({});
    m_automation = std::make_unique<CountingAutomation>(m_opener, files());
    m_terminated = 0;
}

void WindowRig::endCase() {
    m_window.reset();
    m_folder.reset();
}

const store::FileWriter& WindowRig::files() const {
    return m_writesTo == Files::Failing ? m_files : store::systemFileWriter();
}

ErrorGuard::Terminate WindowRig::countedEnd() {
    return [this] { ++m_terminated; };
}

ErrorGuard::Terminate WindowRig::endFails() {
    return [] { QFAIL("the program would end"); };
}

TForm1& WindowRig::newWindow(ErrorGuard::Terminate terminate, RecentFiles* recent,
                             const std::filesystem::path& privateFolders) {
    m_window.reset();
    m_window = std::make_unique<TForm1>(WindowSeams{m_messages, m_dialogs, m_opener, *m_automation,
                                                    files(), [] { return testYear; },
                                                    std::move(terminate), recent, privateFolders});
    return *m_window;
}

void WindowRig::showWindow() {
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void WindowRig::showActive() {
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void WindowRig::click(const char* name) {
    QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
}

ListMarks& WindowRig::marks() const {
    return *m_window->findChild<ListMarks*>();
}

QString WindowRig::toolTipOver(ListField* list, int position) const {
    // A hidden tooltip fades out after a moment.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000))
        return QStringLiteral("the tooltip stays");
    const QPoint at = overCharacter(*list, position);
    QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

void WindowRig::missingControl(const char* name) {
    qFatal("no control named %s", name);
}

} // namespace talvinor::app::test
