#include "docx/docx_template.h"

#include "docx/docx_xml.h"
#include "docx/xml_scan.h"
#include "text/ascii_case.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <vector>

namespace talvinor::docx {

namespace {

constexpr std::string_view wordMain =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view wordMainStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";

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

// The prefix (with its colon) that a part's root tag binds to the WordprocessingML namespace.
std::string wordPrefix(std::string_view rootTag) {
    std::string prefix = "w:";
    bool found = false;
    forEachAttribute(rootTag, [&](std::string_view name, const std::string& value) {
        if (found || (value != wordMain && value != wordMainStrict))
            return;
        if (name == "xmlns") {
            prefix.clear();
            found = true;
        } else if (name.substr(0, 6) == "xmlns:") {
            prefix = std::string(name.substr(6)) + ":";
            found = true;
        }
    });
    return prefix;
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
// changed variables, by splicing: only the fields' results change, every other byte of the
// part stays as it was. Walks the part once, holding the scanner's element stack, the open
// fields and the changes.
class FieldUpdater {
public:
    FieldUpdater(std::string_view part, const std::map<std::string, std::string>& changed,
                 Splice& splice)
        : m_part(part), m_changed(changed), m_splice(splice), m_scan(part) {}

    void update() {
        while (auto item = m_scan.next()) {
            if (item->kind == XmlScanner::Kind::start) {
                if (item->depth == 1)
                    setPrefix(wordPrefix(tagOf(*item)));
                visitStart(*item);
            } else if (item->kind == XmlScanner::Kind::end) {
                // The formats recorded for this element's children are no longer needed.
                while (!m_formats.empty() && m_formats.back().parentDepth >= item->depth)
                    m_formats.pop_back();
            }
        }
    }

private:
    struct Field {
        std::uint32_t instructionBegin = 0; // in m_instructions
        bool separated = false;
        bool placed = false;
        const std::string* value = nullptr; // the new value when this field shows a changed one
    };
    // The first run properties of an open element, copied into a new run before its end.
    struct Format {
        std::size_t parentDepth;
        std::size_t begin;
        std::size_t end;
    };

    using Item = XmlScanner::Item;

    void setPrefix(const std::string& prefix) {
        m_simpleField = prefix + "fldSimple";
        m_fieldCharacter = prefix + "fldChar";
        m_instruction = prefix + "instrText";
        m_text = prefix + "t";
        m_runProperties = prefix + "rPr";
        m_run = prefix + "r";
        m_instructionAttribute = prefix + "instr";
        m_typeAttribute = prefix + "fldCharType";
        m_removed = {prefix + "tab",           prefix + "br",        prefix + "cr", prefix + "sym",
                     prefix + "noBreakHyphen", prefix + "softHyphen"};
        m_separateRun = "<" + m_run + "><" + m_fieldCharacter + " " + m_typeAttribute +
                        "=\"separate\"/></" + m_run + ">";
    }

    std::string_view tagOf(const Item& item) const {
        return m_part.substr(item.begin, item.end - item.begin);
    }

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

    std::string valueRun(std::string_view format, const std::string& value) const {
        return "<" + m_run + ">" + std::string(format) + "<" + m_text + " xml:space=\"preserve\">" +
               elementText.escaped(value) + "</" + m_text + "></" + m_run + ">";
    }

    // Puts new content into an element: between its tags, or in place of the "/>" of an
    // empty-element tag, which then gets its end tag.
    void replaceContent(const Item& start, const Item& end, std::string_view content,
                        std::string_view addedAttributes = {}) {
        if (start.empty) {
            m_splice.replace(start.end - 2, start.end,
                             std::string(addedAttributes) + ">" + std::string(content) + "</" +
                                 std::string(start.name) + ">");
        } else {
            if (!addedAttributes.empty())
                m_splice.insert(start.end - 1, addedAttributes);
            m_splice.replace(start.end, end.begin, content);
        }
    }

    void visitStart(const Item& start) {
        const std::string_view name = start.name;
        if (name == m_simpleField) {
            visitSimpleField(start);
        } else if (name == m_fieldCharacter) {
            visitFieldCharacter(start);
            m_scan.skipElement(start);
        } else if (name == m_instruction) {
            visitInstruction(start);
        } else if (Field* target = targetResult();
                   target && (name == m_text || std::find(m_removed.begin(), m_removed.end(),
                                                          name) != m_removed.end())) {
            const Item end = m_scan.skipElement(start);
            if (name == m_text && !target->placed) {
                const bool preserves = attributeValue(tagOf(start), "xml:space").has_value();
                replaceContent(start, end, elementText.escaped(*target->value),
                               preserves ? "" : " xml:space=\"preserve\"");
                target->placed = true;
            } else {
                m_splice.replace(start.begin, end.end, {});
            }
        } else if (name == m_runProperties &&
                   (m_formats.empty() || m_formats.back().parentDepth != start.depth - 1)) {
            const Item end = m_scan.skipElement(start);
            m_formats.push_back({start.depth - 1, start.begin, end.end});
        }
    }

    void visitSimpleField(const Item& start) {
        const auto instruction = attributeValue(tagOf(start), m_instructionAttribute);
        const std::string* value = instruction ? changedValue(*instruction) : nullptr;
        if (!value)
            return; // its content is visited as any other
        // The shown result keeps the formatting of its first run.
        std::string_view format;
        bool runSeen = false;
        Item end;
        for (;;) {
            auto item = m_scan.next();
            if (item->kind == XmlScanner::Kind::end && item->depth == start.depth) {
                end = *item;
                break;
            }
            if (item->kind != XmlScanner::Kind::start)
                continue;
            if (item->depth == start.depth + 1 && item->name == m_run && !runSeen) {
                runSeen = true;
                const std::size_t runDepth = item->depth;
                for (auto inner = m_scan.next();; inner = m_scan.next()) {
                    if (inner->kind == XmlScanner::Kind::end && inner->depth == runDepth)
                        break;
                    if (inner->kind == XmlScanner::Kind::start && inner->depth == runDepth + 1 &&
                        inner->name == m_runProperties && format.empty()) {
                        const Item formatEnd = m_scan.skipElement(*inner);
                        format = m_part.substr(inner->begin, formatEnd.end - inner->begin);
                    }
                }
            }
        }
        replaceContent(start, end, valueRun(format, *value));
    }

    void visitInstruction(const Item& start) {
        const bool collecting = !m_open.empty() && !m_open.back().separated;
        for (auto item = m_scan.next();; item = m_scan.next()) {
            if (item->kind == XmlScanner::Kind::end && item->depth == start.depth)
                return;
            if (collecting && item->kind == XmlScanner::Kind::text && item->depth == start.depth) {
                const auto raw = m_part.substr(item->begin, item->end - item->begin);
                m_instructions +=
                    item->cdata ? std::string(raw.substr(9, raw.size() - 12)) : decodeText(raw);
            }
        }
    }

    void visitFieldCharacter(const Item& character) {
        const auto type = attributeValue(tagOf(character), m_typeAttribute).value_or("");
        if (type == "begin") {
            m_open.push_back({std::uint32_t(m_instructions.size())});
        } else if (type == "separate" && !m_open.empty()) {
            Field& field = m_open.back();
            field.separated = true;
            field.value = changedValue(instructionOf(field));
        } else if (type == "end" && !m_open.empty()) {
            Field field = m_open.back();
            if (!field.separated)
                field.value = changedValue(instructionOf(field));
            m_open.pop_back();
            m_instructions.resize(field.instructionBegin);
            // A field without a shown result yet gets one just before the run of its end,
            // when that run stands inside the root.
            if (field.value && !field.placed && targetResult() == nullptr && character.depth >= 3) {
                const std::size_t runDepth = character.depth - 1;
                const std::size_t at = m_scan.openElementBegin(runDepth);
                std::string_view format;
                if (!m_formats.empty() && m_formats.back().parentDepth == runDepth)
                    format = m_part.substr(m_formats.back().begin,
                                           m_formats.back().end - m_formats.back().begin);
                if (!field.separated)
                    m_splice.insert(at, m_separateRun);
                m_splice.insert(at, valueRun(format, *field.value));
            }
        }
    }

    std::string_view instructionOf(const Field& field) const {
        return std::string_view(m_instructions).substr(field.instructionBegin);
    }

    std::string_view m_part;
    const std::map<std::string, std::string>& m_changed;
    Splice& m_splice;
    XmlScanner m_scan;
    std::vector<Field> m_open;
    std::string m_instructions; // the instructions of the open fields, the innermost last
    std::vector<Format> m_formats;
    std::string m_simpleField, m_fieldCharacter, m_instruction, m_text, m_runProperties, m_run,
        m_instructionAttribute, m_typeAttribute, m_separateRun;
    std::vector<std::string> m_removed;
};

} // namespace

struct TemplatePackage::Impl {
    std::string what;
    PackageLimits limits;
    std::vector<ooxml::zip::Entry> entries;
    std::vector<std::size_t> fieldParts;     // entries that may show document variables
    std::optional<std::size_t> settingsPart; // the entry of the settings part
    std::string settingsPrefix = "w:";
    std::map<std::string, std::string> changed; // stored name -> new value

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

