// Inputs the fuzzers found (tests/fuzz/docx_fuzzer.cpp).
#include "reports/docx_template.h"
#include "reports/zip_archive.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace talvinor::reports::docx {
namespace {

// A template whose settings part binds the WordprocessingML namespace to the given prefix and
// holds the variables in the given order.
std::string templateWith(const std::string& prefix, const std::vector<std::string>& variables) {
    const std::string p = prefix + ":";
    const std::string ns =
        "xmlns:" + prefix + "=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    std::string settings = "<" + p + "settings " + ns + "><" + p + "docVars>";
    for (const auto& name : variables)
        settings += "<" + p + "docVar " + p + "name=\"" + name + "\" " + p + "val=\"было\"/>";
    settings += "</" + p + "docVars></" + p + "settings>";
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::vector<zip::Entry> entries = {
        {"_rels/.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rels + "officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {"word/_rels/document.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rels + "settings\" Target=\"settings.xml\"/></Relationships>"},
        {"word/document.xml", "<" + p + "document " + ns + "><" + p + "body/></" + p + "document>"},
        {"word/settings.xml", settings},
    };
    return zip::writeArchive(entries);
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

} // namespace
} // namespace talvinor::reports::docx
