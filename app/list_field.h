#pragma once

#include <QFont>
#include <QImage>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTextLayout>
#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace talvinor::app {

// Whether a character is written right to left or sets a direction: a line holding one is laid
// out as bidirectional text.
bool setsDirection(char32_t c);

// One of the six number lists: a plain-text editor used as a one-line field. It tells apart
// a field with no line at all (as made, or cleared by the program) from one whose only line
// is empty (the user typed and deleted): the working file stores them differently.
class ListField : public QPlainTextEdit {
    Q_OBJECT

public:
    // Called for every key before the editor sees it; setting key to 0 makes the editor
    // ignore it.
    using KeyDownHandler =
        std::function<void(ListField& sender, int& key, Qt::KeyboardModifiers shift)>;

    // Spaces a Tab stands for: up to the next multiple of this column.
    static constexpr int tabWidth = 8;

    explicit ListField(QWidget* parent = nullptr);

    // What the field takes: at most this many characters (UTF-16 units, line breaks
    // included) in at most this many lines. Typing or pasting beyond them changes nothing and
    // emits inputRejected.
    void setBounds(qsizetype maxLength, qsizetype maxLines);
    // Characters the field holds, line breaks included.
    qsizetype length() const;

    // The lines with their trailing spaces trimmed; empty when the field holds no line.
    std::vector<std::string> lines() const;
    // Replaces the content; an empty vector leaves the field with no line.
    void setLines(const std::vector<std::string>& lines);
    // Line 0 as lines() reads it; an empty text when there is no line.
    std::string firstLine() const;
    bool hasNoLine() const { return m_noLine; }

    void setKeyDownHandler(KeyDownHandler handler) { m_keyDown = std::move(handler); }

    // The text with every line break (CR LF, CR, LF and those below) made one space: what is
    // pasted, dropped or committed joins the line it goes into, since only a list's first line
    // is counted.
    static QString asOneLine(QString text);
    // The text with every character that the editor would show as a line break inside a line
    // (U+2028, U+2029, and the frame marks U+FDD0, U+FDD1) made a space, so that what the field
    // shows is what is counted and saved.
    static QString withoutInnerBreaks(QString text);

    // Wavy red underlines that the field paints under its first line itself, as spans from
    // one x to another in that line's layout. The editor's own underlines cost several passes
    // over the whole line each, and more under right-to-left text.
    void setWavyUnderlines(std::vector<std::pair<qreal, qreal>> spans);
    const std::vector<std::pair<qreal, qreal>>& wavyUnderlines() const { return m_wavy; }
    // Where the first line's layout starts in the viewport: its x 0 lies this far from the
    // viewport's left edge, its top this far below the top.
    QPointF firstLineOrigin() const;
    // The first line's layout, laid out now if the editor has not yet done it: a new text is
    // laid out only when it is first painted.
    const QTextLayout& firstLineLayout() const;
    // Whether the field lays its text out without the font's shaping (joined Arabic letters,
    // placed Hebrew points): so it does while a line longer than longestShapedBidiLine holds
    // right-to-left text, since shaping such a line again on every key takes most of the key.
    bool isUnshaped() const { return m_unshaped; }
    static constexpr int longestShapedBidiLine = 4096;

    // Whether the editor is handling a key: it may still scroll the field to the caret.
    bool isHandlingKey() const { return m_inKey; }

signals:
    // Typing or pasting was refused: the field would exceed its bounds.
    void inputRejected();
    // The editor has handled a key, and scrolled the field to the caret.
    void keyHandled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void insertTabSpaces();
    // Whether replacing the selection by text keeps the field within its bounds.
    bool fits(const QString& text) const;
    // Lays the text out with or without shaping, as its longest right-to-left line asks.
    void followDirections();
    // What a paint of the viewport shows, as far as it can change without the text changing.
    struct PaintState {
        qint64 changes = -1;
        QFont font;
        QPointF origin;
        QSize size;
        qreal pixelRatio = 1;
        int cursorPosition = -1;
        int cursorWidth = 1;
        bool overwrite = false;
        int interaction = 0; // the text interaction flags: whether the caret is drawn
        bool enabled = true;
        bool active = true;
        qint64 palette = 0;
        QString preedit;
        std::vector<std::tuple<int, int, QTextCharFormat>> selections;
        std::vector<std::pair<qreal, qreal>> wavy;

        bool operator==(const PaintState&) const = default;
    };
    PaintState paintState();
    // Paints the viewport as QPlainTextEdit and the wavy underlines do; into the cache while
    // m_caching is set.
    void paintText(QPaintEvent* event);

    KeyDownHandler m_keyDown; // the window's outlistKeyDown; may be empty
    // Departure: a list starts with no line, so a first run writes no list sections.
    bool m_noLine = true;        // no line at all, rather than one empty line; cleared by any edit
    bool m_settingLines = false; // set while setLines changes the text, so it is no edit
    qsizetype m_maxLength = -1;  // no bound until setBounds
    qsizetype m_maxLines = -1;
    std::vector<std::pair<qreal, qreal>> m_wavy; // see setWavyUnderlines
    bool m_unshaped = false;                     // see isUnshaped
    bool m_following = false; // set while followDirections changes the document's font
    qint64 m_changes = 0;     // every change of the text, its formats or their layout
    // The last two paints of a long line, each with what it showed: a key, the caret's blink
    // or a second paint of the same state shows one again instead of drawing every glyph
    // run of the line.
    struct Painted {
        PaintState state;
        QImage image;
    };
    std::array<Painted, 2> m_painted;
    std::size_t m_nextPainted = 0;
    bool m_caching = false; // set while a paint goes into m_painted
    bool m_inKey = false;   // see isHandlingKey
};

} // namespace talvinor::app
