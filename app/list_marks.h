#pragma once

#include "engine/ignored_entries.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QFont;

namespace talvinor::app {

class ListField;
class MainForm;

// An entry of a list field that «Подготовка» will pass over, in characters of the field's
// first line (QString positions).
struct ListMark {
    int start = 0;
    int length = 0;
    engine::IgnoredReason reason = engine::IgnoredReason::notANumber;

    bool operator==(const ListMark&) const = default;
};

// Departure: entries that the preparation passes over are shown, not silently dropped.
// Underlines, in the six list fields, every entry that the preparation will pass over, and
// says why in a tooltip. A list's own marks follow each change of it at once; what a change
// of the range edits `delo` and `list` or of the letter list does to the other lists shows
// when typing pauses, and at the latest when «Подготовка» has run. It only paints: the
// fields' texts, the inputs and every result stay as they are.
class ListMarks : public QObject {
    Q_OBJECT

public:
    explicit ListMarks(MainForm& form, QObject* parent = nullptr);
    ~ListMarks() override;

    // The marks of one of the six fields, in text order.
    const std::vector<ListMark>& marks(const ListField& field) const;
    // What the tooltip says over a character of a field; empty where no mark is.
    QString toolTipAt(const ListField& field, int position) const;
    // The tooltip's wording of a reason; the inventory gives the range it names.
    static QString reasonText(engine::IgnoredReason reason, engine::InventoryRange inventory);
    // The reason alone, without the words that a tooltip starts with.
    static QString whyIgnored(engine::IgnoredReason reason, engine::InventoryRange inventory);
    // The inventory that the marks were last worked out for.
    engine::InventoryRange inventory() const { return m_inventory; }

signals:
    // The field's marks were worked out again; they may be the same as before.
    void marksChanged(ListField* field);

public slots:
    // Marks at once the lists that wait for a pause in typing.
    void markPending();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct EvenWidths;
    struct Field;

    Field* fieldOf(const QObject* widget) const;
    // Where the mark under a point of a line not of even width lies on the screen, and why
    // it is there; nothing where no mark is.
    std::optional<std::pair<QRect, engine::IgnoredReason>> markArea(const Field& field,
                                                                    QPoint point) const;
    // The field's first line read again and cut into entries.
    void readText(Field& field);
    // The even widths of a font, measured on first use.
    const EvenWidths& evenWidthsOf(const QFont& font);
    // The inventory and the letter list's items read again.
    void readInventory();
    // The field's marks worked out again from its entries.
    void mark(Field& field);
    // The lists of that kind marked again at the next pause in typing.
    void markLater(engine::ListKind kind);
    // The marks in and near the view, by their place in the field's marks, and for a line
    // not of even width the spans of x that their glyphs take on view.
    struct OnView {
        std::vector<std::size_t> marks;
        std::vector<std::pair<qreal, qreal>> spans;
    };
    OnView onView(const Field& field) const;
    // Underlines the marks in and near the visible part of the line: a line of a million
    // entries has only a screenful of them on view.
    void paint(Field& field);

    MainForm& m_form;
    std::array<std::unique_ptr<Field>, 6> m_fields;        // literalist first
    std::vector<std::unique_ptr<EvenWidths>> m_evenWidths; // one per font measured
    engine::InventoryRange m_inventory;
    std::unique_ptr<engine::ItemLookup> m_items;
    QTimer m_pause; // runs from the last change that waits for a pause in typing
};

} // namespace talvinor::app
