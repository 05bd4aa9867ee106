#include "automation/document_server.h"

#include "automation/document_opener.h"
#include "docx/docx_template.h"
#include "docx/docx_writer.h"
#include "docx/docx_xml.h"
#include "store/file_reader.h"
#include "store/file_writer.h"
#include "store/utf8_path.h"
#include "text/quoted.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvinor::automation {

namespace {

namespace fs = std::filesystem;
using docx::Paragraph;

using store::pathFromUtf8;
using store::utf8FromPath;

struct DocumentData {
    // Made by Documents.Add: its paragraphs, each shared with the objects that point into it.
    std::vector<std::shared_ptr<Paragraph>> paragraphs;
    std::time_t created = 0;
    // Read by Documents.Open: the package whose variables can change.
    std::optional<docx::TemplatePackage> package;
    fs::path openedFrom;
    // Where the last SaveAs wrote it; empty before the first.
    fs::path savedAs;
};
using Document = std::shared_ptr<DocumentData>;

// What all objects of one server share. Objects hold the state, never their parents, so no
// reference cycle keeps anything alive once the caller lets go.
struct ServerState {
    ServerState(DocumentOpener& o, const DocumentServerOptions& opts) : opener(o), options(opts) {}
    DocumentOpener& opener;
    DocumentServerOptions options;
    std::vector<Document> documents;
    Document active;
    bool visible = false;
    bool quit = false;
};
using State = std::shared_ptr<ServerState>;

// The paragraph that a paragraph object stands for at the moment.
struct Cursor {
    Document document;
    std::shared_ptr<Paragraph> current;
};

class ServerObject : public AutomationObject {
public:
    ServerObject(State state, std::string_view type) : m_state(std::move(state)), m_type(type) {}

    Variant invoke(std::string_view member, Invocation how, std::span<const Variant> args) final {
        if (m_state->quit)
            throw AutomationError(where(member) + ": the document server has quit");
        try {
            return dispatch(member, how, args);
        } catch (const AutomationError&) {
            throw;
        } catch (const store::WriteError& e) {
            throw DocumentWriteError(where(member) + ": " + e.what(), e);
        } catch (const docx::DocxError& e) {
            throw AutomationError(where(member) + ": " + e.what());
        } catch (const fs::filesystem_error& e) {
            throw AutomationError(where(member) + ": " + e.what());
        }
    }

protected:
    virtual Variant dispatch(std::string_view member, Invocation how,
                             std::span<const Variant> args) = 0;

    const State& state() const { return m_state; }

    std::string where(std::string_view member) const {
        return std::string(m_type) + "." + std::string(member);
    }

    [[noreturn]] void fail(std::string_view member, const std::string& reason) const {
        throw AutomationError(where(member) + ": " + reason);
    }

    [[noreturn]] void unknown(std::string_view member) const {
        throw AutomationError("Unknown member \"" + std::string(member) + "\" of " +
                              std::string(m_type));
    }

    void expectArguments(std::string_view member, std::span<const Variant> args,
                         std::size_t count) const {
        if (args.size() != count)
            fail(member, "takes " + std::to_string(count) + " argument(s), got " +
                             std::to_string(args.size()));
    }

    // A property read: property get or method-or-property-get.
    void expectRead(std::string_view member, Invocation how, std::span<const Variant> args,
                    std::size_t count = 0) const {
        if (how != Invocation::PropertyGet && how != Invocation::MethodOrGet)
            fail(member,
                 "is a property and cannot be invoked as " + std::string(invocationName(how)));
        expectArguments(member, args, count);
    }

    // A method call: method or method-or-property-get.
    void expectCall(std::string_view member, Invocation how, std::span<const Variant> args,
                    std::size_t count = 0) const {
        if (how != Invocation::Method && how != Invocation::MethodOrGet)
            fail(member,
                 "is a method and cannot be invoked as " + std::string(invocationName(how)));
        expectArguments(member, args, count);
    }

    // A property write: the one argument is the new value.
    const Variant& expectPut(std::string_view member, std::span<const Variant> args) const {
        expectArguments(member, args, 1);
        return args[0];
    }

    // A read-only property refuses a write.
    void expectReadOnly(std::string_view member, Invocation how,
                        std::span<const Variant> args) const {
        if (how == Invocation::PropertyPut)
            fail(member, "is read-only");
        expectRead(member, how, args);
    }

