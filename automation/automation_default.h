#pragma once

#include "automation/automation.h"
#include "store/file_writer.h"

#include <memory>

namespace talvinor::automation {

class DocumentOpener;

// Prepares the process for automation, once, at start-up on the main thread: on Windows it
// enters the single-threaded apartment that COM servers such as Word need (calls after the
// first do nothing); elsewhere there is nothing to prepare. Returns whether automation can
// be used.
bool initializeAutomation();

// The factory the program uses: COM on Windows, talking to the installed Word, with the
// built-in document server as its stand-in for a missing Word; elsewhere the built-in document
// server alone. The built-in server hands shown documents to `opener` and saves them through
// `files` (both must outlive the factory and its servers).
std::unique_ptr<AutomationFactory>
makeDefaultAutomationFactory(DocumentOpener& opener,
                             const store::FileWriter& files = store::systemFileWriter());

} // namespace talvinor::automation
