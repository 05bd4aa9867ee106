#include "automation/automation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace talvinor::automation {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

struct ConversionCase {
    const char* name;
    Variant value;
    std::optional<bool> boolean; // empty: the conversion throws
    std::optional<std::int32_t> integer;
    std::optional<std::string> text;
};

TEST(Variant, ConvertsLikeTheDispatchInterfaceAndRefusesOtherKinds) {
    const ConversionCase cases[] = {
        {"empty", Variant(), {}, {}, {}},
        {"true", Variant::boolean(true), true, -1, {}},
        {"false", Variant::boolean(false), false, 0, {}},
        {"short", Variant::shortInteger(14), true, 14, {}},
        {"negative short", Variant::shortInteger(-32768), true, -32768, {}},
        {"zero integer", Variant::integer(0), false, 0, {}},
        {"integer", Variant::integer(2'000'000'000), true, 2'000'000'000, {}},
        {"text", Variant::text("14"), {}, {}, "14"},
        {"text by reference", Variant::textByRef("\"a.docx\""), {}, {}, "\"a.docx\""},
        {"null object", Variant::object(nullptr), {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.boolean)
            EXPECT_EQ(c.value.toBoolean(), *c.boolean);
        else
            EXPECT_THROW(c.value.toBoolean(), AutomationError);
        if (c.integer)
            EXPECT_EQ(c.value.toInteger(), *c.integer);
        else
            EXPECT_THROW(c.value.toInteger(), AutomationError);
        if (c.text)
            EXPECT_EQ(c.value.toText(), *c.text);
        else
            EXPECT_THROW(c.value.toText(), AutomationError);
        EXPECT_THROW(c.value.toObject(), AutomationError);
    }
}

TEST(Variant, ConversionErrorNamesWhatWasExpected) {
    EXPECT_THAT(
        [] { Variant::text("x").toInteger("Font.Size"); },
        ThrowsMessage<AutomationError>(HasSubstr("Font.Size: expected an integer, got text")));
}

TEST(Variant, TextByReferenceIsSharedByEveryCopy) {
    const Variant original = Variant::textByRef("before");
    const Variant copy = original; // as a server receives it
    copy.setReferencedText("after");
    EXPECT_EQ(original.referencedText(), "after");
    EXPECT_EQ(original.toText(), "after");
    EXPECT_THROW(Variant::text("x").setReferencedText("y"), AutomationError);
}

TEST(Variant, EqualityNeedsTheSameKindAndValue) {
    EXPECT_EQ(Variant::shortInteger(14), Variant::shortInteger(14));
    EXPECT_NE(Variant::shortInteger(14), Variant::integer(14));
    EXPECT_NE(Variant::boolean(true), Variant::shortInteger(1));
    EXPECT_NE(Variant::text("a"), Variant::textByRef("a"));
    EXPECT_EQ(Variant::textByRef("a"), Variant::textByRef("a"));
    EXPECT_EQ(Variant(), Variant());
    EXPECT_EQ(Variant::shortInteger(3).describe(), "i2 3");
    EXPECT_EQ(Variant::textByRef("x").describe(), "ref text \"x\"");
}

// Remembers every invocation and answers with an object of its own kind.
class RecordingObject : public AutomationObject {
public:
    struct Call {
        std::string member;
        Invocation how;
        std::vector<Variant> args;
    };
    explicit RecordingObject(std::vector<Call>& log) : m_log(log) {}
    Variant invoke(std::string_view member, Invocation how,
                   std::span<const Variant> args) override {
        m_log.push_back({std::string(member), how, {args.begin(), args.end()}});
        if (member == "Nothing")
            return {};
        return Variant::object(std::make_shared<RecordingObject>(m_log));
    }

private:
    std::vector<Call>& m_log;
};

TEST(AutomationObject, HelpersInvokeEachMemberTheWayItsResultIsUsed) {
    std::vector<RecordingObject::Call> log;
    RecordingObject root(log);
    root.object("Documents")->object("Add");
    root.call("SaveAs", {Variant::textByRef("\"x.docx\"")});
    root.put("Bold", Variant::boolean(true));
    EXPECT_TRUE(root.value("Nothing").isEmpty());

    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].how, Invocation::MethodOrGet);
    EXPECT_EQ(log[1].member, "Add");
    EXPECT_EQ(log[1].how, Invocation::MethodOrGet);
    EXPECT_TRUE(log[1].args.empty());
    EXPECT_EQ(log[2].how, Invocation::Method);
    EXPECT_EQ(log[2].args, std::vector<Variant>{Variant::textByRef("\"x.docx\"")});
    EXPECT_EQ(log[3].how, Invocation::PropertyPut);
    EXPECT_EQ(log[3].args, std::vector<Variant>{Variant::boolean(true)});
    EXPECT_EQ(log[4].how, Invocation::MethodOrGet);
}

TEST(AutomationObject, ObjectOfAMemberThatGivesNoneIsAnError) {
    std::vector<RecordingObject::Call> log;
    RecordingObject root(log);
    EXPECT_THAT([&] { root.object("Nothing"); },
                ThrowsMessage<AutomationError>(HasSubstr("Nothing: expected an object")));
}

} // namespace
} // namespace talvinor::automation
