#pragma once

#include "store/inputs.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talvinor::session {

// What one file dialog is asked for. The filter is written the designed way, description and
// pattern joined by "|" ("Данные|*.data").
struct FileRequest {
    std::string title;
    std::string filter;
    std::filesystem::path folder;
};

// The window as the commands see it: its controls, its preview memo, its progress bar, its
// boxes and dialogs. The window implements it with Qt; tests with a recording fake.
class SessionView {
public:
    virtual ~SessionView() = default;

    virtual store::Inputs inputs() const = 0;
    virtual void setInputs(const store::Inputs& inputs) = 0;
    virtual store::WindowPlace place() const = 0;
    virtual void setPlace(const store::WindowPlace& place) = 0;

    // The preview memo: emptied, then given its lines; hidden while the preparation runs.
    virtual void clearPreview() = 0;
    virtual void showPreview(const std::vector<std::string>& lines) = 0;
    virtual void setPreviewVisible(bool visible) = 0;
    // A notice beside the preview that it shows a preparation of other inputs than the fields
    // hold now; the preview's lines stay as they are.
    virtual void setPreviewStale(bool stale) = 0;

    virtual void setProgressRange(int minimum, int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual int progressMinimum() const = 0;
    virtual int progressMaximum() const = 0;

    // A modal information box (caption "Информация", one OK).
    virtual void information(const std::string& text) = 0;
    // A modal question with «Да» and «Нет», «Нет» by default and on Escape; true for «Да».
    virtual bool confirm(const std::string& question) = 0;
    // The name the user chose, exactly as chosen, or nothing when the dialog was cancelled.
    virtual std::optional<std::filesystem::path> chooseFileToOpen(const FileRequest& request) = 0;
    virtual std::optional<std::filesystem::path> chooseFileToSave(const FileRequest& request) = 0;

    // A report's data snapshot was not made, for the reason why holds (a WriteError naming the
    // snapshot, as a rule). The window says nothing of it, as it never has; a run without a
    // window tells it on the file's line.
    virtual void snapshotNotSaved(const std::filesystem::path& /*snapshot*/,
                                  std::exception_ptr /*why*/) {}
};

} // namespace talvinor::session
