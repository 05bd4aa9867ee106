#include "automation/docx_template.h"

#include "text/ascii_case.h"

#include <algorithm>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <vector>

namespace talvinor::automation::docx {

namespace {

constexpr std::string_view wordMain =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view wordMainStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";

// pugixml keeps whitespace-only text (a "<w:t> </w:t>" holds a real space), comments and the
// declaration, so a part that is read and written again changes only where it was changed.
constexpr unsigned parseFlags = pugi::parse_full | pugi::parse_ws_pcdata;
constexpr unsigned saveFlags = pugi::format_raw | pugi::format_no_declaration;

bool containsNoCase(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size())
        return false;
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (text::equalsIgnoringAsciiCase(haystack.substr(i, needle.size()), needle))
            return true;
    }
    return false;
}

// The last segment of a relationship type, the same in the transitional and strict forms.
std::string_view relationshipKind(std::string_view type) {
    const auto slash = type.rfind('/');
    return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

// The part name a relationship target points to, from the folder of its source part.
std::string resolvePartName(std::string_view sourceFolder, std::string_view target) {
    std::string joined = !target.empty() && target.front() == '/'
                             ? std::string(target.substr(1))
                             : std::string(sourceFolder) + std::string(target);
    std::vector<std::string> segments;
    std::string segment;
    std::istringstream in(joined);
    while (std::getline(in, segment, '/')) {
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string name;
    for (const auto& s : segments) {
        if (!name.empty())
            name += '/';
        name += s;
    }
    return name;
}

std::string folderOf(std::string_view partName) {
    const auto slash = partName.rfind('/');
    return slash == std::string_view::npos ? std::string()
                                           : std::string(partName.substr(0, slash + 1));
}

std::string relationshipsPartOf(std::string_view partName) {
    const auto slash = partName.rfind('/');
    const std::string_view file =
        slash == std::string_view::npos ? partName : partName.substr(slash + 1);
    return folderOf(partName) + "_rels/" + std::string(file) + ".rels";
}

// The prefix (with its colon) that the part's root binds to the WordprocessingML namespace.
std::string wordPrefix(const pugi::xml_node& root) {
    for (const auto& attribute : root.attributes()) {
        const std::string_view name = attribute.name();
        const std::string_view value = attribute.value();
        if (value != wordMain && value != wordMainStrict)
            continue;
        if (name == "xmlns")
            return "";
        if (name.substr(0, 6) == "xmlns:")
            return std::string(name.substr(6)) + ":";
    }
    return "w:";
}

// The variable that a DOCVARIABLE field instruction names, or nothing for any other field.
std::optional<std::string> docVariableOf(std::string_view instruction) {
    auto skipSpace = [&] {
        while (!instruction.empty() && (instruction.front() == ' ' || instruction.front() == '\t'))
            instruction.remove_prefix(1);
    };
    skipSpace();
    constexpr std::string_view keyword = "DOCVARIABLE";
    if (instruction.size() <= keyword.size() ||
        !text::equalsIgnoringAsciiCase(instruction.substr(0, keyword.size()), keyword) ||
        (instruction[keyword.size()] != ' ' && instruction[keyword.size()] != '\t'))
        return std::nullopt;
    instruction.remove_prefix(keyword.size());
    skipSpace();
    if (!instruction.empty() && instruction.front() == '"') {
        const auto close = instruction.find('"', 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        return std::string(instruction.substr(1, close - 1));
    }
    const auto end = instruction.find_first_of(" \t\\");
    std::string name(instruction.substr(0, end));
    if (name.empty())
        return std::nullopt;
    return name;
}

// Sets the shown result of every DOCVARIABLE field (simple or complex) that names one of the
// changed variables. Returns whether anything changed.
class FieldUpdater {
public:
    FieldUpdater(std::string prefix, const std::map<std::string, std::string>& changed)
        : m_w(std::move(prefix)), m_changed(changed) {}

    bool update(pugi::xml_node root) {
        visit(root);
        for (auto node : m_remove)
            node.parent().remove_child(node);
        return m_modified;
    }

private:
    struct Field {
        std::string instruction;
        bool separated = false;
        const std::string* value =
            nullptr; // the new value when this field shows a changed variable
        bool placed = false;
    };

    std::string w(std::string_view local) const { return m_w + std::string(local); }

    const std::string* changedValue(std::string_view instruction) const {
        const auto name = docVariableOf(instruction);
        if (!name)
            return nullptr;
        for (const auto& [stored, value] : m_changed) {
            if (text::equalsIgnoringAsciiCase(stored, *name))
                return &value;
        }
        return nullptr;
    }

    // The outermost open field in whose shown result we are and that shows a changed variable.
    Field* targetResult() {
        for (auto& field : m_open) {
            if (field.separated && field.value)
                return &field;
        }
        return nullptr;
    }

    pugi::xml_node newValueRun(pugi::xml_node before, const pugi::xml_node& formatFrom,
                               const std::string& value) {
        pugi::xml_node run = before.parent().insert_child_before(w("r").c_str(), before);
        if (auto properties = formatFrom.child(w("rPr").c_str()))
            run.append_copy(properties);
        auto text = run.append_child(w("t").c_str());
        text.append_attribute("xml:space") = "preserve";
        text.text().set(value.c_str());
        return run;
    }

    // Returns whether the field's own content is still to be visited.
    bool visitSimpleField(pugi::xml_node field) {
        const std::string* value = changedValue(field.attribute(w("instr").c_str()).value());
        if (!value)
            return true;
        // The shown result keeps the formatting of its first run.
        pugi::xml_document scratch;
        if (auto properties = field.child(w("r").c_str()).child(w("rPr").c_str()))
            scratch.append_copy(properties);
        while (field.first_child())
            field.remove_child(field.first_child());
        auto run = field.append_child(w("r").c_str());
        if (auto properties = scratch.first_child())
            run.append_copy(properties);
        auto text = run.append_child(w("t").c_str());
        text.append_attribute("xml:space") = "preserve";
        text.text().set(value->c_str());
        m_modified = true;
        return false;
    }

    void visitFieldCharacter(pugi::xml_node character) {
        const std::string_view type = character.attribute(w("fldCharType").c_str()).value();
        if (type == "begin") {
            m_open.emplace_back();
        } else if (type == "separate" && !m_open.empty()) {
            Field& field = m_open.back();
            field.separated = true;
            field.value = changedValue(field.instruction);
        } else if (type == "end" && !m_open.empty()) {
            Field field = m_open.back();
            if (!field.separated)
                field.value = changedValue(field.instruction);
            m_open.pop_back();
            if (field.value && !field.placed && targetResult() == nullptr) {
                // A field without a shown result yet: give it one just before its end.
                const pugi::xml_node endRun = character.parent();
                if (endRun.parent()) {
                    if (!field.separated) {
                        auto separate = endRun.parent().insert_child_before(w("r").c_str(), endRun);
                        separate.append_child(w("fldChar").c_str())
                            .append_attribute(w("fldCharType").c_str()) = "separate";
                    }
                    newValueRun(endRun, endRun, *field.value);
                    m_modified = true;
                }
            }
        }
    }

    // Walks the tree in document order without recursion: a hostile part may nest elements a
    // million deep.
    void visit(pugi::xml_node root) {
        pugi::xml_node node = root;
        while (node) {
            if (visitOne(node) && node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node != root && !node.next_sibling())
                node = node.parent();
            if (node == root)
                break;
            node = node.next_sibling();
        }
    }

    // Handles one node; returns whether its children are to be visited.
    bool visitOne(pugi::xml_node node) {
        if (node.type() != pugi::node_element)
            return false;
        const std::string_view name = node.name();
        if (name == w("fldSimple"))
            return visitSimpleField(node);
        if (name == w("fldChar")) {
            visitFieldCharacter(node);
            return false;
        }
        if (name == w("instrText")) {
            if (!m_open.empty() && !m_open.back().separated)
                m_open.back().instruction += node.text().get();
            return false;
        }
        if (Field* target = targetResult()) {
            if (name == w("t")) {
                if (!target->placed) {
                    node.text().set(target->value->c_str());
                    if (!node.attribute("xml:space"))
                        node.append_attribute("xml:space") = "preserve";
                    target->placed = true;
                } else {
                    m_remove.push_back(node);
                }
                m_modified = true;
                return false;
            }
            if (name == w("tab") || name == w("br") || name == w("cr") || name == w("sym") ||
                name == w("noBreakHyphen") || name == w("softHyphen")) {
                m_remove.push_back(node);
                m_modified = true;
                return false;
            }
        }
        return true;
    }

    std::string m_w;
    const std::map<std::string, std::string>& m_changed;
    std::vector<Field> m_open;
    std::vector<pugi::xml_node> m_remove;
    bool m_modified = false;
};

} // namespace

struct TemplatePackage::Impl {
    std::string what;
    PackageLimits limits;
    std::vector<ooxml::zip::Entry> entries;
    std::vector<std::size_t> fieldParts;     // entries that may show document variables
    std::optional<std::size_t> settingsPart; // the entry of the settings part
    pugi::xml_document settings;
    std::string settingsPrefix = "w:";
    std::map<std::string, std::string> changed; // stored name -> new value
    bool settingsModified = false;

    ooxml::zip::Entry* entry(std::string_view partName, std::size_t* index = nullptr) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (text::equalsIgnoringAsciiCase(entries[i].name, partName)) {
                if (index)
                    *index = i;
                return &entries[i];
            }
        }
        return nullptr;
    }

    void parse(pugi::xml_document& document, const ooxml::zip::Entry& part) const {
        if (part.data.size() > limits.maxXmlBytes)
            throw DocxError(what + ": part \"" + part.name + "\" is larger than " +
                            std::to_string(limits.maxXmlBytes) + " bytes");
        const auto result = document.load_buffer(part.data.data(), part.data.size(), parseFlags,
                                                 pugi::encoding_utf8);
        if (!result)
            throw DocxError(what + ": part \"" + part.name + "\" is not well-formed XML (" +
                            result.description() + " at offset " + std::to_string(result.offset) +
                            ")");
    }

    // Type and target of every internal relationship of the part.
    std::vector<std::pair<std::string, std::string>> relationships(std::string_view partName) {
        std::vector<std::pair<std::string, std::string>> found;
        // The package's own relationships are those of the empty part name: "_rels/.rels".
        const ooxml::zip::Entry* rels = entry(relationshipsPartOf(partName));
        if (!rels)
            return found;
        pugi::xml_document document;
        parse(document, *rels);
        for (auto relationship : document.document_element().children()) {
            const std::string_view local = relationship.name();
            if (local != "Relationship" &&
                (local.size() < 13 || local.substr(local.size() - 13) != ":Relationship"))
                continue;
            if (text::equalsIgnoringAsciiCase(relationship.attribute("TargetMode").value(),
                                              "External"))
                continue;
            found.emplace_back(
                relationshipKind(relationship.attribute("Type").value()),
                resolvePartName(folderOf(partName), relationship.attribute("Target").value()));
        }
        return found;
    }

    pugi::xml_node docVars() const {
        return settings.document_element().child((settingsPrefix + "docVars").c_str());
    }

    pugi::xml_node docVar(std::string_view storedName) const {
        const std::string nameAttribute = settingsPrefix + "name";
        // The range walks by this name's pointer: it must outlive the loop.
        const std::string element = settingsPrefix + "docVar";
        for (auto variable : docVars().children(element.c_str())) {
            if (variable.attribute(nameAttribute.c_str()).value() == storedName)
                return variable;
        }
        return {};
    }
};

