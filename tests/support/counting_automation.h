#pragma once

#include "automation/automation.h"
#include "automation/document_opener.h"
#include "automation/document_server.h"
#include "store/file_writer.h"

#include <string>
#include <string_view>
#include <vector>

namespace talvinor::test {

// Records every server asked for and hands out the built-in document server, or fails the
// creation as on a computer without Word.
class CountingAutomation final : public automation::AutomationFactory {
public:
    explicit CountingAutomation(automation::DocumentOpener& opener,
                                const store::FileWriter& files = store::systemFileWriter())
        : m_server(opener, serverOptions(files)) {}

    automation::AutomationRef create(std::string_view serverName) override {
        created.emplace_back(serverName);
        if (unavailable)
            throw automation::ServerCreationError("Word.Application is not registered");
        return m_server.create(serverName);
    }

    std::vector<std::string> created;
    bool unavailable = false;

private:
    static automation::DocumentServerOptions serverOptions(const store::FileWriter& files) {
        automation::DocumentServerOptions options;
        options.files = &files;
        return options;
    }

    automation::DocumentServerFactory m_server;
};

} // namespace talvinor::test
