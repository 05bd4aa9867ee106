#include "automation/automation.h"

#include "text/ascii_case.h"

#include <vector>

namespace talvinor::automation {

namespace {

std::string kindName(Variant::Kind kind) {
    switch (kind) {
    case Variant::Kind::Empty:
        return "empty";
    case Variant::Kind::Boolean:
        return "boolean";
    case Variant::Kind::Short:
        return "small integer";
    case Variant::Kind::Integer:
        return "integer";
    case Variant::Kind::Text:
        return "text";
    case Variant::Kind::Object:
        return "object";
    case Variant::Kind::TextByRef:
        return "text by reference";
    }
    return "unknown";
}

[[noreturn]] void wrongKind(std::string_view what, std::string_view wanted, Variant::Kind got) {
    throw AutomationError(std::string(what) + ": expected " + std::string(wanted) + ", got " +
                          kindName(got));
}

} // namespace

std::string_view invocationName(Invocation how) {
    switch (how) {
    case Invocation::Method:
        return "method";
    case Invocation::PropertyGet:
        return "property get";
    case Invocation::MethodOrGet:
        return "method or property get";
    case Invocation::PropertyPut:
        return "property put";
    }
    return "unknown";
}

bool sameName(std::string_view a, std::string_view b) {
    return text::equalsIgnoringAsciiCase(a, b);
}

Variant Variant::boolean(bool value) {
    Variant v(Kind::Boolean);
    v.m_number = value ? 1 : 0;
    return v;
}

Variant Variant::shortInteger(std::int16_t value) {
    Variant v(Kind::Short);
    v.m_number = value;
    return v;
}

Variant Variant::integer(std::int32_t value) {
    Variant v(Kind::Integer);
    v.m_number = value;
    return v;
}

Variant Variant::text(std::string utf8) {
    Variant v(Kind::Text);
    v.m_text = std::move(utf8);
    return v;
}

Variant Variant::object(AutomationRef object) {
    Variant v(Kind::Object);
    v.m_object = std::move(object);
    return v;
}

Variant Variant::textByRef(std::string utf8) {
    Variant v(Kind::TextByRef);
    v.m_reference = std::make_shared<std::string>(std::move(utf8));
    return v;
}

bool Variant::toBoolean(std::string_view what) const {
    switch (m_kind) {
    case Kind::Boolean:
    case Kind::Short:
    case Kind::Integer:
        return m_number != 0;
    default:
        wrongKind(what, "a boolean", m_kind);
    }
}

std::int32_t Variant::toInteger(std::string_view what) const {
    switch (m_kind) {
    case Kind::Boolean:
        return m_number != 0 ? -1 : 0;
    case Kind::Short:
    case Kind::Integer:
        return m_number;
    default:
        wrongKind(what, "an integer", m_kind);
    }
}

std::string Variant::toText(std::string_view what) const {
    switch (m_kind) {
    case Kind::Text:
        return m_text;
    case Kind::TextByRef:
        return *m_reference;
    default:
        wrongKind(what, "a text", m_kind);
    }
}

AutomationRef Variant::toObject(std::string_view what) const {
    if (m_kind != Kind::Object || !m_object)
        wrongKind(what, "an object", m_kind);
    return m_object;
}

const std::string& Variant::referencedText() const {
    if (m_kind != Kind::TextByRef)
        wrongKind("reference", "a text by reference", m_kind);
    return *m_reference;
}

void Variant::setReferencedText(std::string utf8) const {
    if (m_kind != Kind::TextByRef)
        wrongKind("reference", "a text by reference", m_kind);
    *m_reference = std::move(utf8);
}

std::string Variant::describe() const {
    switch (m_kind) {
    case Kind::Empty:
        return "empty";
    case Kind::Boolean:
        return m_number != 0 ? "bool true" : "bool false";
    case Kind::Short:
        return "i2 " + std::to_string(m_number);
    case Kind::Integer:
        return "i4 " + std::to_string(m_number);
    case Kind::Text:
        return "text \"" + m_text + "\"";
    case Kind::Object:
        return m_object ? "object" : "null object";
    case Kind::TextByRef:
        return "ref text \"" + *m_reference + "\"";
    }
    return "unknown";
}

bool operator==(const Variant& a, const Variant& b) {
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case Variant::Kind::Empty:
        return true;
    case Variant::Kind::Boolean:
    case Variant::Kind::Short:
    case Variant::Kind::Integer:
        return a.m_number == b.m_number;
    case Variant::Kind::Text:
        return a.m_text == b.m_text;
    case Variant::Kind::Object:
        return a.m_object == b.m_object;
    case Variant::Kind::TextByRef:
        return *a.m_reference == *b.m_reference;
    }
    return false;
}

AutomationRef AutomationObject::object(std::string_view member,
                                       std::initializer_list<Variant> args) {
    const std::vector<Variant> arguments(args);
    return invoke(member, Invocation::MethodOrGet, arguments).toObject(member);
}

Variant AutomationObject::value(std::string_view member, std::initializer_list<Variant> args) {
    const std::vector<Variant> arguments(args);
    return invoke(member, Invocation::MethodOrGet, arguments);
}

void AutomationObject::call(std::string_view member, std::initializer_list<Variant> args) {
    const std::vector<Variant> arguments(args);
    invoke(member, Invocation::Method, arguments);
}

void AutomationObject::put(std::string_view member, Variant value) {
    const Variant arguments[] = {std::move(value)};
    invoke(member, Invocation::PropertyPut, arguments);
}

} // namespace talvinor::automation