    void checkSize(const ooxml::zip::Entry& part) const {
        if (part.data.size() > limits.maxXmlBytes)
            throw DocxError(what + ": part \"" + part.name + "\" is larger than " +
                            std::to_string(limits.maxXmlBytes) + " bytes");
    }

    [[noreturn]] void malformed(const ooxml::zip::Entry& part, const XmlSyntaxError& e) const {
        throw DocxError(what + ": part \"" + part.name + "\" is not well-formed XML (" + e.what() +
                        " at offset " + std::to_string(e.offset()) + ")");
    }

    // Calls visit(scanner, item) for every start tag of the part; visit returns false to stop.
    template <typename Visit> void scan(const ooxml::zip::Entry& part, Visit visit) const {
        checkSize(part);
        try {
            XmlScanner scanner(part.data);
            while (auto item = scanner.next()) {
                if (item->kind == XmlScanner::Kind::start && !visit(scanner, *item))
                    return;
            }
        } catch (const XmlSyntaxError& e) {
            malformed(part, e);
        }
    }

    // Type and target of every internal relationship of the part.
    std::vector<std::pair<std::string, std::string>> relationships(std::string_view partName) {
        std::vector<std::pair<std::string, std::string>> found;
        // The package's own relationships are those of the empty part name: "_rels/.rels".
        const ooxml::zip::Entry* rels = entry(relationshipsPartOf(partName));
        if (!rels)
            return found;
        scan(*rels, [&](XmlScanner&, const XmlScanner::Item& item) {
            const std::string_view local = item.name;
            if (item.depth != 2 ||
                (local != "Relationship" &&
                 (local.size() < 13 || local.substr(local.size() - 13) != ":Relationship")))
                return true;
            const std::string_view tag =
                std::string_view(rels->data).substr(item.begin, item.end - item.begin);
            if (text::equalsIgnoringAsciiCase(attributeValue(tag, "TargetMode").value_or(""),
                                              "External"))
                return true;
            found.emplace_back(
                relationshipKind(attributeValue(tag, "Type").value_or("")),
                resolvePartName(folderOf(partName), attributeValue(tag, "Target").value_or("")));
            return true;
        });
        return found;
    }

