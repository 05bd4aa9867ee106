#include "app/list_field.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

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
    // Numbers read left to right. Left automatic, the direction is worked out again from the
    // whole line at every cursor and selection place asked for: a long line pays per place.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);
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

// Departure: line separators inside a list line become spaces, as the engine reads them.
QString ListField::withoutInnerBreaks(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1)
            c = QLatin1Char(' ');
    }
    return text;
}

// Departure: line breaks in pasted or dropped text become spaces; only the first line counts.
QString ListField::asOneLine(QString text) {
    // CR LF is one break, as in the working file, so it makes one space.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return withoutInnerBreaks(std::move(text));
}

void ListField::setBounds(qsizetype maxLength, qsizetype maxLines) {
    m_maxLength = maxLength;
    m_maxLines = maxLines;
}

qsizetype ListField::length() const {
    return document()->characterCount() - 1; // without the end of the document
}

// Departure: typing or pasting beyond the list's bounds is refused with inputRejected.
bool ListField::fits(const QString& text) const {
    const QTextCursor cursor = textCursor();
    const qsizetype selected = cursor.selectionEnd() - cursor.selectionStart();
    if (m_maxLength >= 0 && length() - selected + text.size() > m_maxLength)
        return false;
    if (m_maxLines < 0)
        return true;
    const qsizetype addedBreaks = text.count(QLatin1Char('\n'));
    if (addedBreaks == 0)
        return true;
    const qsizetype removedBreaks = cursor.selectedText().count(QChar::ParagraphSeparator);
    return document()->blockCount() - removedBreaks + addedBreaks <= m_maxLines;
}

void ListField::setLines(const std::vector<std::string>& lines) {
    QStringList texts;
    texts.reserve(qsizetype(lines.size()));
    for (const auto& line : lines)
        texts << withoutInnerBreaks(QString::fromStdString(line));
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
    const QString typed = event->text();
    // Whatever the modifiers: AltGr arrives as Ctrl+Alt on some systems and still types.
    const bool printable =
        !typed.isEmpty() && (typed.front().isPrint() || typed.front().isHighSurrogate());
    if (printable) {
        if (!fits(typed)) {
            event->accept();
            emit inputRejected();
            return;
        }
        if (typed != withoutInnerBreaks(typed)) {
            insertPlainText(withoutInnerBreaks(typed));
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ListField::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText())
        return;
    const QString text = asOneLine(source->text());
    if (!fits(text)) {
        emit inputRejected();
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void ListField::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    const QString kept = asOneLine(commit);
    if (commit.isEmpty() || (kept == commit && fits(commit))) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    // The composition goes on; only what it commits is refused or made one line.
    QInputMethodEvent changed(event->preeditString(), event->attributes());
    const bool refused = !fits(kept);
    if (!refused)
        changed.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&changed);
    if (refused)
        emit inputRejected();
}

void ListField::insertTabSpaces() {
    QTextCursor cursor = textCursor();
    // The column where the spaces go: where the selection starts, once it is removed.
    const int start = cursor.selectionStart();
    const int column = start - document()->findBlock(start).position();
    const QString spaces(tabWidth - column % tabWidth, QLatin1Char(' '));
    if (!fits(spaces)) {
        emit inputRejected();
        return;
    }
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    cursor.insertText(spaces);
    setTextCursor(cursor);
}

} // namespace talvinor::app
