// The built-in document server reading a template, as the template certificate drives it:
// Documents.Open, Variables("director").Value, SaveAs.
//
// An input whose first byte is 'R' holds the template file itself (any bytes: a damaged or
// hostile ZIP, a zip bomb, garbage). Any other input is a text archive that becomes a real ZIP:
// after the first byte, every line that begins with "@@" starts an entry named by the rest of
// that line, whose content runs to the next such line. At the end of the line, " stored" keeps
// the entry uncompressed and " *N" writes its content N times over (a part of many megabytes
// from a short input, as a zip bomb holds). So the fuzzer reaches the parts' XML and their
// sizes as easily as the container.
//
// Properties: opening either succeeds or fails with an AutomationError, never anything else,
// and memory stays bounded; after a successful open, setting the variable and SaveAs either
// fail with an AutomationError or write a ZIP that libzip reads with its consistency checks,
// with the template's entries in their order, every entry that changed parsing as XML and
// keeping every byte outside its document variables and the fields that may show them; and the
// saved document opens again with the new value in its variable.
#include "automation/automation.h"
#include "automation/document_opener.h"
#include "automation/document_server.h"
#include "fuzz_support.h"
#include "ooxml/zip_archive.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>
#include <zip.h>

namespace {

using namespace talvinor;
using automation::AutomationError;
using automation::Variant;
using fuzz::check;
namespace fs = std::filesystem;

constexpr std::string_view newValue = "Фамилия И.О.";
// Opening, changing and saving a template may hold the file, its entries, the rewritten parts
// and the saved package: a few bytes per byte of the file and its entries.
constexpr std::size_t memoryPerTemplateByte = 6;
constexpr std::size_t fixedMemory = 4u << 20;

class QuietOpener : public automation::DocumentOpener {
public:
    void open(const fs::path&) noexcept override {}
};

void writeWhole(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    check(bool(out), "writing the template");
}

std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The template from a text archive; nothing when the ZIP library refuses the entries (an
// empty or repeated name).
std::optional<std::string> zipFromText(std::string_view text) {
    // Repeated entries together hold at most this much: the settings, the document and a
    // header part at the largest size a parsed part may have, or one part beyond it, while
    // each input stays quick. (The refusals of entries and packages larger still cost nothing
    // and have their tests in the suite.)
    std::size_t budget = 16u << 20;
    std::vector<ooxml::zip::Entry> entries;
    std::size_t at = text.starts_with("@@") ? 0 : text.find("\n@@");
    while (at != std::string_view::npos) {
        if (text[at] == '\n')
            ++at;
        const std::size_t headerEnd = text.find('\n', at);
        std::string_view header =
            text.substr(at + 2, headerEnd == std::string_view::npos ? std::string_view::npos
                                                                    : headerEnd - at - 2);
        ooxml::zip::Entry entry;
        std::size_t copies = 1;
        if (const auto star = header.rfind(" *"); star != std::string_view::npos) {
            const auto count = header.substr(star + 2);
            std::size_t n = 0;
            const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
            if (error == std::errc() && end == count.data() + count.size()) {
                copies = n;
                header = header.substr(0, star);
            }
        }
        if (header.ends_with(" stored")) {
            entry.deflated = false;
            header.remove_suffix(7);
        }
        entry.name = header;
        entry.modified = 315532800; // 1 January 1980
        const std::size_t next =
            headerEnd == std::string_view::npos ? headerEnd : text.find("\n@@", headerEnd);
        if (headerEnd != std::string_view::npos)
            entry.data =
                text.substr(headerEnd + 1, next == std::string_view::npos ? std::string_view::npos
                                                                          : next - headerEnd - 1);
        if (copies != 1 && !entry.data.empty()) {
            const std::string once = std::move(entry.data);
            copies = std::min(copies, budget / once.size());
            budget -= copies * once.size();
            entry.data.reserve(copies * once.size());
            for (std::size_t k = 0; k < copies; ++k)
                entry.data += once;
        }
        if (entry.name.ends_with('/') && !entry.data.empty())
            entry.name.pop_back();
        entries.push_back(std::move(entry));
        at = next;
    }
    try {
        return ooxml::zip::writeArchive(entries);
    } catch (const ooxml::zip::ArchiveError&) {
        return std::nullopt;
    }
}

struct Entry {
    std::string name;
    std::string data;
};

// The entries of a container as libzip reads them with its consistency checks, or nothing
// when it cannot.
std::optional<std::vector<Entry>> readEntries(const std::string& file) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(file.data(), file.size(), 0, &error);
    zip_t* archive =
        source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source)
            zip_source_free(source);
        return std::nullopt;
    }
    std::vector<Entry> entries;
    bool whole = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && whole; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0 || stat.size > (64u << 20)) {
            whole = false;
            break;
        }
        Entry entry{stat.name, std::string(stat.size, '\0')};
        zip_file_t* in = zip_fopen_index(archive, zip_uint64_t(i), 0);
        char extra;
        whole =
            in &&
            zip_fread(in, entry.data.data(), entry.data.size()) == zip_int64_t(entry.data.size()) &&
            zip_fread(in, &extra, 1) == 0;
        if (in)
            zip_fclose(in);
        entries.push_back(std::move(entry));
    }
    zip_discard(archive);
    if (!whole)
        return std::nullopt;
    return entries;
}

