#pragma once

#include "reports/automation.h"
#include "reports/document_opener.h"
#include "reports/document_server.h"
#include "store/file_writer.h"

#include <string>
#include <string_view>
#include <vector>

namespace talvinor::test {

// Records every server asked for and hands out the built-in document server, or fails the
// creation as on a computer without Word.
class CountingAutomation final : public reports::AutomationFactory {
public:
    explicit CountingAutomation(reports::DocumentOpener& opener,
                                const store::FileWriter& files = store::systemFileWriter())
        : m_server(opener, serverOptions(files)) {}

    reports::AutomationRef create(std::string_view serverName) override {
        created.emplace_back(serverName);
        if (unavailable)
            throw reports::ServerCreationError("Word.Application is not registered");
        return m_server.create(serverName);
    }

    std::vector<std::string> created;
    bool unavailable = false;

private:
    static reports::DocumentServerOptions serverOptions(const store::FileWriter& files) {
        reports::DocumentServerOptions options;
        options.files = &files;
        return options;
    }

    reports::DocumentServerFactory m_server;
};

} // namespace talvinor::test
