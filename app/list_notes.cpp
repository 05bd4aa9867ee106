#include "app/list_notes.h"

#include "app/list_field.h"
#include "app/main_form.h"

#include <QAccessible>
#include <QColor>
#include <QEvent>
#include <QHelpEvent>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <string>

namespace talvinor::app {
namespace {

// The entries of a later line, by places in the whole text: the line starts at `start`.
std::vector<ListMark> laterLineMarks(const QString& line, int start) {
    const std::string text = line.toStdString();
    std::vector<ListMark> marks;
    std::size_t byte = 0;
    int units = start;
    const auto advanceTo = [&](std::size_t target) {
        for (; byte < target; ++byte) {
            const auto b = static_cast<unsigned char>(text[byte]);
            units += ((b & 0xC0) != 0x80) + (b >= 0xF0); // a lead byte; four bytes: a pair
        }
        return units;
    };
    for (const auto& entry : engine::ignoredLaterLine(text)) {
        const int from = advanceTo(entry.offset);
        const int to = advanceTo(entry.offset + entry.length);
        marks.push_back({from, to - from, entry.reason});
    }
    return marks;
}

QTextCharFormat markFormat() {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(QColor(Qt::red));
    return format;
}

// Underlines a line's entries by the line's own formats, which the editor draws with its
// text; the first line's underlines stay as the marks paint them. Only a line whose
// underlines change is laid out again, and the text hears of no change.
void underline(QTextDocument& document, QTextBlock line, const std::vector<ListMark>& marks) {
    QList<QTextLayout::FormatRange> ranges;
    ranges.reserve(qsizetype(marks.size()));
    const QTextCharFormat format = markFormat();
    for (const ListMark& mark : marks)
        ranges.push_back({mark.start - line.position(), mark.length, format});
    if (line.layout()->formats() == ranges)
        return;
    line.layout()->setFormats(ranges);
    document.markContentsDirty(line.position(), line.length());
}

} // namespace

struct ListNotes::Field {
    ListField* widget = nullptr;
    std::vector<ListMark> later;
    bool changed = true; // the text changed since the later lines were read
    QString description;
};

ListNotes::ListNotes(MainForm& form, ListMarks& marks, QObject* parent)
    : QObject(parent), m_marks(marks) {
    setObjectName(QStringLiteral("listNotes"));
    ListField* const widgets[] = {form.literalist, form.passlist, form.obnlist,
                                  form.neobnlist,  form.outlist,  form.unolist};
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        auto field = std::make_unique<Field>();
        field->widget = widgets[i];
        Field* const f = field.get();
        m_fields[i] = std::move(field);
        // The text tells of a change before the field says it changed, which the marks hear.
        connect(f->widget->document(), &QTextDocument::contentsChange, this,
                [f] { f->changed = true; });
        // The marks, which hear of the change first, have had the field described already.
        connect(f->widget, &QPlainTextEdit::textChanged, this, [this, f] {
            if (f->changed)
                update(*f);
        });
        f->widget->viewport()->installEventFilter(this);
        update(*f);
    }
    connect(&m_marks, &ListMarks::marksChanged, this, [this](ListField* widget) {
        if (Field* const field = fieldOf(widget))
            update(*field);
    });
}

ListNotes::~ListNotes() = default;

ListNotes::Field* ListNotes::fieldOf(const QObject* widget) const {
    for (const auto& field : m_fields)
        if (field->widget == widget || field->widget->viewport() == widget)
            return field.get();
    return nullptr;
}

const std::vector<ListMark>& ListNotes::laterMarks(const ListField& field) const {
    const Field* f = fieldOf(&field);
    Q_ASSERT(f);
    return f->later;
}

void ListNotes::update(Field& field) {
    if (field.changed)
        readLaterLines(field);
    describe(field);
}

void ListNotes::readLaterLines(Field& field) {
    field.changed = false;
    QTextDocument* const document = field.widget->document();
    // A line joined to the first keeps the first line's formats: none.
    underline(*document, document->firstBlock(), {});
    std::vector<ListMark> later;
    for (QTextBlock line = document->firstBlock().next(); line.isValid(); line = line.next()) {
        const std::vector<ListMark> marks = laterLineMarks(line.text(), line.position());
        underline(*document, line, marks);
        later.insert(later.end(), marks.begin(), marks.end());
    }
    field.later = std::move(later);
}

void ListNotes::describe(Field& field) {
    const std::vector<ListMark>& first = m_marks.marks(*field.widget);
    const std::size_t total = first.size() + field.later.size();
    QString description;
    if (total > 0) {
        QTextCursor cursor(field.widget->document());
        const int end = field.widget->document()->characterCount() - 1;
        QStringList named;
        for (std::size_t i = 0; i < total && named.size() < describedEntries; ++i) {
            const ListMark& mark = i < first.size() ? first[i] : field.later[i - first.size()];
            // Marks of a text that has just changed wait for the next description.
            if (mark.start + mark.length > end)
                break;
            cursor.setPosition(mark.start);
            cursor.setPosition(mark.start + mark.length, QTextCursor::KeepAnchor);
            QString entry = cursor.selectedText();
            if (entry.size() > describedLength) {
                qsizetype cut = describedLength;
                if (entry[cut - 1].isHighSurrogate())
                    --cut;
                entry = entry.left(cut) + QStringLiteral("…");
            }
            named << QStringLiteral("«%1» — %2")
                         .arg(entry, ListMarks::whyIgnored(mark.reason, m_marks.inventory()));
        }
        description = QStringLiteral("Не войдут в подсчёт: ") + named.join(QStringLiteral("; "));
        if (total > std::size_t(named.size()))
            description += QStringLiteral("; и ещё %1").arg(total - std::size_t(named.size()));
        description += QLatin1Char('.');
    }
    if (description == field.description)
        return;
    field.description = description;
    field.widget->setAccessibleDescription(description);
    QAccessibleEvent event(field.widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

bool ListNotes::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QObject::eventFilter(watched, event);
    Field* const field = fieldOf(watched);
    if (!field || field->later.empty())
        return QObject::eventFilter(watched, event);
    const auto* help = static_cast<QHelpEvent*>(event);
    ListField* const widget = field->widget;
    const QTextCursor under = widget->cursorForPosition(help->pos());
    // The first line's own marks answer there.
    if (!under.block().previous().isValid())
        return QObject::eventFilter(watched, event);
    const int position = under.position();
    const auto& marks = field->later;
    const auto mark =
        std::lower_bound(marks.begin(), marks.end(), position,
                         [](const ListMark& m, int p) { return m.start + m.length < p; });
    if (mark == marks.end() || mark->start > position)
        return QObject::eventFilter(watched, event);
    QTextCursor cursor(widget->document());
    cursor.setPosition(mark->start);
    const QRect from = widget->cursorRect(cursor);
    cursor.setPosition(mark->start + mark->length);
    const QRect to = widget->cursorRect(cursor);
    const QRect area(from.topLeft(), QPoint(to.left(), to.bottom()));
    if (!area.contains(help->pos()))
        return QObject::eventFilter(watched, event);
    QToolTip::showText(help->globalPos(), ListMarks::reasonText(mark->reason, m_marks.inventory()),
                       widget->viewport(), area);
    return true;
}

} // namespace talvinor::app
