#pragma once

#include "session/session_view.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvinor::test {

// The window without a window: holds the inputs, the place, the preview and the bar, records
// every box and dialog request, and logs what the user would see, in order.
class FakeView final : public session::SessionView {
public:
    store::Inputs inputs() const override { return shownInputs; }
    void setInputs(const store::Inputs& inputs) override { shownInputs = inputs; }
    store::WindowPlace place() const override { return shownPlace; }
    void setPlace(const store::WindowPlace& place) override { shownPlace = place; }

    void clearPreview() override {
        preview.clear();
        events.push_back("clear preview");
    }
    void showPreview(const std::vector<std::string>& lines) override {
        preview.insert(preview.end(), lines.begin(), lines.end());
        events.push_back("show preview");
    }
    void setPreviewVisible(bool visible) override {
        previewVisible = visible;
        events.push_back(visible ? "preview visible" : "preview hidden");
    }

    void setPreviewStale(bool stale) override {
        previewStale = stale;
        events.push_back(stale ? "preview stale" : "preview fresh");
    }

    void setProgressRange(int minimum, int maximum) override {
        progressMin = minimum;
        progressMax = maximum;
        events.push_back("range " + std::to_string(minimum) + " " + std::to_string(maximum));
    }
    void setProgressPosition(int position) override {
        progress = position < progressMin ? progressMin
                                          : (position > progressMax ? progressMax : position);
        events.push_back("position " + std::to_string(position));
    }
    int progressMinimum() const override { return progressMin; }
    int progressMaximum() const override { return progressMax; }

    void information(const std::string& text) override {
        informations.push_back(text);
        events.push_back("info " + text);
        if (onInformation)
            onInformation(text);
    }
    bool confirm(const std::string& question) override {
        questions.push_back(question);
        events.push_back("ask " + question);
        return confirmAnswer;
    }
    std::optional<std::filesystem::path>
    chooseFileToOpen(const session::FileRequest& request) override {
        openRequests.push_back(request);
        return openAnswer;
    }
    std::optional<std::filesystem::path>
    chooseFileToSave(const session::FileRequest& request) override {
        saveRequests.push_back(request);
        return saveAnswer;
    }
    void snapshotNotSaved(const std::filesystem::path& snapshot, std::exception_ptr why) override {
        lostSnapshots.push_back({snapshot, why});
        events.push_back("snapshot not saved");
    }

    store::Inputs shownInputs;
    store::WindowPlace shownPlace;
    std::vector<std::string> preview;
    bool previewVisible = true;
    bool previewStale = false;
    int progressMin = 0;
    int progressMax = 100;
    int progress = 0;
    std::vector<std::string> informations;
    std::vector<std::string> events;
    // Runs while the information box would be open; may throw to act as a failing box.
    std::function<void(const std::string&)> onInformation;
    std::vector<std::string> questions;
    bool confirmAnswer = true; // «Да»
    std::vector<session::FileRequest> openRequests;
    std::vector<session::FileRequest> saveRequests;
    std::optional<std::filesystem::path> openAnswer;
    std::optional<std::filesystem::path> saveAnswer;
    // The snapshots that were not made, each with why.
    std::vector<std::pair<std::filesystem::path, std::exception_ptr>> lostSnapshots;
};

} // namespace talvinor::test
