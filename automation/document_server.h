#pragma once

#include "automation/automation.h"
#include "docx/docx_package.h"
#include "store/file_writer.h"

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace talvinor::automation {

class DocumentOpener;

// A document the server could not write. It is an AutomationError, as Word's own failure
// would be, and keeps the file error behind it so that the window can word it for the user.
class DocumentWriteError : public AutomationError {
public:
    DocumentWriteError(const std::string& message, store::WriteError cause)
        : AutomationError(message), m_cause(std::move(cause)) {}
    const store::WriteError& cause() const { return m_cause; }

private:
    store::WriteError m_cause; // the file that could not be written, and why
};

struct DocumentServerOptions {
    // What reading a document from outside (Documents.Open) may cost at most.
    docx::PackageLimits limits;
    // The time stamped into the core properties of a new document; empty takes the system's.
    std::function<std::time_t()> clock;
    // Writes every saved document; must outlive the servers.
    const store::FileWriter* files = &store::systemFileWriter();
};

// Departure: a new document starts with no paragraph, fields are updated at SaveAs, and the
// messages are in English like the store's.
// The built-in document server: a stand-in for "Word.Application" where COM does not exist.
// It models the part of the word processor's object model that the reports drive:
//
//   application  Documents, ActiveDocument, Quit, Visible
//   documents    Add, Open(file name)
//   document     Content, SaveAs(file name), Variables(name)
//   content      Paragraphs
//   paragraphs   Add
//   paragraph    Range, Format
//   range        Text, Font, InsertParagraphAfter
//   font         Name, Size, Bold
//   format       Alignment, SpaceAfter
//   variable     Value
//
// Member names are matched without regard to case. A property is read as property get or
// method-or-property-get and written as property put; a method is invoked as method or
// method-or-property-get. Anything else (an unknown member, a wrong way of invoking, a wrong
// argument, a missing file or variable, a file that cannot be written, any call after Quit)
// throws AutomationError with a message that names the member and the reason.
//
// A paragraph object is a cursor: writing Text to its Range sets the text of its current
// paragraph; InsertParagraphAfter on that Range starts the next paragraph, which takes over
// the current one's font and paragraph format, and the paragraph object moves on to it.
// SaveAs writes a WordprocessingML package through the atomic file writer; for a document
// from Documents.Open it keeps every entry that no changed variable touches byte for byte.
// Writing true to Visible hands the active document, once saved, to the document opener.
class DocumentServerFactory : public AutomationFactory {
public:
    static constexpr std::string_view wordServerName = "Word.Application";

    // The opener must outlive every server that the factory creates.
    explicit DocumentServerFactory(DocumentOpener& opener, DocumentServerOptions options = {});

    // A new, independent server for "Word.Application" (in any case); any other name throws
    // ServerCreationError.
    AutomationRef create(std::string_view serverName) override;

private:
    DocumentOpener& m_opener;
    DocumentServerOptions m_options;
};

} // namespace talvinor::automation
