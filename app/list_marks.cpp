#include "app/list_marks.h"

#include "app/list_field.h"
#include "app/main_form.h"
#include "text/utf8.h"

#include <QColor>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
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
#include <stdexcept>
#include <utility>

namespace talvinor::app {

namespace {

// The characters below this one that may be as wide as a digit in a list's font.
constexpr char32_t evenWidthLimit = 0x2020;

} // namespace

struct ListMarks::Field {
    ListField* widget = nullptr;
    engine::ListKind kind = engine::ListKind::category;
    std::string text; // the first line as the preparation reads it, UTF-8
    engine::ListEntries entries;
    std::vector<ListMark> marks;
    // Characters that the field's font draws exactly as wide as a digit, by code point, and
    // that width; whether every character of the line is one of them.
    std::bitset<evenWidthLimit> evenWidth;
    qreal advance = 0;
    bool evenLine = false;
    bool pending = false; // to be marked again at the next pause in typing
};

namespace {

// Which characters of the common kinds in a list (Latin, Cyrillic, Latin-1 signs, dashes) the
// font draws as wide as a digit: with only those in a line, a place on the screen is a
// character count, and nothing needs to be laid out to find what is in view.
void measureEvenWidths(const QFont& font, std::bitset<evenWidthLimit>& even, qreal& advance) {
    const QFontMetricsF metrics(font);
    advance = metrics.horizontalAdvance(QLatin1Char('0'));
    even.reset();
    if (!QFontInfo(font).fixedPitch() || advance <= 0)
        return;
    const std::pair<char32_t, char32_t> ranges[] = {
        {0x20, 0x7E}, {0xA0, 0xAC}, {0xAE, 0xFF}, {0x400, 0x45F}, {0x2010, 0x2015}};
    for (const auto& [first, last] : ranges) {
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

// At most this many marks are underlined at once, however narrow the font: the rest lie far
// outside the view.
constexpr std::size_t maxPaintedMarks = 2000;

// A change of the range edits or of the letter list marks the other lists again once typing
// pauses this long: each list with a changed underline in view is painted again, and six long
// lines painted on every key would slow the typing down.
constexpr int pauseBeforeOtherLists = 250; // milliseconds

// The longest line whose laid-out glyphs are kept between paints: about 20 bytes each.
constexpr int maxCachedLineLength = 1 << 18;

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
        measureEvenWidths(field->widget->font(), field->evenWidth, field->advance);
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

void ListMarks::readText(Field& field) {
    field.text = field.widget->firstLine();
    // A changed underline in view repaints the whole line, which Qt shapes again from the
    // text unless the layout keeps its glyphs; kept, for lines up to a bound on their memory.
    const QTextBlock line = field.widget->document()->firstBlock();
    line.layout()->setCacheEnabled(line.length() <= maxCachedLineLength);
    field.evenLine = isEvenLine(field.text, field.evenWidth);
    try {
        field.entries = engine::ListEntries(field.text, field.kind);
    } catch (const std::length_error&) {
        // Marks only help: a line of 4 GiB or more goes unmarked rather than end the program.
        field.entries = engine::ListEntries();
    }
}

void ListMarks::readInventory() {
    m_inventory = engine::readInventoryRange(m_form.delo->text().toStdString(),
                                             m_form.list->text().toStdString());
    m_items = std::make_unique<engine::ItemLookup>(m_inventory, m_fields[0]->entries);
}

void ListMarks::mark(Field& field) {
    field.marks = inCharacters(field.text, engine::ignoredEntries(field.entries, *m_items));
    paint(field);
    emit marksChanged(field.widget);
}

std::pair<int, int> ListMarks::inView(const Field& field) const {
    ListField* const widget = field.widget;
    const QRect view = widget->viewport()->rect();
    if (field.evenLine) {
        // The line starts at the document's margin; the view starts at the scroll position.
        const qreal left =
            widget->horizontalScrollBar()->value() - widget->document()->documentMargin();
        return {int(std::floor(left / field.advance)),
                int(std::ceil((left + view.width()) / field.advance))};
    }
    // Any other line is laid out to find the characters at the edges of the view.
    const int y = view.center().y();
    return {widget->cursorForPosition(QPoint(view.left(), y)).position(),
            widget->cursorForPosition(QPoint(view.right(), y)).position()};
}

void ListMarks::paint(Field& field) {
    ListField* const widget = field.widget;
    const auto& marks = field.marks;
    std::vector<std::pair<int, int>> places;
    if (!marks.empty()) {
        const int lineLength = widget->document()->firstBlock().length() - 1;
        const auto [left, right] = inView(field);
        const int from = left - paintMargin;
        const int to = std::min(lineLength, right) + paintMargin;
        auto mark =
            std::upper_bound(marks.begin(), marks.end(), from,
                             [](int p, const ListMark& m) { return p < m.start + m.length; });
        // While the editor changes the text, it may scroll before the marks are worked out
        // again: a mark past the end of the line is from the text before.
        for (; mark != marks.end() && mark->start <= to &&
               mark->start + mark->length <= lineLength && places.size() < maxPaintedMarks;
             ++mark)
            places.emplace_back(mark->start, mark->start + mark->length);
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