    int integerIn(std::string_view member, const Variant& value, int min, int max) const {
        const std::int32_t number = value.toInteger(where(member));
        if (number < min || number > max)
            fail(member, "the value " + std::to_string(number) + " is not between " +
                             std::to_string(min) + " and " + std::to_string(max));
        return number;
    }

    // A file name argument: text by value or by reference; surrounding double quotes go, as
    // the word processor drops them.
    fs::path fileNameArgument(std::string_view member, const Variant& value) const {
        std::string name = value.toText(where(member));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
        if (name.empty())
            fail(member, "the file name is empty");
        return pathFromUtf8(name);
    }

private:
    State m_state;
    std::string_view m_type;
};

template <typename T, typename... A> Variant objectOf(A&&... args) {
    return Variant::object(std::make_shared<T>(std::forward<A>(args)...));
}

class FontObject : public ServerObject {
public:
    FontObject(State s, std::shared_ptr<Paragraph> paragraph)
        : ServerObject(std::move(s), "Font"), m_paragraph(std::move(paragraph)) {}

protected:
    Variant dispatch(std::string_view member, Invocation how,
                     std::span<const Variant> args) override {
        Paragraph& p = *m_paragraph;
        if (sameName(member, "Name")) {
            if (how != Invocation::PropertyPut) {
                expectRead(member, how, args);
                return Variant::text(p.fontName.value_or("Times New Roman"));
            }
            std::string name = docx::xmlSafe(expectPut(member, args).toText(where(member)));
            if (name.empty())
                fail(member, "the font name is empty");
            p.fontName = std::move(name);
            return {};
        }
        if (sameName(member, "Size")) {
            if (how != Invocation::PropertyPut) {
                expectRead(member, how, args);
                return Variant::integer(p.fontHalfPoints.value_or(24) / 2);
            }
            p.fontHalfPoints = 2 * integerIn(member, expectPut(member, args), 1, 1638);
            return {};
        }
        if (sameName(member, "Bold")) {
            if (how != Invocation::PropertyPut) {
                expectRead(member, how, args);
                return Variant::boolean(p.bold);
            }
            p.bold = expectPut(member, args).toBoolean(where(member));
            return {};
        }
        unknown(member);
    }

private:
    std::shared_ptr<Paragraph> m_paragraph;
};

class ParagraphFormatObject : public ServerObject {
public:
    ParagraphFormatObject(State s, std::shared_ptr<Paragraph> paragraph)
        : ServerObject(std::move(s), "ParagraphFormat"), m_paragraph(std::move(paragraph)) {}

protected:
    Variant dispatch(std::string_view member, Invocation how,
                     std::span<const Variant> args) override {
        Paragraph& p = *m_paragraph;
        if (sameName(member, "Alignment")) {
            if (how != Invocation::PropertyPut) {
                expectRead(member, how, args);
                return Variant::integer(
                    static_cast<int>(p.alignment.value_or(docx::Alignment::Left)));
            }
            p.alignment =
                static_cast<docx::Alignment>(integerIn(member, expectPut(member, args), 0, 4));
            return {};
        }
        if (sameName(member, "SpaceAfter")) {
            if (how != Invocation::PropertyPut) {
                expectRead(member, how, args);
                return Variant::integer(p.spaceAfterTwips.value_or(0) / 20);
            }
            p.spaceAfterTwips = 20 * integerIn(member, expectPut(member, args), 0, 1584);
            return {};
        }
        unknown(member);
    }

private:
    std::shared_ptr<Paragraph> m_paragraph;
};

// The range of one paragraph.
class ParagraphRangeObject : public ServerObject {
public:
    ParagraphRangeObject(State s, std::shared_ptr<Cursor> cursor)
        : ServerObject(std::move(s), "Range"), m_cursor(std::move(cursor)),
          m_paragraph(m_cursor->current) {}

protected:
    Variant dispatch(std::string_view member, Invocation how,
                     std::span<const Variant> args) override {
        if (sameName(member, "Text")) {
            if (how != Invocation::PropertyPut) {
                expectRead(member, how, args);
                return Variant::text(m_paragraph->text);
            }
            m_paragraph->text = expectPut(member, args).toText(where(member));
            return {};
        }
        if (sameName(member, "Font")) {
            expectReadOnly(member, how, args);
            return objectOf<FontObject>(state(), m_paragraph);
        }
        if (sameName(member, "InsertParagraphAfter")) {
            expectCall(member, how, args);
            insertParagraphAfter();
            return {};
        }
        unknown(member);
    }

private:
    // The new paragraph follows this range's one and takes over its formatting; the range,
    // and the paragraph object it came from, then stand for the new paragraph.
    void insertParagraphAfter() {
        auto& paragraphs = m_cursor->document->paragraphs;
        auto at = std::find(paragraphs.begin(), paragraphs.end(), m_paragraph);
        auto next = std::make_shared<Paragraph>(*m_paragraph);
        next->text.clear();
        at = at == paragraphs.end() ? paragraphs.end() : at + 1;
        paragraphs.insert(at, next);
        if (m_cursor->current == m_paragraph)
            m_cursor->current = next;
        m_paragraph = std::move(next);
    }

