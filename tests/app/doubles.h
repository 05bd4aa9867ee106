#pragma once

#include "app/file_dialogs.h"
#include "app/messages.h"
#include "app/progress_bar.h"
#include "support/counting_automation.h"
#include "support/recording_opener.h"

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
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
    bool question(const QString& text) override {
        questions << text;
        return questionAnswer;
    }

    QStringList informations;
    QStringList errorReports;
    QStringList questions;
    ErrorReportChoice errorChoice = ErrorReportChoice::Ok;
    bool questionAnswer = true; // «Да»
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

using talvinor::test::CountingAutomation;
using talvinor::test::RecordingOpener;

// The lines the preview memo `Table` shows; empty when it is clear.
inline std::vector<std::string> shownPreview(const QWidget& window) {
    std::vector<std::string> lines;
    const auto* table = window.findChild<QPlainTextEdit*>(QStringLiteral("Table"));
    const QTextDocument* document = table->document();
    if (document->isEmpty())
        return lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines.push_back(block.text().toStdString());
    return lines;
}

// The progress bar `express`.
inline ProgressBar& expressOf(const QWidget& window) {
    return *window.findChild<ProgressBar*>(QStringLiteral("express"));
}

} // namespace talvinor::app::test
