// Where COM does not exist. On Windows these come from com_automation_win.cpp.
#ifndef _WIN32

#include "automation/automation_default.h"

#include "automation/document_server.h"

namespace talvinor::automation {

bool initializeAutomation() {
    return true;
}

std::unique_ptr<AutomationFactory> makeDefaultAutomationFactory(DocumentOpener& opener,
                                                                const store::FileWriter& files) {
    DocumentServerOptions options;
    options.files = &files;
    return std::make_unique<DocumentServerFactory>(opener, std::move(options));
}

} // namespace talvinor::automation

#endif
