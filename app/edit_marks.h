#pragma once

#include "engine/ignored_entries.h"

#include <QObject>
#include <QString>
#include <optional>

class QLineEdit;

namespace talvinor::app {

class MainForm;

// Departure: a range edit that gives no file (taken as 0, or backwards) is marked.
// Underlines the text of «Дела с ...» (`delo`) and «по ...» (`list`), as the lists underline
// an ignored entry, when the preparation takes the number as 0 though it is not written as 0
// ("2O", an empty field, "-5") or the two make the range backwards; the tooltip and the
// accessible description say why. It only paints: the texts and the figures stay as written.
class EditMarks : public QObject {
    Q_OBJECT

public:
    explicit EditMarks(MainForm& form, QObject* parent = nullptr);

    // Why the edit gives no file, as its tooltip says it; empty when it is not marked.
    QString reasonAt(const QLineEdit& edit) const;
    static QString reasonText(engine::BoundReason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Edit {
        QLineEdit* widget = nullptr;
        QString reason;
    };

    void mark();
    void mark(Edit& edit, const std::optional<engine::BoundReason>& reason);
    // The wavy underline under the edit's text, or across its text area when it is empty.
    static void paintUnderline(QLineEdit& edit);

    Edit m_first;            // delo
    Edit m_last;             // list
    bool m_painting = false; // the edit is painting itself, before the underline goes on
};

} // namespace talvinor::app
