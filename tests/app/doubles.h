#pragma once

#include "app/file_dialogs.h"
#include "app/messages.h"
#include "automation/automation.h"
#include "automation/document_opener.h"
#include "automation/document_server.h"

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvinor::app::test {

// Records every box instead of showing it and answers the error report as told.
class RecordingMessages final : public Messages {
public:
    void information(const QString& text) override {
        informations << text;
        if (onInformation)
            onInformation(text);
    }
    ErrorReportChoice errorReport(const QString& text) override {
        errorReports << text;
        return errorChoice;
    }

    QStringList informations;
    QStringList errorReports;
    ErrorReportChoice errorChoice = ErrorReportChoice::Ok;
    // Runs while the information box would be open; may throw to act as a failing box.
    std::function<void(const QString&)> onInformation;
};

// Hands out prepared answers and records what was asked.
class RecordingFileDialogs final : public FileDialogs {
public:
    std::optional<QString> openFile(const FileDialogRequest& request) override {
        openRequests.push_back(request);
        return openAnswer;
    }
    std::optional<QString> saveFile(const FileDialogRequest& request) override {
        saveRequests.push_back(request);
        return saveAnswer;
    }

    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;
    std::optional<QString> openAnswer;
    std::optional<QString> saveAnswer;
};

class RecordingOpener final : public automation::DocumentOpener {
public:
    void open(const std::filesystem::path& document) noexcept override {
        opened.push_back(document);
    }
    std::vector<std::filesystem::path> opened;
};

// Records every server asked for and hands out the built-in document server, or fails the
// creation as on a computer without Word.
class CountingAutomation final : public automation::AutomationFactory {
public:
    explicit CountingAutomation(automation::DocumentOpener& opener) : m_server(opener) {}

    automation::AutomationRef create(std::string_view serverName) override {
        created.emplace_back(serverName);
        if (unavailable)
            throw automation::ServerCreationError("Word.Application is not registered");
        return m_server.create(serverName);
    }

    std::vector<std::string> created;
    bool unavailable = false;

private:
    automation::DocumentServerFactory m_server;
};

} // namespace talvinor::app::test
