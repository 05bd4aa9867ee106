#pragma once

#include <QPlainTextEdit>
#include <functional>
#include <string>
#include <vector>

namespace talvinor::app {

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

    // The lines with their trailing spaces trimmed; empty when the field holds no line.
    std::vector<std::string> lines() const;
    // Replaces the content; an empty vector leaves the field with no line.
    void setLines(const std::vector<std::string>& lines);
    // Line 0 as lines() reads it; an empty text when there is no line.
    std::string firstLine() const;
    bool hasNoLine() const { return m_noLine; }

    void setKeyDownHandler(KeyDownHandler handler) { m_keyDown = std::move(handler); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void insertTabSpaces();

    KeyDownHandler m_keyDown; // the window's outlistKeyDown; may be empty
    // Departure: a list starts with no line, so a first run writes no list sections.
    bool m_noLine = true;        // no line at all, rather than one empty line; cleared by any edit
    bool m_settingLines = false; // set while setLines changes the text, so it is no edit
};

} // namespace talvinor::app