    std::shared_ptr<Cursor> m_cursor;
    std::shared_ptr<Paragraph> m_paragraph;
};

class ParagraphObject : public ServerObject {
public:
    ParagraphObject(State s, std::shared_ptr<Cursor> cursor)
        : ServerObject(std::move(s), "Paragraph"), m_cursor(std::move(cursor)) {}

protected:
    Variant dispatch(std::string_view member, Invocation how,
                     std::span<const Variant> args) override {
        if (sameName(member, "Range")) {
            expectReadOnly(member, how, args);
            return objectOf<ParagraphRangeObject>(state(), m_cursor);
        }
        if (sameName(member, "Format")) {
            expectReadOnly(member, how, args);
            return objectOf<ParagraphFormatObject>(state(), m_cursor->current);
        }
        unknown(member);
    }

private:
    std::shared_ptr<Cursor> m_cursor;
};

class ParagraphsObject : public ServerObject {
public:
    ParagraphsObject(State s, Document document)
        : ServerObject(std::move(s), "Paragraphs"), m_document(std::move(document)) {}

protected:
    Variant dispatch(std::string_view member, Invocation how,
                     std::span<const Variant> args) override {
        if (sameName(member, "Add")) {
            expectCall(member, how, args);
            // A new last paragraph, formatted as the one before it.
            auto& paragraphs = m_document->paragraphs;
            auto added = paragraphs.empty() ? std::make_shared<Paragraph>()
                                            : std::make_shared<Paragraph>(*paragraphs.back());
            added->text.clear();
            paragraphs.push_back(added);
            return objectOf<ParagraphObject>(state(),
                                             std::make_shared<Cursor>(Cursor{m_document, added}));
        }
        unknown(member);
    }

private:
    Document m_document;
};

// The range of the whole document.
class ContentObject : public ServerObject {
public:
    ContentObject(State s, Document document)
        : ServerObject(std::move(s), "Range"), m_document(std::move(document)) {}

protected:
    Variant dispatch(std::string_view member, Invocation how,
                     std::span<const Variant> args) override {
        if (sameName(member, "Paragraphs")) {
            expectReadOnly(member, how, args);
            return objectOf<ParagraphsObject>(state(), m_document);
        }
        unknown(member);
    }

private:
    Document m_document;
};

class VariableObject : public ServerObject {
public:
    VariableObject(State s, Document document, std::string name)
        : ServerObject(std::move(s), "Variable"), m_document(std::move(document)),
          m_name(std::move(name)) {}

protected:
    Variant dispatch(std::string_view member, Invocation how,
                     std::span<const Variant> args) override {
        if (sameName(member, "Value")) {
            if (how != Invocation::PropertyPut) {
                expectRead(member, how, args);
                return Variant::text(m_document->package->variableValue(m_name));
            }
            m_document->package->setVariable(
                m_name, docx::xmlSafe(expectPut(member, args).toText(where(member))));
            return {};
        }
        unknown(member);
    }

private:
    Document m_document; // always one read by Documents.Open
    std::string m_name;  // the variable's name as the document stores it
};

class DocumentObject : public ServerObject {
public:
    DocumentObject(State s, Document document)
        : ServerObject(std::move(s), "Document"), m_document(std::move(document)) {}

protected:
    Variant dispatch(std::string_view member, Invocation how,
                     std::span<const Variant> args) override {
        if (sameName(member, "Content")) {
            expectReadOnly(member, how, args);
            if (m_document->package)
                fail(member, "editing the text of an opened document is not supported");
            return objectOf<ContentObject>(state(), m_document);
        }
        if (sameName(member, "SaveAs")) {
            expectCall(member, how, args, 1);
            saveAs(fileNameArgument(member, args[0]));
            return {};
        }
        if (sameName(member, "Variables")) {
            if (how == Invocation::PropertyPut)
                fail(member, "is read-only");
            expectArguments(member, args, 1);
            const std::string name = args[0].toText(where(member));
            std::optional<std::string> stored;
            if (m_document->package)
                stored = m_document->package->findVariable(name);
            if (!stored)
                fail(member, "the document has no variable \"" + name + "\"");
            return objectOf<VariableObject>(state(), m_document, *stored);
        }
        unknown(member);
    }

private:
    void saveAs(const fs::path& file) {
        std::string bytes;
        if (m_document->package) {
            bytes = m_document->package->write();
        } else {
            docx::NewDocument content;
            content.created = m_document->created;
            content.paragraphs.reserve(m_document->paragraphs.size());
            for (const auto& p : m_document->paragraphs)
                content.paragraphs.push_back(*p);
            bytes = docx::writeNewDocument(content);
        }
        state()->options.files->write(file, bytes);
        std::error_code ec;
        fs::path absolute = fs::absolute(file, ec);
        m_document->savedAs = ec ? file : absolute;
    }