// Where a part may differ after the variable changed: the docVar elements, every simple field
// and every complex field that may name a variable (from the run holding its begin to the
// run holding its end, or to the part's end when it never ends). This walk knows only tags and
// quotes; it runs on parts that pugixml accepted.
struct Region {
    std::size_t begin;
    std::size_t end;
};

std::string_view localName(std::string_view name) {
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The raw value of the first attribute whose local name is `name`, or an empty text.
std::string_view rawAttribute(std::string_view tag, std::string_view name) {
    for (std::size_t at = 0; (at = tag.find(name, at)) != std::string_view::npos; ++at) {
        const char before = tag[at - 1];
        if (before != ' ' && before != ':' && before != '\t' && before != '\n' && before != '\r')
            continue;
        std::size_t i = at + name.size();
        while (i < tag.size() &&
               (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\r' || tag[i] == '\n'))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size() &&
               (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\r' || tag[i] == '\n'))
            ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
            continue;
        const auto close = tag.find(tag[i], i + 1);
        if (close != std::string_view::npos)
            return tag.substr(i + 1, close - i - 1);
    }
    return {};
}

std::vector<Region> variableRegions(std::string_view part) {
    std::vector<Region> regions;
    struct Open {
        std::string_view name;
        std::size_t begin;
    };
    std::vector<Open> open;
    std::vector<std::size_t> fieldStarts; // of the complex fields begun and not ended
    struct Pending {
        std::size_t depth; // the region ends with the element open at this depth
        std::size_t begin;
    };
    std::vector<Pending> pending;
    for (std::size_t at = part.find('<'); at != std::string_view::npos; at = part.find('<', at)) {
        const std::string_view rest = part.substr(at);
        auto skipTo = [&](std::string_view close) {
            const auto end = part.find(close, at + 1);
            at = end == std::string_view::npos ? part.size() : end + close.size();
        };
        if (rest.starts_with("<!--")) {
            skipTo("-->");
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            skipTo("]]>");
            continue;
        }
        if (rest.starts_with("<?")) {
            skipTo("?>");
            continue;
        }
        if (rest.starts_with("<!")) {
            skipTo(">");
            continue;
        }
        std::size_t end = at + 1;
        char quote = 0;
        while (end < part.size() && (quote || part[end] != '>')) {
            if (quote && part[end] == quote)
                quote = 0;
            else if (!quote && (part[end] == '"' || part[end] == '\''))
                quote = part[end];
            ++end;
        }
        end = std::min(end + 1, part.size());
        const std::string_view tag = part.substr(at, end - at);
        const bool closing = tag.starts_with("</");
        const bool empty = tag.ends_with("/>");
        std::size_t nameEnd = closing ? 2 : 1;
        while (nameEnd < tag.size() && !std::strchr(" \t\r\n/>", tag[nameEnd]))
            ++nameEnd;
        const std::string_view name = tag.substr(closing ? 2 : 1, nameEnd - (closing ? 2 : 1));
        const std::string_view local = localName(name);
        if (closing) {
            if (!open.empty()) {
                const Open element = open.back();
                open.pop_back();
                if (localName(element.name) == "fldSimple" || localName(element.name) == "docVar")
                    regions.push_back({element.begin, end});
                while (!pending.empty() && pending.back().depth > open.size()) {
                    regions.push_back({pending.back().begin, end});
                    pending.pop_back();
                }
            }
        } else {
            if (local == "fldChar") {
                // A type that a reference spells, or a field character inside markup that the
                // rewrite may pass over, counts as a begin: the regions only grow.
                const std::string_view type = rawAttribute(tag, "fldCharType");
                const bool unsure = type.find('&') != std::string_view::npos ||
                                    std::any_of(open.begin(), open.end(), [](const Open& e) {
                                        const auto n = localName(e.name);
                                        return n != "r" && n != "p" && n != "body" && n != "hdr" &&
                                               n != "ftr" && n != "document" && n != "footnotes" &&
                                               n != "endnotes" && n != "footnote" && n != "endnote";
                                    });
                const std::size_t runBegin = open.empty() ? at : open.back().begin;
                if (type == "end" && !unsure) {
                    if (!fieldStarts.empty()) {
                        pending.push_back({open.size(), fieldStarts.back()});
                        fieldStarts.pop_back();
                    }
                } else if (type == "begin" || unsure) {
                    fieldStarts.push_back(runBegin);
                }
            }
            if (empty) {
                if (local == "fldSimple" || local == "docVar")
                    regions.push_back({at, end});
            } else {
                open.push_back({name, at});
            }
        }
        at = end;
    }
    for (const auto& p : pending)
        regions.push_back({p.begin, part.size()});
    for (const auto begin : fieldStarts)
        regions.push_back({begin, part.size()});
    std::sort(regions.begin(), regions.end(),
              [](const Region& a, const Region& b) { return a.begin < b.begin; });
    std::vector<Region> merged;
    for (const auto& r : regions) {
        if (!merged.empty() && r.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    return merged;
}

// Whether `now` is `old` with only the regions changed: every piece between them stands in
// `now` in its order, the first at the start and the last at the end (a leftmost match of each
// piece is a match whenever one exists).
bool sameOutside(std::string_view old, const std::vector<Region>& regions, std::string_view now) {
    if (regions.empty())
        return old == now;
    const std::string_view first = old.substr(0, regions.front().begin);
    const std::string_view last = old.substr(regions.back().end);
    if (!now.starts_with(first) || !now.ends_with(last) || now.size() < first.size() + last.size())
        return false;
    std::size_t at = first.size();
    const std::size_t limit = now.size() - last.size();
    for (std::size_t i = 1; i < regions.size(); ++i) {
        const std::string_view piece =
            old.substr(regions[i - 1].end, regions[i].begin - regions[i - 1].end);
        const auto found = now.substr(0, limit).find(piece, at);
        if (found == std::string_view::npos)
            return false;
        at = found + piece.size();
    }
    return true;
}

// Calls the step; an AutomationError is an answer the server may give, anything else is not.
template <typename Step> bool answers(const char* what, Step step) {
    try {
        step();
        return true;
    } catch (const AutomationError&) {
        return false;
    } catch (const std::exception& e) {
        fuzz::fail(what, std::string("an exception other than AutomationError: ") + e.what());
    }
}

} // namespace

// Freed blocks wait in AddressSanitizer's quarantine (256 MB by default) and count towards the
// RSS limit: after a few inputs of many megabytes the limit would then be met by blocks that
// are long gone. A smaller quarantine leaves the limit to what one input really holds.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string bytes;
    if (data[0] == 'R') {
        bytes = input;
    } else if (auto built = zipFromText(input)) {
        bytes = std::move(*built);
    } else {
        return 0;
    }

    const fs::path templateFile = fuzz::workFolder() / "sha.docx";
    const fs::path savedFile = fuzz::workFolder() / "sha-1.docx";
    std::error_code ec;
    fs::remove(savedFile, ec);
    writeWhole(templateFile, bytes);

    // What the template holds, as an independent reader sees it; the server's memory is held
    // against the file and its entries together.
    const auto before = readEntries(bytes);
    std::size_t templateBytes = bytes.size();
    for (const auto& entry : before.value_or(std::vector<Entry>()))
        templateBytes += entry.data.size();
    const fuzz::MemoryUse memory;
    const auto checkMemory = [&] {
        memory.checkWithin(memoryPerTemplateByte, templateBytes, fixedMemory,
                           "the server's memory out of proportion to the template");
    };

    QuietOpener opener;
    automation::DocumentServerFactory factory(opener);
    automation::AutomationRef word = factory.create("Word.Application");
    if (!answers("Documents.Open", [&] {
            word->object("Documents")->call("Open", {Variant::text(templateFile.string())});
        })) {
        checkMemory();
        return 0;
    }

    const bool changed = answers("Variables(\"director\").Value", [&] {
        word->object("ActiveDocument")
            ->object("Variables", {Variant::text("director")})
            ->put("Value", Variant::text(std::string(newValue)));
    });
    if (!answers("SaveAs", [&] {
            word->object("ActiveDocument")->call("SaveAs", {Variant::text(savedFile.string())});
        })) {
        checkMemory();
        return 0;
    }

    word.reset(); // the checks below hold both packages; the server's copy goes first
    checkMemory();
    {
        const auto after = readEntries(readWhole(savedFile));
        check(after.has_value(), "the saved document is no valid ZIP archive");
        check(before.has_value(), "a template that libzip cannot read was opened");
        check(before->size() == after->size(), "the saved document's entries differ in number");
        for (std::size_t i = 0; i < after->size(); ++i) {
            const Entry& old = (*before)[i];
            const Entry& now = (*after)[i];
            check(old.name == now.name, "an entry's name or place changed", now.name);
            if (old.data == now.data)
                continue;
            check(changed, "an entry changed though no variable did", now.name);
            pugi::xml_document original;
            check(bool(original.load_buffer(old.data.data(), old.data.size(), pugi::parse_default,
                                            pugi::encoding_utf8)),
                  "a part that is not well-formed was rewritten", now.name);
            if (!sameOutside(old.data, variableRegions(old.data), now.data))
                fuzz::fail("a part changed outside its variables and fields", now.name);
            pugi::xml_document document;
            const auto parsed = document.load_buffer(now.data.data(), now.data.size(),
                                                     pugi::parse_default, pugi::encoding_utf8);
            if (!parsed)
                fuzz::fail("a changed part is not well-formed",
                           now.name + ": " + parsed.description());
        }
    }

    if (changed) {
        automation::AutomationRef again = factory.create("Word.Application");
        std::string value;
        const bool reopened = answers("reopening the saved document", [&] {
            again->object("Documents")->call("Open", {Variant::text(savedFile.string())});
            value = again->object("ActiveDocument")
                        ->object("Variables", {Variant::text("director")})
                        ->value("Value")
                        .toText();
        });
        check(reopened, "the saved document does not open again");
        check(value == newValue, "the saved variable reads back", value);
    }
    return 0;
}