TemplatePackage::TemplatePackage(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
TemplatePackage::TemplatePackage(TemplatePackage&&) noexcept = default;
TemplatePackage& TemplatePackage::operator=(TemplatePackage&&) noexcept = default;
TemplatePackage::~TemplatePackage() = default;

TemplatePackage TemplatePackage::read(std::string_view bytes, const PackageLimits& limits,
                                      std::string what) {
    auto impl = std::make_unique<Impl>();
    impl->what = std::move(what);
    impl->limits = limits;
    impl->entries = ooxml::zip::readArchive(bytes, limits, impl->what);

    std::string mainPart;
    for (const auto& [kind, target] : impl->relationships("")) {
        if (kind == "officeDocument") {
            mainPart = target;
            break;
        }
    }
    std::size_t mainIndex = 0;
    if (mainPart.empty() || !impl->entry(mainPart, &mainIndex))
        throw DocxError(impl->what + " is not a Word document: it has no main document part");
    impl->fieldParts.push_back(mainIndex);

    for (const auto& [kind, target] : impl->relationships(impl->entries[mainIndex].name)) {
        std::size_t index = 0;
        if (!impl->entry(target, &index))
            continue;
        if (kind == "settings") {
            impl->settingsPart = index;
        } else if (kind == "header" || kind == "footer" || kind == "footnotes" ||
                   kind == "endnotes") {
            if (std::find(impl->fieldParts.begin(), impl->fieldParts.end(), index) ==
                impl->fieldParts.end())
                impl->fieldParts.push_back(index);
        }
    }
    if (impl->settingsPart) {
        impl->parse(impl->settings, impl->entries[*impl->settingsPart]);
        impl->settingsPrefix = wordPrefix(impl->settings.document_element());
    }
    return TemplatePackage(std::move(impl));
}

std::optional<std::string> TemplatePackage::findVariable(std::string_view name) const {
    const std::string nameAttribute = m_impl->settingsPrefix + "name";
    const std::string element = m_impl->settingsPrefix + "docVar"; // outlives the loop's range
    for (auto variable : m_impl->docVars().children(element.c_str())) {
        const std::string_view stored = variable.attribute(nameAttribute.c_str()).value();
        if (text::equalsIgnoringAsciiCase(stored, name))
            return std::string(stored);
    }
    return std::nullopt;
}

std::string TemplatePackage::variableValue(std::string_view storedName) const {
    const auto variable = m_impl->docVar(storedName);
    if (!variable)
        throw DocxError(m_impl->what + ": no document variable \"" + std::string(storedName) +
                        "\"");
    return variable.attribute((m_impl->settingsPrefix + "val").c_str()).value();
}

void TemplatePackage::setVariable(std::string_view storedName, std::string_view value) {
    auto variable = m_impl->docVar(storedName);
    if (!variable)
        throw DocxError(m_impl->what + ": no document variable \"" + std::string(storedName) +
                        "\"");
    const std::string valueAttribute = m_impl->settingsPrefix + "val";
    auto attribute = variable.attribute(valueAttribute.c_str());
    if (!attribute)
        attribute = variable.append_attribute(valueAttribute.c_str());
    const std::string text(value);
    attribute.set_value(text.c_str());
    m_impl->changed[std::string(storedName)] = text;
    m_impl->settingsModified = true;
}

std::string TemplatePackage::write() {
    Impl& impl = *m_impl;
    if (impl.settingsModified && impl.settingsPart) {
        std::ostringstream out;
        impl.settings.save(out, "", saveFlags, pugi::encoding_utf8);
        impl.entries[*impl.settingsPart].data = out.str();
        impl.settingsModified = false;
    }
    if (!impl.changed.empty()) {
        for (std::size_t index : impl.fieldParts) {
            ooxml::zip::Entry& part = impl.entries[index];
            if (!containsNoCase(part.data, "DOCVARIABLE"))
                continue;
            pugi::xml_document document;
            impl.parse(document, part);
            FieldUpdater updater(wordPrefix(document.document_element()), impl.changed);
            if (!updater.update(document.document_element()))
                continue;
            std::ostringstream out;
            document.save(out, "", saveFlags, pugi::encoding_utf8);
            part.data = out.str();
        }
    }
    return ooxml::zip::writeArchive(impl.entries);
}

} // namespace talvinor::automation::docx