    Document m_document;
};

class DocumentsObject : public ServerObject {
public:
    explicit DocumentsObject(State s) : ServerObject(std::move(s), "Documents") {}

protected:
    Variant dispatch(std::string_view member, Invocation how,
                     std::span<const Variant> args) override {
        if (sameName(member, "Add")) {
            expectCall(member, how, args);
            auto document = std::make_shared<DocumentData>();
            const auto& clock = state()->options.clock;
            document->created = clock ? clock() : std::time(nullptr);
            return activate(std::move(document));
        }
        if (sameName(member, "Open")) {
            expectCall(member, how, args, 1);
            return activate(open(member, fileNameArgument(member, args[0])));
        }
        unknown(member);
    }

private:
    Variant activate(Document document) {
        state()->documents.push_back(document);
        state()->active = document;
        return objectOf<DocumentObject>(state(), std::move(document));
    }

    Document open(std::string_view member, const fs::path& file) const {
        const auto& limits = state()->options.limits;
        const std::string shown = text::doubleQuoted(utf8FromPath(file));
        // Read as every input is: a FIFO or a device in the template's place is refused unread.
        std::optional<std::string> bytes;
        try {
            bytes = store::readRegularFile(file, limits.maxPackageBytes);
        } catch (const store::ReadError& error) {
            if (error.notRegular() == store::NotRegular::Missing)
                fail(member, "the file " + shown + " does not exist");
            fail(member, error.what());
        }
        if (!bytes)
            fail(member,
                 shown + " is larger than " + std::to_string(limits.maxPackageBytes) + " bytes");
        auto document = std::make_shared<DocumentData>();
        document->package.emplace(docx::TemplatePackage::read(*bytes, limits, shown));
        document->openedFrom = file;
        return document;
    }
};

class ApplicationObject : public ServerObject {
public:
    explicit ApplicationObject(State s) : ServerObject(std::move(s), "Application") {}

protected:
    Variant dispatch(std::string_view member, Invocation how,
                     std::span<const Variant> args) override {
        if (sameName(member, "Documents")) {
            expectReadOnly(member, how, args);
            return objectOf<DocumentsObject>(state());
        }
        if (sameName(member, "ActiveDocument")) {
            expectReadOnly(member, how, args);
            if (!state()->active)
                fail(member, "no document is open");
            return objectOf<DocumentObject>(state(), state()->active);
        }
        if (sameName(member, "Visible")) {
            if (how != Invocation::PropertyPut) {
                expectRead(member, how, args);
                return Variant::boolean(state()->visible);
            }
            show(expectPut(member, args).toBoolean(where(member)));
            return {};
        }
        if (sameName(member, "Quit")) {
            expectCall(member, how, args);
            state()->documents.clear();
            state()->active.reset();
            state()->quit = true;
            return {};
        }
        unknown(member);
    }

private:
    // Showing the word processor shows its active document: here the opener does that, for a
    // document that exists as a file.
    void show(bool visible) {
        ServerState& s = *state();
        if (visible && !s.visible && s.active && !s.active->savedAs.empty())
            s.opener.open(s.active->savedAs);
        s.visible = visible;
    }
};

} // namespace

DocumentServerFactory::DocumentServerFactory(DocumentOpener& opener, DocumentServerOptions options)
    : m_opener(opener), m_options(std::move(options)) {}

AutomationRef DocumentServerFactory::create(std::string_view serverName) {
    if (!sameName(serverName, wordServerName))
        throw ServerCreationError("No automation server \"" + std::string(serverName) +
                                  "\" is available");
    return std::make_shared<ApplicationObject>(std::make_shared<ServerState>(m_opener, m_options));
}

} // namespace talvinor::automation
