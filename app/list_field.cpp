#include "app/list_field.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace talvinor::app {
namespace {

// The longest line whose laid-out glyphs are kept between paints: about 20 bytes each.
constexpr int maxCachedLineLength = 1 << 18;

// The longest text that every paint draws anew: drawing a line passes over all its glyph runs,
// and a right-to-left or mixed line has one for nearly every word.
constexpr int longestUnkeptPaint = 4096;

} // namespace

bool setsDirection(char32_t c) {
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

namespace {

// Whether a line holds a character written right to left or one that sets a direction.
bool hasRightToLeft(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x590) // nothing below Hebrew is written right to left
            continue;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (setsDirection(c))
            return true;
    }
    return false;
}

// Lines of a changed part of the text keep their glyphs, so that painting, a cursor place or
// a scroll does not shape the whole line again; a line is shaped once per change.
void keepGlyphs(QTextDocument& document, int from, int added) {
    const QTextBlock last = document.findBlock(from + added);
    for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next()) {
        block.layout()->setCacheEnabled(block.length() <= maxCachedLineLength);
        if (block == last)
            break;
    }
}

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
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int from, int removed, int added) {
                keepGlyphs(*document(), from, added);
                if (!m_settingLines && (removed != 0 || added != 0))
                    m_noLine = false;
                ++m_changes;
                // Before the editor lays the changed line out, and before anyone hears of
                // the change and lays it out first.
                followDirections();
            });
    // A line laid out again, or a later line's own underlines set, changes what is painted.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this,
            [this] { ++m_changes; });
}

void ListField::followDirections() {
    if (m_following)
        return;
    bool unshaped = false;
    for (QTextBlock block = document()->begin(); block.isValid() && !unshaped; block = block.next())
        unshaped = block.length() - 1 > longestShapedBidiLine && hasRightToLeft(block.text());
    if (unshaped == m_unshaped)
        return;
    m_unshaped = unshaped;
    QFont documentFont = font();
    // Departure: a right-to-left line beyond longestShapedBidiLine shows its letters unjoined.
    if (unshaped)
        documentFont.setStyleStrategy(
            QFont::StyleStrategy(documentFont.styleStrategy() | QFont::PreferNoShaping));
    m_following = true;
    document()->setDefaultFont(documentFont);
    m_following = false;
}

void ListField::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    for (Painted& painted : m_painted)
        painted = {};
    if (event->type() == QEvent::FontChange) {
        // The editor has given the document the field's font again.
        m_unshaped = false;
        followDirections();
    }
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
    // (A plain Tab is text here.) Ctrl+Tab goes on to the next control, Shift+Tab back.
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
    m_inKey = true;
    QPlainTextEdit::keyPressEvent(event);
    m_inKey = false;
    emit keyHandled();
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

void ListField::setWavyUnderlines(std::vector<std::pair<qreal, qreal>> spans) {
    if (spans == m_wavy)
        return;
    m_wavy = std::move(spans);
    viewport()->update();
}

QPointF ListField::firstLineOrigin() const {
    const QTextBlock block = document()->firstBlock();
    return blockBoundingGeometry(block).translated(contentOffset()).topLeft();
}

const QTextLayout& ListField::firstLineLayout() const {
    const QTextBlock block = document()->firstBlock();
    document()->documentLayout()->blockBoundingRect(block);
    return *block.layout();
}

ListField::PaintState ListField::paintState() {
    PaintState state;
    state.changes = m_changes;
    state.font = document()->defaultFont();
    state.origin = firstLineOrigin();
    state.size = viewport()->size();
    state.pixelRatio = viewport()->devicePixelRatioF();
    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    state.cursorPosition = context.cursorPosition;
    state.cursorWidth = cursorWidth();
    state.overwrite = overwriteMode();
    state.interaction = int(textInteractionFlags());
    state.enabled = isEnabled();
    state.active = isActiveWindow();
    state.palette = context.palette.cacheKey();
    if (const QTextLayout* layout = document()->firstBlock().layout())
        state.preedit = QString::number(layout->preeditAreaPosition()) + QLatin1Char(' ') +
                        layout->preeditAreaText();
    state.selections.reserve(std::size_t(context.selections.size()));
    for (const auto& selection : context.selections)
        state.selections.emplace_back(selection.cursor.anchor(), selection.cursor.position(),
                                      selection.format);
    state.wavy = m_wavy;
    return state;
}

void ListField::paintEvent(QPaintEvent* event) {
    if (m_caching || document()->characterCount() <= longestUnkeptPaint) {
        paintText(event);
        return;
    }
    const PaintState state = paintState();
    auto painted = std::find_if(m_painted.begin(), m_painted.end(),
                                [&](const Painted& p) { return p.state == state; });
    QPainter painter(viewport());
    if (painted == m_painted.end()) {
        painted = m_painted.begin() + std::ptrdiff_t(m_nextPainted);
        m_nextPainted = (m_nextPainted + 1) % m_painted.size();
        QImage image(state.size * state.pixelRatio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(state.pixelRatio);
        image.fill(Qt::transparent);
        // Rendering from within a paint is refused as a repaint within a repaint; this one
        // goes into the image only.
        m_caching = true;
        viewport()->setAttribute(Qt::WA_WState_InPaintEvent, false);
        viewport()->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        viewport()->setAttribute(Qt::WA_WState_InPaintEvent, true);
        m_caching = false;
        // Laying the line out while painting it may have changed what the state says.
        painted->state = paintState();
        painted->image = std::move(image);
    }
    painter.setClipRegion(event->region());
    painter.drawImage(QPoint(0, 0), painted->image);
}

void ListField::paintText(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    const QTextLayout* layout = document()->firstBlock().layout();
    if (m_wavy.empty() || !layout || layout->lineCount() == 0)
        return;
    const QTextLine line = layout->lineAt(0);
    const QPointF origin = firstLineOrigin();
    // A wave just below the baseline, within the descent, as the editor draws its own.
    const QFontMetricsF metrics(font());
    const qreal penWidth = std::max<qreal>(1, metrics.lineWidth());
    const qreal maxRadius = std::max<qreal>(1, (metrics.descent() - 1) / 2);
    const qreal radius =
        std::floor(2 * std::min(std::max(metrics.underlinePos(), penWidth), maxRadius)) / 2;
    const qreal halfPeriod = std::max<qreal>(2, radius * 1.61803399);
    const qreal middle = origin.y() + line.y() + line.ascent() + 1 + radius;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen{QColor(Qt::red)};
    pen.setWidthF(std::min(penWidth, 0.8 * radius));
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.setClipRect(event->rect());
    for (const auto& [from, to] : m_wavy) {
        const qreal left = origin.x() + from;
        const qreal right = origin.x() + to;
        if (right < event->rect().left() || left > event->rect().right() + 1)
            continue;
        QPainterPath wave({left, middle});
        qreal y = radius;
        for (qreal x = left; x < right; x += halfPeriod) {
            y = -y;
            const qreal end = std::min(right, x + halfPeriod);
            wave.quadTo((x + end) / 2, middle + y * (end - x) / halfPeriod, end, middle);
        }
        painter.drawPath(wave);
    }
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
