#include "app/list_marks.h"

#include "app/list_field.h"
#include "app/main_form.h"
#include "text/utf8.h"

#include <QColor>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <bitset>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace talvinor::app {

namespace {

// The characters below this one that may be as wide as a digit in a list's font.
constexpr char32_t evenWidthLimit = 0x2020;

} // namespace

// Characters that a font draws exactly as wide as a digit, by code point, and that width.
struct ListMarks::EvenWidths {
    QFont font;
    std::bitset<evenWidthLimit> even;
    qreal advance = 0;
};

struct ListMarks::Field {
    ListField* widget = nullptr;
    engine::ListKind kind = engine::ListKind::category;
    std::string text; // the first line as the preparation reads it, UTF-8
    engine::ListEntries entries;
    std::vector<ListMark> marks;
    // The widths of the field's font, measured once a line needs them; whether every
    // character of the line is as wide as a digit.
    const EvenWidths* widths = nullptr;
    bool evenLine = false;
    // Whether the field draws the underlines itself (see ListField::setWavyUnderlines).
    bool drawnByField = false;
    bool pending = false; // to be marked again at the next pause in typing
    // Marked during a key, to be underlined once the editor has scrolled to the caret.
    bool paintAfterKey = false;
};

namespace {

// The characters of the common kinds in a list: Latin, Cyrillic, Latin-1 signs, dashes.
constexpr std::pair<char32_t, char32_t> commonKinds[] = {
    {0x20, 0x7E}, {0xA0, 0xAC}, {0xAE, 0xFF}, {0x400, 0x45F}, {0x2010, 0x2015}};

// Which characters of the common kinds the font draws as wide as a digit: with only those in
// a line, a place on the screen is a character count, and nothing needs to be laid out to
// find what is in view.
void measureEvenWidths(const QFont& font, std::bitset<evenWidthLimit>& even, qreal& advance) {
    const QFontMetricsF metrics(font);
    advance = metrics.horizontalAdvance(QLatin1Char('0'));
    even.reset();
    if (!QFontInfo(font).fixedPitch() || advance <= 0)
        return;
    for (const auto& [first, last] : commonKinds) {
        for (char32_t c = first; c <= last; ++c) {
            const QChar ch{char16_t(c)};
            even[c] = metrics.inFont(ch) && metrics.horizontalAdvance(ch) == advance;
        }
    }
}

bool isEvenLine(const std::string& text, const std::bitset<evenWidthLimit>& even) {
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (!even[byte])
                return false;
            ++at;
            continue;
        }
        const text::Utf8Step step = text::decodeUtf8(text, at);
        if (!step.valid || step.codePoint >= evenWidthLimit || !even[step.codePoint])
            return false;
        at += step.length;
    }
    return true;
}

// What a line holds beyond the common kinds of characters.
struct Scripts {
    bool uncommon = false; // a character of another kind
    bool bidi = false;     // a character written right to left, or one that sets a direction
};

Scripts scriptsOf(const std::string& text) {
    Scripts scripts;
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const text::Utf8Step step = text::decodeUtf8(text, at);
        at += step.valid ? step.length : 1;
        if (!step.valid)
            continue;
        const char32_t c = step.codePoint;
        if (std::none_of(std::begin(commonKinds), std::end(commonKinds),
                         [c](const auto& kind) { return kind.first <= c && c <= kind.second; }))
            scripts.uncommon = true;
        if (setsDirection(c)) {
            scripts.bidi = true;
            return scripts;
        }
    }
    return scripts;
}

// The longest line with characters beyond the common kinds whose underlines the editor
// draws: it passes over the whole line several times for each, for the glyphs of a mark.
// Beyond this length, and under right-to-left text at any length, the field draws them.
constexpr int longestEditorUnderlined = 4096;

// At most this many marks are underlined at once, however narrow the font: the rest lie far
// outside the view.
constexpr std::size_t maxPaintedMarks = 2000;

// A change of the range edits or of the letter list marks the other lists again once typing
// pauses this long: each list with a changed underline in view is painted again, and six long
// lines painted on every key would slow the typing down.
constexpr int pauseBeforeOtherLists = 250; // milliseconds

// Marks this many characters beyond either edge of the view are underlined too, so that a
// short scroll shows them at once.
constexpr int paintMargin = 80;

QTextCharFormat markFormat() {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(QColor(Qt::red));
    return format;
}

