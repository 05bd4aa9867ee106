#pragma once

#include "app/list_marks.h"

#include <QObject>
#include <QString>
#include <array>
#include <memory>
#include <vector>

namespace talvinor::app {

class ListField;
class MainForm;

// Departure: the entries of a list's lines after the first are marked as not counted.
// What the six list fields say beyond the underlines of their first lines:
// - the entries of the lines after the first, which a file may bring and the preparation never
//   reads, are underlined as every ignored entry is, with the reason in a tooltip; the lines
//   stay as they are and are saved unchanged;
// - for a screen reader, each field's accessible description names its ignored entries with
//   their reasons, and follows the marks.
class ListNotes : public QObject {
    Q_OBJECT

public:
    // At most this many entries are named in a description; the rest are counted.
    static constexpr int describedEntries = 10;
    // A longer entry is named by its start.
    static constexpr int describedLength = 40;

    // Made after the form's marks, so that its tooltips over the later lines come first.
    ListNotes(MainForm& form, ListMarks& marks, QObject* parent = nullptr);
    ~ListNotes() override;

    // The marks of the field's lines after the first, by places in the whole text, in order.
    const std::vector<ListMark>& laterMarks(const ListField& field) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Field;

    Field* fieldOf(const QObject* widget) const;
    // The later lines read again when the text has changed, and the field's accessible
    // description made again from its marks.
    void update(Field& field);
    void readLaterLines(Field& field);
    void describe(Field& field);

    ListMarks& m_marks;
    std::array<std::unique_ptr<Field>, 6> m_fields;
};

} // namespace talvinor::app
