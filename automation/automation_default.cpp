// Where COM does not exist. On Windows these come from com_automation_win.cpp.
#ifndef _WIN32

#include "automation/automation_default.h"

#include "automation/document_server.h"

namespace talvinor::automation {

bool initializeAutomation() {
    return true;
}

std::unique_ptr<AutomationFactory> makeDefaultAutomationFactory(DocumentOpener& opener) {
    return std::make_unique<DocumentServerFactory>(opener);
}

} // namespace talvinor::automation

#endif