// The marks in characters: the byte places of the UTF-8 text walked once, counting the
// UTF-16 units that each character takes in the field.
std::vector<ListMark> inCharacters(const std::string& text,
                                   const std::vector<engine::IgnoredEntry>& ignored) {
    std::vector<ListMark> marks;
    marks.reserve(ignored.size());
    std::size_t byte = 0;
    qsizetype units = 0;
    const auto advanceTo = [&](std::size_t target) {
        for (; byte < target; ++byte) {
            const auto b = static_cast<unsigned char>(text[byte]);
            units += ((b & 0xC0) != 0x80) + (b >= 0xF0); // a lead byte; four bytes: a pair
        }
        return units;
    };
    for (const auto& e : ignored) {
        const qsizetype start = advanceTo(e.offset);
        const qsizetype end = advanceTo(e.offset + e.length);
        marks.push_back({int(start), int(end - start), e.reason});
    }
    return marks;
}

// Where the glyphs of a mark lie in its line, as spans of x; those next to each other as one.
std::vector<std::pair<qreal, qreal>> spansOf(const QTextLine& line, const ListMark& mark) {
    std::vector<std::pair<qreal, qreal>> spans;
    for (const QGlyphRun& run : line.glyphRuns(mark.start, mark.length)) {
        const QRectF box = run.boundingRect();
        if (box.width() > 0)
            spans.emplace_back(box.left(), box.right());
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<qreal, qreal>> joined;
    for (const auto& span : spans) {
        if (!joined.empty() && span.first <= joined.back().second + 0.5)
            joined.back().second = std::max(joined.back().second, span.second);
        else
            joined.push_back(span);
    }
    return joined;
}

// Marks out of view in a row, walking from an edge of the view in text order, after which
// the rest lies out of view too: a run of the other direction shows its marks in reverse,
// so the walk goes both ways from each edge.
constexpr int outOfViewInARow = 3;

QString rangeText(engine::InventoryRange inventory) {
    return QStringLiteral("%1–%2").arg(inventory.first).arg(inventory.last);
}

} // namespace

ListMarks::ListMarks(MainForm& form, QObject* parent) : QObject(parent), m_form(form) {
    setObjectName(QStringLiteral("listMarks"));
    ListField* const widgets[] = {form.literalist, form.passlist, form.obnlist,
                                  form.neobnlist,  form.outlist,  form.unolist};
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        auto field = std::make_unique<Field>();
        field->widget = widgets[i];
        field->kind = i == 0 ? engine::ListKind::letters : engine::ListKind::category;
        Field* const f = field.get();
        m_fields[i] = std::move(field);
        connect(f->widget, &QPlainTextEdit::textChanged, this, [this, f] {
            readText(*f);
            mark(*f);
            // The letter list decides which letter-suffixed items the other lists can name.
            if (f->kind == engine::ListKind::letters)
                markLater(engine::ListKind::category);
        });
        connect(f->widget->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                [this, f] { paint(*f); });
        connect(f->widget, &ListField::keyHandled, this, [this, f] {
            if (f->paintAfterKey)
                paint(*f);
        });
        f->widget->viewport()->installEventFilter(this);
        readText(*f);
    }
    for (QLineEdit* edit : {form.delo, form.list})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            markLater(engine::ListKind::letters);
            markLater(engine::ListKind::category);
        });
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseBeforeOtherLists);
    connect(&m_pause, &QTimer::timeout, this, &ListMarks::markPending);
    // Connected after the window's own handler: the preview and the marks are both current
    // when «Подготовка» has run.
    connect(form.creator, &QPushButton::clicked, this, &ListMarks::markPending);
    readInventory();
    for (const auto& field : m_fields)
        mark(*field);
}

ListMarks::~ListMarks() = default;

void ListMarks::markLater(engine::ListKind kind) {
    for (const auto& field : m_fields)
        if (field->kind == kind)
            field->pending = true;
    m_pause.start();
}

void ListMarks::markPending() {
    m_pause.stop();
    if (std::none_of(m_fields.begin(), m_fields.end(), [](const auto& f) { return f->pending; }))
        return;
    readInventory();
    for (const auto& field : m_fields) {
        if (!field->pending)
            continue;
        field->pending = false;
        mark(*field);
    }
}

ListMarks::Field* ListMarks::fieldOf(const QObject* widget) const {
    for (const auto& field : m_fields)
        if (field->widget == widget || field->widget->viewport() == widget)
            return field.get();
    return nullptr;
}

const std::vector<ListMark>& ListMarks::marks(const ListField& field) const {
    const Field* f = fieldOf(&field);
    Q_ASSERT(f);
    return f->marks;
}

