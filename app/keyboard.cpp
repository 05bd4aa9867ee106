#include "app/keyboard.h"

#include "app/list_field.h"
#include "app/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <utility>

namespace talvinor::app {

QString withMnemonic(const QString& caption, QChar letter) {
    const qsizetype at = caption.indexOf(letter);
    if (at < 0)
        return caption;
    QString marked = caption;
    marked.insert(at, QLatin1Char('&'));
    return marked;
}

namespace {

// The two groups of a Russian keyboard, key by key.
const QString cyrillicKeys = QStringLiteral("йцукенгшщзхъфывапролджэячсмитьбюё");
const QString latinKeys = QStringLiteral("qwertyuiop[]asdfghjkl;'zxcvbnm,.`");

QChar twin(QChar letter, const QString& from, const QString& to) {
    const qsizetype at = from.indexOf(letter.toLower());
    return at < 0 ? QChar() : to[at];
}

} // namespace

QChar latinTwin(QChar cyrillic) {
    return twin(cyrillic, cyrillicKeys, latinKeys);
}

QChar cyrillicTwin(QChar latin) {
    return twin(latin, latinKeys, cyrillicKeys);
}

QChar accessLetter(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] != QLatin1Char('&'))
            return caption[i + 1].toLower();
        ++i;
    }
    return {};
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

// Qt matches an access key by the letter that the active group of the keyboard gives, so
// "&Файл" (Alt+Ф) is out of reach while the Latin group is active: the key arrives as Alt+A.
// This watches the key presses of one window and its menus and sends such a key on as the
// Cyrillic letter it carries, where that letter is an access key in view and the Latin one
// is not; the Cyrillic key then takes exactly the way Alt+Ф would.
class LatinGroupKeys final : public QObject {
public:
    explicit LatinGroupKeys(QWidget* window) : QObject(window), m_window(window) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        if (event == m_sent)
            // No shortcut took the Cyrillic key: the field must not get its letter instead.
            return m_swallowUnused;
        const auto* press = static_cast<QKeyEvent*>(event);
        const QChar cyrillic = cyrillicTwin(latinOfKey(press->key()));
        if (cyrillic.isNull())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::KeyboardModifiers modifiers = press->modifiers() & ~Qt::KeypadModifier;
        // An open menu, and the menu bar in its keyboard mode, take their letters with or
        // without Alt; the rest of the window only with Alt.
        const bool menu = isOurMenu(widget);
        if (menu ? modifiers != Qt::NoModifier && modifiers != Qt::AltModifier
                 : modifiers != Qt::AltModifier || widget->window() != m_window)
            return false;
        const QString letters = menu ? accessLetters(widget->actions()) : windowAccessLetters();
        if (!letters.contains(cyrillic) || letters.contains(latinOfKey(press->key())))
            return false;

        QKeyEvent sent(QEvent::KeyPress, Qt::Key(cyrillic.toUpper().unicode()), press->modifiers(),
                       QString(cyrillic), press->isAutoRepeat(), press->count());
        // A shortcut may open a modal box whose own keys come here meanwhile.
        QEvent* const outerSent = std::exchange(m_sent, &sent);
        const bool outerSwallow = std::exchange(m_swallowUnused, !menu);
        QCoreApplication::sendEvent(widget, &sent);
        m_sent = outerSent;
        m_swallowUnused = outerSwallow;
        return true;
    }

private:
    // The character of a key as the Latin group gives it; a null letter for other keys.
    static QChar latinOfKey(int key) {
        if (key <= 0x20 || key >= 0x7f)
            return {};
        return QChar(key).toLower();
    }

    static QString accessLetters(const QList<QAction*>& actions) {
        QString letters;
        for (const QAction* action : actions) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator())
                letters += accessLetter(action->text());
        }
        return letters;
    }

    // The menu bar, the buttons and the captions that lead to a control, as shown now.
    QString windowAccessLetters() const {
        QString letters;
        for (const QMenuBar* bar : m_window->findChildren<QMenuBar*>()) {
            if (bar->window() == m_window)
                letters += accessLetters(bar->actions());
        }
        for (const QAbstractButton* button : m_window->findChildren<QAbstractButton*>()) {
            if (button->window() == m_window && button->isVisible() && button->isEnabled())
                letters += accessLetter(button->text());
        }
        for (const QLabel* label : m_window->findChildren<QLabel*>()) {
            if (label->window() == m_window && label->isVisible() && label->buddy())
                letters += accessLetter(label->text());
        }
        return letters;
    }

    // A menu of this window (its parents lead to it) or its menu bar.
    bool isOurMenu(const QWidget* widget) const {
        if (!qobject_cast<const QMenu*>(widget) && !qobject_cast<const QMenuBar*>(widget))
            return false;
        for (const QWidget* up = widget; up; up = up->parentWidget()) {
            if (up == m_window)
                return true;
        }
        return false;
    }

    QWidget* m_window;            // the window whose keys are watched
    QEvent* m_sent = nullptr;     // the Cyrillic key being sent on, while it is
    bool m_swallowUnused = false; // whether that key goes nowhere when no shortcut takes it
};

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
    markAction(form.guideItem, u'Р');
    markAction(form.MenuItem4, u'О');

    // "Создать ..." empties every list and saves at once, without a question: no single key
    // may do that.
    form.MenuItem6->setShortcuts(standardKeys(QKeySequence::Open, "Ctrl+O"));
    form.MenuItem11->setShortcuts(standardKeys(QKeySequence::Save, "Ctrl+S"));
    form.MenuItem7->setShortcuts(standardKeys(QKeySequence::SaveAs, "Ctrl+Shift+S"));
    form.MenuItem9->setShortcuts(standardKeys(QKeySequence::Quit, "Ctrl+Q"));
    form.guideItem->setShortcuts(standardKeys(QKeySequence::HelpContents, "F1"));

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

    // Departure: the access keys work in the Latin group of the keyboard as well.
    new LatinGroupKeys(form.client->window());
}

} // namespace talvinor::app
