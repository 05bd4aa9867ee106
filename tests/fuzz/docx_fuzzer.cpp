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
// with the template's entries in their order, every entry that changed parsing as XML; and the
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

class QuietOpener : public automation::DocumentOpener {
public:
    void open(const fs::path&) noexcept override {}
};

// A folder of this process's own for the template and the saved document.
const fs::path& workFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "talvinor-docx-fuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "a temporary folder");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(workFolder(), ec);
        });
        return fs::path(pattern);
    }();
    return folder;
}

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

    const fs::path templateFile = workFolder() / "sha.docx";
    const fs::path savedFile = workFolder() / "sha-1.docx";
    std::error_code ec;
    fs::remove(savedFile, ec);
    writeWhole(templateFile, bytes);

    QuietOpener opener;
    automation::DocumentServerFactory factory(opener);
    automation::AutomationRef word = factory.create("Word.Application");
    if (!answers("Documents.Open", [&] {
            word->object("Documents")->call("Open", {Variant::text(templateFile.string())});
        }))
        return 0;

    const bool changed = answers("Variables(\"director\").Value", [&] {
        word->object("ActiveDocument")
            ->object("Variables", {Variant::text("director")})
            ->put("Value", Variant::text(std::string(newValue)));
    });
    if (!answers("SaveAs", [&] {
            word->object("ActiveDocument")->call("SaveAs", {Variant::text(savedFile.string())});
        }))
        return 0;

    word.reset(); // the checks below hold both packages; the server's copy goes first
    {
        const auto before = readEntries(bytes);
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