QString ListMarks::toolTipAt(const ListField& field, int position) const {
    const std::vector<ListMark>& marks = this->marks(field);
    // The first mark that ends after the position; marks do not overlap.
    const auto at =
        std::upper_bound(marks.begin(), marks.end(), position,
                         [](int p, const ListMark& mark) { return p < mark.start + mark.length; });
    if (at == marks.end() || at->start > position)
        return {};
    return reasonText(at->reason, m_inventory);
}

QString ListMarks::reasonText(engine::IgnoredReason reason, engine::InventoryRange inventory) {
    return QStringLiteral("Не войдёт в подсчёт: ") + whyIgnored(reason, inventory);
}

QString ListMarks::whyIgnored(engine::IgnoredReason reason, engine::InventoryRange inventory) {
    using Reason = engine::IgnoredReason;
    QString why;
    switch (reason) {
    case Reason::emptyInventory:
        why = QStringLiteral("опись пуста: задайте «Дела с ...» и «по ...»");
        break;
    case Reason::outsideInventory:
        why = QStringLiteral("вне описи ") + rangeText(inventory);
        break;
    case Reason::notANumber:
        why = QStringLiteral("не число");
        break;
    case Reason::dashNotHyphen:
        why = QStringLiteral("тире вместо дефиса: диапазон пишется через «-»");
        break;
    case Reason::separatorNotSpace:
        why = QStringLiteral("записи разделяет только обычный пробел");
        break;
    case Reason::otherSpelling:
        why = QStringLiteral("номер пишется цифрами, без нулей и знаков впереди");
        break;
    case Reason::letterInLetterList:
        why = QStringLiteral("в «Литерные» пишется номер без литеры, по разу на дело: "
                             "«5 5» даёт 5а и 5б");
        break;
    case Reason::capitalLetter:
        why = QStringLiteral("литера пишется строчной буквой");
        break;
    case Reason::latinLetter:
        why = QStringLiteral("латинская буква: литера пишется по-русски");
        break;
    case Reason::noSuchLetterItem:
        why = QStringLiteral("такого литерного дела нет в описи (см. «Литерные»)");
        break;
    case Reason::rangeBoundMissing:
        why = QStringLiteral("у диапазона нет начала или конца");
        break;
    case Reason::rangeBoundNotANumber:
        why = QStringLiteral("граница диапазона не число");
        break;
    case Reason::rangeBackwards:
        why = QStringLiteral("диапазон задом наперёд");
        break;
    case Reason::rangeOutsideInventory:
        why = QStringLiteral("диапазон вне описи ") + rangeText(inventory);
        break;
    case Reason::laterLine:
        why = QStringLiteral("читается только первая строка");
        break;
    }
    return why;
}

