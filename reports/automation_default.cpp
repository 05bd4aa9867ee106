// Where COM does not exist. On Windows these come from com_automation_win.cpp.
#ifndef _WIN32

#include "reports/automation_default.h"

#include "reports/document_server.h"

namespace talvinor::reports {

bool initializeAutomation() {
    return true;
}

std::unique_ptr<AutomationFactory> makeDefaultAutomationFactory(DocumentOpener& opener,
                                                                const store::FileWriter& files) {
    DocumentServerOptions options;
    options.files = &files;
    return std::make_unique<DocumentServerFactory>(opener, std::move(options));
}

} // namespace talvinor::reports

#endif
