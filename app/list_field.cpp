#include "app/list_field.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace talvinor::app {
namespace {

std::string withoutTrailingSpaces(const QString& line) {
    qsizetype end = line.size();
    while (end > 0 && line[end - 1] == QLatin1Char(' '))
        --end;
    return line.left(end).toStdString();
}

} // namespace

ListField::ListField(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    // The user clicks into a list; Tab never brings the focus here.
    setFocusPolicy(Qt::ClickFocus);
    setUndoRedoEnabled(true);
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (!m_settingLines && (removed != 0 || added != 0))
            m_noLine = false;
    });
}

std::vector<std::string> ListField::lines() const {
    std::vector<std::string> result;
    if (m_noLine && document()->isEmpty())
        return result;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        result.push_back(withoutTrailingSpaces(block.text()));
    return result;
}

void ListField::setLines(const std::vector<std::string>& lines) {
    QStringList texts;
    texts.reserve(qsizetype(lines.size()));
    for (const auto& line : lines)
        texts << QString::fromStdString(line);
    m_settingLines = true;
    setPlainText(texts.join(QLatin1Char('\n')));
    m_settingLines = false;
    m_noLine = lines.empty();
}

std::string ListField::firstLine() const {
    if (m_noLine && document()->isEmpty())
        return {};
    return withoutTrailingSpaces(document()->firstBlock().text());
}

void ListField::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    if (m_keyDown)
        m_keyDown(*this, key, event->modifiers());
    if (key == 0) {
        event->accept();
        return;
    }
    const auto commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key == Qt::Key_Tab && !(event->modifiers() & commandModifiers)) {
        insertTabSpaces();
        event->accept();
        return;
    }
    // Departure: Shift+Tab and Ctrl+Tab leave the list instead of being swallowed.
    // A plain Tab is text here, so Shift+Tab and Ctrl+Tab are the way out of the field:
    // Ctrl+Tab on to the next control, Shift+Tab (with or without Ctrl) back.
    if (key == Qt::Key_Backtab ||
        (key == Qt::Key_Tab && (event->modifiers() & Qt::ControlModifier))) {
        QWidget::focusNextPrevChild(key == Qt::Key_Tab &&
                                    !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ListField::insertTabSpaces() {
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    const int column = cursor.positionInBlock();
    cursor.insertText(QString(tabWidth - column % tabWidth, QLatin1Char(' ')));
    setTextCursor(cursor);
}

} // namespace talvinor::app