bool ListMarks::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip && event->type() != QEvent::Resize)
        return QObject::eventFilter(watched, event);
    Field* const field = fieldOf(watched);
    if (!field)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Resize) {
        paint(*field);
        return QObject::eventFilter(watched, event);
    }
    const auto* help = static_cast<QHelpEvent*>(event);
    ListField* const widget = field->widget;
    if (!field->evenLine) {
        if (const auto area = markArea(*field, help->pos())) {
            QToolTip::showText(help->globalPos(), reasonText(area->second, m_inventory),
                               widget->viewport(), area->first);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // The cursor place nearest the pointer lies between two characters: the one mark that
    // reaches it from either side must also lie under the pointer on the screen.
    const int position = widget->cursorForPosition(help->pos()).position();
    const auto& marks = field->marks;
    const auto mark =
        std::lower_bound(marks.begin(), marks.end(), position,
                         [](const ListMark& m, int p) { return m.start + m.length < p; });
    if (mark != marks.end() && mark->start <= position) {
        QTextCursor cursor(widget->document());
        cursor.setPosition(mark->start);
        const QRect from = widget->cursorRect(cursor);
        cursor.setPosition(mark->start + mark->length);
        const QRect to = widget->cursorRect(cursor);
        const QRect area(from.topLeft(), QPoint(to.left(), to.bottom()));
        if (help->pos().x() >= area.left() && help->pos().x() <= area.right()) {
            QToolTip::showText(help->globalPos(), reasonText(mark->reason, m_inventory),
                               widget->viewport(), area);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

std::optional<std::pair<QRect, engine::IgnoredReason>> ListMarks::markArea(const Field& field,
                                                                           QPoint point) const {
    ListField* const widget = field.widget;
    const QTextLayout& layout = widget->firstLineLayout();
    if (layout.lineCount() == 0)
        return std::nullopt;
    const QTextLine line = layout.lineAt(0);
    const QPointF origin = widget->firstLineOrigin();
    const qreal x = point.x() - origin.x();
    // The character under the pointer, not the nearest place between two: in a run of the
    // other direction that place may belong to the next entry. Inside a cluster of several
    // glyphs it may be the character after the cluster, so the mark ending there is tried too.
    const int character = line.xToCursor(x, QTextLine::CursorOnCharacter);
    const auto& marks = field.marks;
    auto mark = std::lower_bound(marks.begin(), marks.end(), character,
                                 [](const ListMark& m, int p) { return m.start + m.length < p; });
    for (; mark != marks.end() && mark->start <= character; ++mark) {
        for (const auto& [from, to] : spansOf(line, *mark)) {
            if (x < from || x > to)
                continue;
            const qreal top = origin.y() + line.y();
            return std::pair{QRectF(QPointF(origin.x() + from, top),
                                    QPointF(origin.x() + to, top + line.height()))
                                 .toAlignedRect(),
                             mark->reason};
        }
    }
    return std::nullopt;
}

void ListMarks::readText(Field& field) {
    field.text = field.widget->firstLine();
    // An empty line has nothing to measure: the start measures no font.
    if (!field.text.empty() && !field.widths)
        field.widths = &evenWidthsOf(field.widget->font());
    field.evenLine = field.text.empty() || isEvenLine(field.text, field.widths->even);
    const Scripts scripts = field.evenLine ? Scripts() : scriptsOf(field.text);
    field.drawnByField =
        scripts.bidi || (scripts.uncommon && field.widget->document()->firstBlock().length() - 1 >
                                                 longestEditorUnderlined);
    try {
        field.entries = engine::ListEntries(field.text, field.kind);
    } catch (const std::length_error&) {
        // Marks only help: a line of 4 GiB or more goes unmarked rather than end the program.
        field.entries = engine::ListEntries();
    }
}

const ListMarks::EvenWidths& ListMarks::evenWidthsOf(const QFont& font) {
    // The six fields share one font: it is measured once, not six times.
    for (const auto& known : m_evenWidths) {
        if (known->font == font)
            return *known;
    }
    auto widths = std::make_unique<EvenWidths>();
    widths->font = font;
    measureEvenWidths(font, widths->even, widths->advance);
    return *m_evenWidths.emplace_back(std::move(widths));
}

void ListMarks::readInventory() {
    m_inventory = engine::readInventoryRange(m_form.delo->text().toStdString(),
                                             m_form.list->text().toStdString());
    m_items = std::make_unique<engine::ItemLookup>(m_inventory, m_fields[0]->entries);
}

void ListMarks::mark(Field& field) {
    field.marks = inCharacters(field.text, engine::ignoredEntries(field.entries, *m_items));
    // A key scrolls the field to the caret after the text has changed: the underlines of
    // the view before it would be looked up on the long line for nothing.
    if (field.widget->isHandlingKey())
        field.paintAfterKey = true;
    else
        paint(field);
    emit marksChanged(field.widget);
}

ListMarks::OnView ListMarks::onView(const Field& field) const {
    ListField* const widget = field.widget;
    const auto& marks = field.marks;
    OnView shown;
    if (marks.empty())
        return shown;
    const int lineLength = widget->document()->firstBlock().length() - 1;
    if (field.evenLine) {
        // The line starts at the document's margin; the view starts at the scroll position.
        const qreal left =
            widget->horizontalScrollBar()->value() - widget->document()->documentMargin();
        const int from = int(std::floor(left / field.widths->advance)) - paintMargin;
        const int to =
            std::min(lineLength,
                     int(std::ceil((left + widget->viewport()->width()) / field.widths->advance))) +
            paintMargin;
        auto mark =
            std::upper_bound(marks.begin(), marks.end(), from,
                             [](int p, const ListMark& m) { return p < m.start + m.length; });
        // While the editor changes the text, it may scroll before the marks are worked out
        // again: a mark past the end of the line is from the text before.
        for (; mark != marks.end() && mark->start <= to &&
               mark->start + mark->length <= lineLength && shown.marks.size() < maxPaintedMarks;
             ++mark)
            shown.marks.push_back(std::size_t(mark - marks.begin()));
        return shown;
    }
    // Any other line's layout is looked at for each mark near the characters at the edges of
    // the view: a place on the screen says little about the characters there, and the
    // characters at the edges may stand far apart in the text.
    const QTextLayout& layout = widget->firstLineLayout();
    if (layout.lineCount() == 0)
        return shown;
    const QTextLine line = layout.lineAt(0);
    const qreal left = -widget->firstLineOrigin().x();
    const qreal right = left + widget->viewport()->width();
    // Each mark's place costs a pass over the line: every mark is looked at once at most.
    std::unordered_map<std::size_t, bool> seen;
    const auto isShown = [&](std::size_t index) {
        const auto [known, fresh] = seen.try_emplace(index, false);
        if (!fresh)
            return known->second;
        const ListMark& mark = marks[index];
        if (mark.start + mark.length > lineLength)
            return false;
        for (const auto& span : spansOf(line, mark)) {
            if (span.second < left || span.first > right)
                continue;
            if (!known->second)
                shown.marks.push_back(index);
            known->second = true;
            shown.spans.push_back(span);
        }
        return known->second;
    };
    // Whether the marks from one place to another, none looked at yet, all lie out of view:
    // one pass over the line for the whole row, where each mark would take one.
    const auto rowOutOfView = [&](std::size_t from, std::size_t to) {
        const ListMark& last = marks[to];
        if (last.start + last.length > lineLength)
            return false;
        for (std::size_t i = from; i <= to; ++i)
            if (seen.count(i) != 0)
                return false;
        const int start = marks[from].start;
        const QList<QGlyphRun> runs = line.glyphRuns(start, last.start + last.length - start);
        return std::none_of(runs.begin(), runs.end(), [&](const QGlyphRun& run) {
            const QRectF box = run.boundingRect();
            return box.width() > 0 && box.right() >= left && box.left() <= right;
        });
    };
    const auto row = std::size_t(outOfViewInARow);
    for (const qreal edge : {left, right}) {
        const int position = line.xToCursor(std::clamp(edge, qreal(0), line.naturalTextWidth()));
        const auto first = std::size_t(
            std::upper_bound(marks.begin(), marks.end(), position,
                             [](int p, const ListMark& m) { return p < m.start + m.length; }) -
            marks.begin());
        // At the start of a walk, and after a mark out of view, the rest of a row out of view
        // is tried at once.
        std::size_t missed = 0;
        for (std::size_t i = first;
             i < marks.size() && missed < row && shown.marks.size() < maxPaintedMarks; ++i) {
            const std::size_t last = std::min(marks.size(), i + row - missed) - 1;
            if ((i == first || missed > 0) && last > i && rowOutOfView(i, last))
                break;
            missed = isShown(i) ? 0 : missed + 1;
        }
        missed = 0;
        for (std::size_t i = first; i > 0 && missed < row && shown.marks.size() < maxPaintedMarks;
             --i) {
            const std::size_t rest = std::min(i, row - missed);
            if ((i == first || missed > 0) && rest > 1 && rowOutOfView(i - rest, i - 1))
                break;
            missed = isShown(i - 1) ? 0 : missed + 1;
        }
    }
    std::sort(shown.marks.begin(), shown.marks.end());
    std::sort(shown.spans.begin(), shown.spans.end());
    return shown;
}

void ListMarks::paint(Field& field) {
    field.paintAfterKey = false;
    ListField* const widget = field.widget;
    // Laying a new text out may scroll the field, which paints it again from here: done
    // first, so that no underline of this paint is on the way when it does.
    widget->firstLineLayout();
    OnView shown = onView(field);
    std::vector<std::pair<int, int>> places;
    if (field.drawnByField) {
        // The field draws the underlines itself: the editor's own would cost several passes
        // over the line for each.
        widget->setWavyUnderlines(std::move(shown.spans));
    } else {
        widget->setWavyUnderlines({});
        for (const std::size_t index : shown.marks) {
            const ListMark& mark = field.marks[index];
            places.emplace_back(mark.start, mark.start + mark.length);
        }
    }
    // Setting the same underlines again would still repaint the whole line.
    const QList<QTextEdit::ExtraSelection> current = widget->extraSelections();
    if (std::size_t(current.size()) == places.size() &&
        std::equal(places.begin(), places.end(), current.begin(),
                   [](const std::pair<int, int>& place, const QTextEdit::ExtraSelection& s) {
                       return s.cursor.selectionStart() == place.first &&
                              s.cursor.selectionEnd() == place.second;
                   }))
        return;
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(qsizetype(places.size()));
    const QTextCharFormat format = markFormat();
    for (const auto& [start, end] : places) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(widget->document());
        selection.cursor.setPosition(start);
        selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
        selection.format = format;
        selections.push_back(selection);
    }
    widget->setExtraSelections(selections);
}

} // namespace talvinor::app
