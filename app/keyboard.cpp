#include "app/keyboard.h"

#include "app/list_field.h"
#include "app/main_form.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace talvinor::app {

QString withMnemonic(const QString& caption, QChar letter) {
    const qsizetype at = caption.indexOf(letter);
    if (at < 0)
        return caption;
    QString marked = caption;
    marked.insert(at, QLatin1Char('&'));
    return marked;
}

QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const char* fallback) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty())
        keys << QKeySequence(QLatin1String(fallback));
    return keys;
}

namespace {

// The letters are chosen so that none repeats within the window or within one menu, not
// even as the Latin letter on the same key of a Russian keyboard (С and C, Ч and X ...).
void markLabel(QLabel* label, QChar letter, QWidget* buddy) {
    label->setText(withMnemonic(label->text(), letter));
    label->setBuddy(buddy);
    label->adjustSize();
}

void markButton(QAbstractButton* button, QChar letter) {
    button->setText(withMnemonic(button->text(), letter));
}

void markAction(QAction* action, QChar letter) {
    action->setText(withMnemonic(action->text(), letter));
}

} // namespace

// Departure: access keys, File shortcuts and Enter on buttons; the captions read as written.
void setUpKeyboard(MainForm& form) {
    // The window's scope: the menu bar, the buttons, the check boxes and the captions.
    markAction(form.MenuItem1->menuAction(), u'Ф');
    markAction(form.MenuItem2->menuAction(), u'С');
    markButton(form.creator, u'г');
    markButton(form.reportto, u'т');
    markButton(form.toExcel, u'X');
    markButton(form.toWord, u'W');
    markLabel(form.Label1, u'е', form.prefix);
    markLabel(form.Label3, u'н', form.fond);
    markLabel(form.Label4, u'О', form.Opic);
    markLabel(form.Label2, u'Д', form.delo);
    markLabel(form.Label10, u'п', form.list);
    markLabel(form.Label5, u'Л', form.literalist);
    markLabel(form.Label11, u'б', form.obnlist);
    markLabel(form.Label12, u'В', form.outlist);
    markLabel(form.Label6, u'р', form.passlist);
    markLabel(form.Label7, u'у', form.neobnlist);
    markLabel(form.Label14, u'я', form.unolist);
    markLabel(form.Label13, u'м', form.Table);

    // Each menu is a scope of its own.
    markAction(form.MenuItem3, u'С');
    markAction(form.MenuItem6, u'О');
    markAction(form.MenuItem11, u'х');
    markAction(form.MenuItem7, u'к');
    markAction(form.MenuItem9, u'В');
    markAction(form.MenuItem4, u'О');

    // "Создать ..." empties every list and saves at once, without a question: no single key
    // may do that.
    form.MenuItem6->setShortcuts(standardKeys(QKeySequence::Open, "Ctrl+O"));
    form.MenuItem11->setShortcuts(standardKeys(QKeySequence::Save, "Ctrl+S"));
    form.MenuItem7->setShortcuts(standardKeys(QKeySequence::SaveAs, "Ctrl+Shift+S"));
    form.MenuItem9->setShortcuts(standardKeys(QKeySequence::Quit, "Ctrl+Q"));

    // Enter presses a focused button, as Space does; outside a dialog Qt leaves it to Space.
    for (QPushButton* button : {form.creator, form.reportto})
        button->setAutoDefault(true);

    // The lists stay out of the Tab order, but they sit in the focus chain where their group
    // boxes are designed, after the preview and before "Сформировать отчет", so that the keys
    // that leave a list go on from there.
    QWidget* chain[] = {form.Table,    form.literalist, form.obnlist, form.outlist,
                        form.passlist, form.neobnlist,  form.unolist, form.reportto};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

} // namespace talvinor::app