    // Calls visit(tag) for each docVar element of the settings part's first docVars element,
    // in order, until visit returns true. The settings part was checked when it was read.
    template <typename Visit> void forEachVariable(Visit visit) const {
        if (!settingsPart)
            return;
        const ooxml::zip::Entry& part = entries[*settingsPart];
        const std::string docVars = settingsPrefix + "docVars";
        const std::string docVar = settingsPrefix + "docVar";
        scan(part, [&](XmlScanner& scanner, const XmlScanner::Item& item) {
            if (item.depth != 2 || item.name != docVars)
                return true;
            for (auto child = scanner.next();
                 !(child->kind == XmlScanner::Kind::end && child->depth == item.depth);
                 child = scanner.next()) {
                if (child->kind == XmlScanner::Kind::start && child->depth == 3 &&
                    child->name == docVar &&
                    visit(
                        std::string_view(part.data).substr(child->begin, child->end - child->begin),
                        child->begin))
                    return false;
            }
            return false;
        });
    }

    // The tag of the variable with exactly this stored name and where it begins in the part.
    std::optional<std::pair<std::string, std::size_t>> docVar(std::string_view storedName) const {
        std::optional<std::pair<std::string, std::size_t>> found;
        const std::string nameAttribute = settingsPrefix + "name";
        forEachVariable([&](std::string_view tag, std::size_t begin) {
            if (attributeValue(tag, nameAttribute).value_or("") != storedName)
                return false;
            found.emplace(std::string(tag), begin);
            return true;
        });
        return found;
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
        // The whole part is checked now, so that a damaged one stops the opening.
        const ooxml::zip::Entry& settings = impl->entries[*impl->settingsPart];
        impl->scan(settings, [&](XmlScanner&, const XmlScanner::Item& item) {
            if (item.depth == 1)
                impl->settingsPrefix = wordPrefix(
                    std::string_view(settings.data).substr(item.begin, item.end - item.begin));
            return true;
        });
    }
    return TemplatePackage(std::move(impl));
}

std::optional<std::string> TemplatePackage::findVariable(std::string_view name) const {
    std::optional<std::string> found;
    const std::string nameAttribute = m_impl->settingsPrefix + "name";
    m_impl->forEachVariable([&](std::string_view tag, std::size_t) {
        const auto stored = attributeValue(tag, nameAttribute);
        if (!stored || !text::equalsIgnoringAsciiCase(*stored, name))
            return false;
        found = *stored;
        return true;
    });
    return found;
}

std::string TemplatePackage::variableValue(std::string_view storedName) const {
    const auto variable = m_impl->docVar(storedName);
    if (!variable)
        throw DocxError(m_impl->what + ": no document variable \"" + std::string(storedName) +
                        "\"");
    return attributeValue(variable->first, m_impl->settingsPrefix + "val").value_or("");
}

void TemplatePackage::setVariable(std::string_view storedName, std::string_view value) {
    Impl& impl = *m_impl;
    const auto variable = impl.docVar(storedName);
    if (!variable)
        throw DocxError(impl.what + ": no document variable \"" + std::string(storedName) + "\"");
    const auto& [tag, tagBegin] = *variable;
    ooxml::zip::Entry& part = impl.entries[*impl.settingsPart];
    // Only the value changes; the rest of the settings stays byte for byte.
    Splice splice(part.data, impl.limits.maxXmlBytes);
    try {
        const std::string escaped = attributeText.escaped(value);
        if (const auto place = attributePlace(tag, impl.settingsPrefix + "val")) {
            splice.replace(tagBegin + place->valueBegin, tagBegin + place->valueEnd, escaped);
        } else {
            const std::size_t close = tag.ends_with("/>") ? tag.size() - 2 : tag.size() - 1;
            splice.insert(tagBegin + close, " " + impl.settingsPrefix + "val=\"" + escaped + "\"");
        }
    } catch (const std::length_error& e) {
        throw DocxError(impl.what + ": part \"" + part.name + "\": " + e.what());
    }
    part.data = splice.result();
    impl.changed[std::string(storedName)] = std::string(value);
}

std::string TemplatePackage::write() {
    Impl& impl = *m_impl;
    if (!impl.changed.empty()) {
        for (std::size_t index : impl.fieldParts) {
            ooxml::zip::Entry& part = impl.entries[index];
            if (!containsNoCase(part.data, "DOCVARIABLE"))
                continue;
            impl.checkSize(part);
            Splice splice(part.data, impl.limits.maxXmlBytes);
            try {
                FieldUpdater(part.data, impl.changed, splice).update();
            } catch (const XmlSyntaxError& e) {
                impl.malformed(part, e);
            } catch (const std::length_error& e) {
                throw DocxError(impl.what + ": part \"" + part.name + "\": " + e.what());
            }
            if (!splice.empty())
                part.data = splice.result();
        }
    }
    return ooxml::zip::writeArchive(impl.entries);
}

} // namespace talvinor::docx
