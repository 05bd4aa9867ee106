// The parts that are the same in every new document against their literal documents,
// reporting the first differing byte.
#include "docx/docx_writer.h"
#include "support/docx_literal_parts.h"
#include "support/text_difference.h"

#include <gtest/gtest.h>
#include <string>

namespace talvinor::docx {
namespace {

using namespace test::docx;

TEST(DocxParts, FixedPartsAreTheLiteralDocuments) {
    const struct {
        const char* name;
        std::string expected;
        std::string actual;
    } parts[] = {
        {"[Content_Types].xml", contentTypes, contentTypesPart()},
        {"_rels/.rels", packageRelationships, packageRelationshipsPart()},
        {"word/_rels/document.xml.rels", documentRelationships, documentRelationshipsPart()},
        {"word/styles.xml", styles, stylesPart()},
        {"word/settings.xml", settings, settingsPart()},
        {"docProps/core.xml", coreProperties, corePropertiesPart(created)},
        {"word/document.xml without paragraphs", documentStart + "<w:p/>" + documentEnd,
         documentPart({})},
    };
    for (const auto& part : parts) {
        SCOPED_TRACE(part.name);
        EXPECT_PART_EQ(part.expected, part.actual);
    }
}

} // namespace
} // namespace talvinor::docx
