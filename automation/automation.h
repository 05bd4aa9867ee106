#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvinor::automation {

class AutomationObject;

// An automation object stays alive while any reference to it does; the last reference
// releases it (for COM: IDispatch::Release), so every path out of a caller frees it.
using AutomationRef = std::shared_ptr<AutomationObject>;

// An error that the automation server reported for a call: the message is the server's own.
class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No server of the asked name could be created (not installed, not registered, not startable).
// Kept apart from AutomationError because the caller answers it differently.
class ServerCreationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a member is invoked; the same four ways the dispatch interface knows.
enum class Invocation { Method, PropertyGet, MethodOrGet, PropertyPut };

std::string_view invocationName(Invocation how);

// An argument or a result. Built only through the named constructors, so that a literal
// never turns into the wrong kind (a const char* into a boolean, 14 into a 32-bit integer).
class Variant {
public:
    enum class Kind { Empty, Boolean, Short, Integer, Text, Object, TextByRef };

    Variant() = default;
    static Variant boolean(bool value);
    static Variant shortInteger(std::int16_t value);
    static Variant integer(std::int32_t value);
    static Variant text(std::string utf8);
    static Variant object(AutomationRef object);
    // A text passed by reference: the server may replace it, and every copy of this
    // variant sees the text the server left.
    static Variant textByRef(std::string utf8);

    Kind kind() const { return m_kind; }
    bool isEmpty() const { return kind() == Kind::Empty; }

    // The value in the asked form. Numbers and booleans convert into each other as the
    // dispatch interface converts them (true is -1); text by value and by reference both
    // read as text. Any other kind throws AutomationError naming `what`.
    bool toBoolean(std::string_view what = "value") const;
    std::int32_t toInteger(std::string_view what = "value") const;
    std::string toText(std::string_view what = "value") const;
    AutomationRef toObject(std::string_view what = "value") const;

    // The referenced text of a TextByRef variant.
    const std::string& referencedText() const;
    void setReferencedText(std::string utf8) const;

    // For messages and test diagnostics: "empty", "bool true", "i2 14", "i4 5",
    // "text \"...\"", "object", "ref text \"...\"".
    std::string describe() const;

    // Same kind and same value; objects compare by identity, references by their text.
    friend bool operator==(const Variant& a, const Variant& b);

private:
    explicit Variant(Kind kind) : m_kind(kind) {}

    // One field per kind; only the one of m_kind holds the value. (A std::variant with a
    // string alternative trips GCC 12's maybe-uninitialized warning under the sanitizers.)
    Kind m_kind = Kind::Empty;
    std::int32_t m_number = 0; // Boolean (0 or 1), Short and Integer
    std::string m_text;
    AutomationRef m_object;
    std::shared_ptr<std::string> m_reference;
};

// A late-bound object: members are addressed by name, matched without regard to case.
class AutomationObject {
public:
    virtual ~AutomationObject() = default;

    // Invokes the member. Arguments are in their natural order (first argument first); a
    // property put takes exactly one, the new value. Throws AutomationError with the server's
    // message on any failure.
    virtual Variant invoke(std::string_view member, Invocation how,
                           std::span<const Variant> args) = 0;

    // A member whose result is an object, invoked as method-or-property-get.
    AutomationRef object(std::string_view member, std::initializer_list<Variant> args = {});
    // A member whose result is used, invoked as method-or-property-get.
    Variant value(std::string_view member, std::initializer_list<Variant> args = {});
    // A call whose result is not used, invoked as a method.
    void call(std::string_view member, std::initializer_list<Variant> args = {});
    // A property write.
    void put(std::string_view member, Variant value);
};

// Creates automation servers by their name, such as "Word.Application".
class AutomationFactory {
public:
    virtual ~AutomationFactory() = default;
    // Throws ServerCreationError when no server of that name can be created.
    virtual AutomationRef create(std::string_view serverName) = 0;
    // The factory whose server writes the report document when "Word.Application" cannot be
    // created here (the built-in document server where Word is not installed); none by default.
    virtual AutomationFactory* wordStandIn() { return nullptr; }
};

// The way member and server names are matched: equal but for ASCII letter case.
bool sameName(std::string_view a, std::string_view b);

} // namespace talvinor::automation
