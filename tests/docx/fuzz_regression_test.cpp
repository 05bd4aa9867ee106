// Inputs the fuzzers found (tests/fuzz/docx_fuzzer.cpp).
#include "automation/docx_template.h"
#include "ooxml/zip_archive.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace talvinor::automation::docx {
namespace {

// pugixml's own allocations, counted through its memory hooks: the DOM of a parsed part.
std::size_t g_xmlBytesInUse = 0;
std::size_t g_xmlPeakBytes = 0;
constexpr std::size_t headerSize = alignof(std::max_align_t);

void* countedAllocate(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + headerSize));
    if (!block)
        return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    g_xmlBytesInUse += size;
    g_xmlPeakBytes = std::max(g_xmlPeakBytes, g_xmlBytesInUse);
    return block + headerSize;
}

void countedDeallocate(void* pointer) {
    if (!pointer)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - headerSize;
    g_xmlBytesInUse -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

class CountedXmlMemory {
public:
    CountedXmlMemory()
        : m_allocate(pugi::get_memory_allocation_function()),
          m_deallocate(pugi::get_memory_deallocation_function()) {
        g_xmlBytesInUse = g_xmlPeakBytes = 0;
        pugi::set_memory_management_functions(countedAllocate, countedDeallocate);
    }
    ~CountedXmlMemory() { pugi::set_memory_management_functions(m_allocate, m_deallocate); }
    std::size_t peak() const { return g_xmlPeakBytes; }

private:
    pugi::allocation_function m_allocate;
    pugi::deallocation_function m_deallocate;
};

// A template whose settings part binds the WordprocessingML namespace to the given prefix and
// holds the variables in the given order.
std::string templateWith(const std::string& prefix, const std::vector<std::string>& variables,
                         const std::string& filler = "") {
    const std::string p = prefix + ":";
    const std::string ns =
        "xmlns:" + prefix + "=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    std::string settings = "<" + p + "settings " + ns + "><" + p + "docVars>";
    for (const auto& name : variables)
        settings += "<" + p + "docVar " + p + "name=\"" + name + "\" " + p + "val=\"было\"/>";
    settings += filler + "</" + p + "docVars></" + p + "settings>";
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::vector<ooxml::zip::Entry> entries = {
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rels + "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {"word/_rels/document.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rels + "settings\" Target=\"settings.xml\"/></Relationships>"},
        {"word/document.xml", "<" + p + "document " + ns + "><" + p + "body><" + p + "fldSimple " +
                                  p + "instr=\" DOCVARIABLE director \"/>" + filler + "</" + p +
                                  "body></" + p + "document>"},
        {"word/settings.xml", settings},
    };
    return ooxml::zip::writeArchive(entries);
}

// The variables are found by walking the docVar elements by name; the walk must not outlive
// the name it walks by. It only goes past the first element when that one is another variable.
TEST(DocxFuzzRegression, VariableAfterAnotherIsFoundAndChanged) {
    struct Case {
        const char* name;
        std::string prefix;
    } cases[] = {
        {"UsualPrefix", "w"},
        {"LongPrefix", "wordprocessingml"}, // a name too long for the string's own buffer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto package = TemplatePackage::read(templateWith(c.prefix, {"other", "Director"}),
                                             PackageLimits{}, "\"sha.docx\"");
        const auto stored = package.findVariable("director");
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored, "Director");
        package.setVariable(*stored, "Фамилия И.О.");
        EXPECT_EQ(package.variableValue(*stored), "Фамилия И.О.");

        auto again = TemplatePackage::read(package.write(), PackageLimits{}, "\"sha-1.docx\"");
        EXPECT_EQ(again.variableValue("Director"), "Фамилия И.О.");
        EXPECT_EQ(again.variableValue("other"), "было");
    }
}

// Parts just within the parsed-part limit, made of the smallest elements: the settings part
// stays parsed while the document part is parsed to show the new value, and each node of a
// DOM takes some sixteen times the four bytes of its "<a/>". The limit must keep the two
// together well below the memory a whole report may take.
TEST(DocxFuzzRegression, TemplateOfTinyElementsAtTheLimitTakesBoundedMemory) {
    const PackageLimits limits;
    const std::size_t elements = (limits.maxXmlBytes - 512) / 4;
    std::string filler;
    filler.reserve(elements * 4);
    for (std::size_t i = 0; i < elements; ++i)
        filler += "<a/>";
    const std::string bytes = templateWith("w", {"director"}, filler);

    CountedXmlMemory memory;
    {
        auto package = TemplatePackage::read(bytes, limits, "\"sha.docx\"");
        package.setVariable("director", "Фамилия И.О.");
        const std::string saved = package.write();
        EXPECT_FALSE(saved.empty());
    }
    RecordProperty("xml_peak_megabytes", int(memory.peak() >> 20));
    EXPECT_LT(memory.peak(), std::size_t(200) << 20) << memory.peak() / (1 << 20) << " MB";
}

} // namespace
} // namespace talvinor::automation::docx
