#pragma once

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

namespace talvinor::app {

// The two answers of the general error report.
enum class ErrorReportChoice { Ok, Abort };

// The program's message boxes. The window shows every message through this, so tests can
// record them instead of waiting for a modal box.
class Messages {
public:
    virtual ~Messages() = default;
    // A modal box with the caption "Информация", the information icon and one OK.
    virtual void information(const QString& text) = 0;
    // The general error report; text is already in its final form (see generalErrorText).
    virtual ErrorReportChoice errorReport(const QString& text) = 0;
    // A modal question with «Да» and «Нет», «Нет» by default and on Escape; true for «Да».
    virtual bool question(const QString& text) = 0;
};

// The text of the general error report for an error's message: the message, a full stop when
// it does not end in one, an empty line and the two lines that explain the buttons.
QString generalErrorText(const QString& message);

// Message boxes over the given parent window.
class QtMessages final : public Messages {
public:
    explicit QtMessages(QWidget* parent = nullptr) : m_parent(parent) {}
    // Start-up makes the boxes before the window they are modal over.
    void setParent(QWidget* parent) { m_parent = parent; }

    void information(const QString& text) override;
    ErrorReportChoice errorReport(const QString& text) override;
    bool question(const QString& text) override;

    // The boxes as they are shown, so their captions, icons and buttons can be checked
    // without showing them.
    static std::unique_ptr<QMessageBox> makeInformationBox(QWidget* parent, const QString& text);
    static std::unique_ptr<QMessageBox> makeErrorReportBox(QWidget* parent, const QString& text);
    static std::unique_ptr<QMessageBox> makeQuestionBox(QWidget* parent, const QString& text);

private:
    QWidget* m_parent; // the window the boxes are modal over; may be null
};

} // namespace talvinor::app
