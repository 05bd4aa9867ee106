// The COM backend against an automation server that Windows (and Wine) ships with itself:
// Scripting.Dictionary of scrrun.dll. Windows only.
#include "automation/automation.h"
#include "automation/automation_default.h"
#include "support/recording_opener.h"

#include <gtest/gtest.h>

namespace talvinor::automation {
namespace {

class ComAutomation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(initializeAutomation()); }

    test::RecordingOpener opener;
    std::unique_ptr<AutomationFactory> factory = makeDefaultAutomationFactory(opener);
};

TEST_F(ComAutomation, MethodsTakeTheirArgumentsAndPropertiesAnswer) {
    const AutomationRef dictionary = factory->create("Scripting.Dictionary");
    // A property put that changes what the calls after it do: keys without regard to case.
    dictionary->put("CompareMode", Variant::integer(1));
    EXPECT_EQ(dictionary->value("CompareMode").toInteger(), 1);
    dictionary->call("Add", {Variant::text("Fond"), Variant::text("Фонд № 12")});
    dictionary->call("Add", {Variant::text("opis"), Variant::integer(3)});
    dictionary->call("Add", {Variant::text("final"), Variant::boolean(true)});
    EXPECT_EQ(dictionary->value("Count").toInteger(), 3);
    EXPECT_EQ(dictionary->value("Item", {Variant::text("FOND")}).toText(), "Фонд № 12");
    EXPECT_EQ(dictionary->value("Item", {Variant::text("OPIS")}), Variant::integer(3));
    EXPECT_TRUE(dictionary->value("Item", {Variant::text("Final")}).toBoolean());
    EXPECT_FALSE(dictionary->value("Exists", {Variant::text("delo")}).toBoolean());
    dictionary->call("Remove", {Variant::text("opis")});
    EXPECT_EQ(dictionary->value("Count").toInteger(), 2);
}

TEST_F(ComAutomation, TextByReferenceReachesTheServerAndReadsBack) {
    const AutomationRef dictionary = factory->create("scripting.dictionary");
    dictionary->call("Add", {Variant::text("Опись №3"), Variant::text("есть")});
    const Variant key = Variant::textByRef("Опись №3");
    EXPECT_TRUE(dictionary->value("Exists", {key}).toBoolean());
    EXPECT_EQ(dictionary->value("Item", {key}).toText(), "есть");
    EXPECT_EQ(key.referencedText(), "Опись №3");
}

TEST_F(ComAutomation, ErrorsReachTheCallerAsAutomationErrors) {
    const AutomationRef dictionary = factory->create("Scripting.Dictionary");
    try {
        dictionary->call("NoSuchMember", {Variant::integer(1)});
        ADD_FAILURE() << "no error";
    } catch (const AutomationError& error) {
        EXPECT_NE(std::string(error.what()).find("NoSuchMember"), std::string::npos)
            << error.what();
    }
    dictionary->call("Add", {Variant::text("a"), Variant::integer(1)});
    // The server's own refusals: a key twice, a key that is not there.
    EXPECT_THROW(dictionary->call("Add", {Variant::text("a"), Variant::integer(2)}),
                 AutomationError);
    EXPECT_THROW(dictionary->call("Remove", {Variant::text("b")}), AutomationError);
    EXPECT_EQ(dictionary->value("Count").toInteger(), 1);
}

TEST_F(ComAutomation, WordMissingLeavesTheBuiltInServerAsTheStandIn) {
    EXPECT_THROW(factory->create("Talvinor.NoSuchServer"), ServerCreationError);
    // Wine has no Word.
    EXPECT_THROW(factory->create("Word.Application"), ServerCreationError);
    AutomationFactory* standIn = factory->wordStandIn();
    ASSERT_NE(standIn, nullptr);
    const AutomationRef word = standIn->create("Word.Application");
    EXPECT_NE(word->object("Documents")->object("Add"), nullptr);
}

} // namespace
} // namespace talvinor::automation
