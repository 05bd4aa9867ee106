#pragma once

#include <QString>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace talvinor::app {

// What one file dialog is asked for. The filter is written the designed way, description and
// pattern joined by "|" ("Данные|*.data"); the folder may be relative to the current folder.
struct FileDialogRequest {
    QString title;
    QString filter;
    QString folder;
};

// The open and save dialogs. They return the name the user chose, exactly as chosen, or
// nothing when the user cancels. Neither asks before a file is overwritten and neither adds
// an extension.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::optional<QString> openFile(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> saveFile(const FileDialogRequest& request) = 0;
};

// "Данные|*.data" in Qt's form, "Данные (*.data)"; several pairs become several entries.
QString qtFileFilter(const QString& designedFilter);

class QtFileDialogs final : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    // Start-up makes the dialogs before the window they are modal over.
    void setParent(QWidget* parent) { m_parent = parent; }

    std::optional<QString> openFile(const FileDialogRequest& request) override;
    std::optional<QString> saveFile(const FileDialogRequest& request) override;

    enum class Mode { Open, Save };
    // The dialog as it is shown, so its settings can be checked without showing it.
    static std::unique_ptr<QFileDialog> makeDialog(QWidget* parent, Mode mode,
                                                   const FileDialogRequest& request);

private:
    std::optional<QString> choose(Mode mode, const FileDialogRequest& request);

    QWidget* m_parent; // the window the dialogs are modal over; may be null
};

} // namespace talvinor::app
