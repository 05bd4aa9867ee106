// The COM backend of the automation layer: late-bound calls through IDispatch to an
// out-of-process server such as Word. Windows only.
#include "automation/automation.h"
#include "automation/automation_default.h"
#include "automation/document_server.h"

// clang-format off
// oleauto.h needs the types that windows.h declares.
#include <windows.h>
#include <oleauto.h>
// clang-format on

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace talvinor::automation {

namespace {

std::wstring wideFromUtf8(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            length);
    return wide;
}

std::string utf8FromWide(const wchar_t* wide, std::size_t size) {
    if (!wide || size == 0)
        return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), utf8.data(), length, nullptr,
                            nullptr);
    return utf8;
}

std::string utf8FromBstr(BSTR text) {
    return text ? utf8FromWide(text, SysStringLen(text)) : "";
}

// A BSTR owned by this object.
class Bstr {
public:
    explicit Bstr(std::string_view utf8) {
        const std::wstring wide = wideFromUtf8(utf8);
        m_text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (!m_text)
            throw std::bad_alloc();
    }
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR release() {
        BSTR text = m_text;
        m_text = nullptr;
        return text;
    }

private:
    BSTR m_text = nullptr;
};

// A VARIANT that is cleared when it goes.
struct VariantHolder {
    VARIANT value;
    VariantHolder() { VariantInit(&value); }
    ~VariantHolder() { VariantClear(&value); }
    VariantHolder(const VariantHolder&) = delete;
    VariantHolder& operator=(const VariantHolder&) = delete;
};

// The system's text for an HRESULT, without the trailing line break.
std::string systemMessage(HRESULT hr) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = length ? utf8FromWide(buffer, length) : std::string();
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return text.empty() ? std::string("error ") + code : text + " (" + code + ")";
}

// The server's own description of a failed call, taken from its EXCEPINFO; frees its texts.
std::string exceptionMessage(EXCEPINFO& info, HRESULT hr) {
    if (info.pfnDeferredFillIn)
        info.pfnDeferredFillIn(&info);
    std::string message = utf8FromBstr(info.bstrDescription);
    if (message.empty())
        message = utf8FromBstr(info.bstrSource);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    if (message.empty())
        message = systemMessage(info.scode != 0 ? info.scode : hr);
    return message;
}

WORD dispatchFlags(Invocation how) {
    switch (how) {
    case Invocation::Method:
        return DISPATCH_METHOD;
    case Invocation::PropertyGet:
        return DISPATCH_PROPERTYGET;
    case Invocation::MethodOrGet:
        return DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    case Invocation::PropertyPut:
        return DISPATCH_PROPERTYPUT;
    }
    return DISPATCH_METHOD;
}

class ComObject : public AutomationObject {
public:
    // Takes over one reference to the interface.
    explicit ComObject(IDispatch* dispatch) : m_dispatch(dispatch) {}
    ~ComObject() override { m_dispatch->Release(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    IDispatch* dispatch() const { return m_dispatch; }

    Variant invoke(std::string_view member, Invocation how,
                   std::span<const Variant> args) override {
        const DISPID id = memberId(member);
        const std::size_t count = args.size();

        // DISPPARAMS holds the arguments last first. A text by reference points at a BSTR of
        // ours, which the server may replace; it is read back and freed after the call.
        std::vector<VARIANTARG> arguments(count);
        std::vector<BSTR> references(count, nullptr);
        for (auto& argument : arguments)
            VariantInit(&argument);
        struct Cleanup {
            std::vector<VARIANTARG>& arguments;
            std::vector<BSTR>& references;
            ~Cleanup() {
                for (auto& argument : arguments) {
                    if (!(argument.vt & VT_BYREF))
                        VariantClear(&argument);
                }
                for (BSTR text : references)
                    SysFreeString(text);
            }
        } cleanup{arguments, references};
        for (std::size_t i = 0; i < count; ++i)
            toVariant(args[i], arguments[count - 1 - i], references[count - 1 - i], member);

        DISPPARAMS parameters{};
        parameters.rgvarg = count ? arguments.data() : nullptr;
        parameters.cArgs = static_cast<UINT>(count);
        DISPID named = DISPID_PROPERTYPUT;
        if (how == Invocation::PropertyPut) {
            parameters.rgdispidNamedArgs = &named;
            parameters.cNamedArgs = 1;
        }

        VariantHolder result;
        EXCEPINFO info{};
        UINT badArgument = 0;
        const HRESULT hr = m_dispatch->Invoke(
            id, IID_NULL, LOCALE_USER_DEFAULT, dispatchFlags(how), &parameters,
            how == Invocation::PropertyPut ? nullptr : &result.value, &info, &badArgument);

        for (std::size_t i = 0; i < count; ++i) {
            if (args[i].kind() == Variant::Kind::TextByRef)
                args[i].setReferencedText(utf8FromBstr(references[count - 1 - i]));
        }
        if (FAILED(hr)) {
            if (hr == DISP_E_EXCEPTION)
                throw AutomationError(exceptionMessage(info, hr));
            std::string message = std::string(member) + ": " + systemMessage(hr);
            if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && badArgument < count)
                message += ", argument " + std::to_string(count - badArgument);
            throw AutomationError(message);
        }
        return fromVariant(result.value);
    }

private:
    DISPID memberId(std::string_view member) const {
        std::wstring name = wideFromUtf8(member);
        LPOLESTR names[] = {name.data()};
        DISPID id = DISPID_UNKNOWN;
        const HRESULT hr = m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            throw AutomationError("Unknown member \"" + std::string(member) +
                                  "\": " + systemMessage(hr));
        return id;
    }

    static void toVariant(const Variant& value, VARIANTARG& out, BSTR& reference,
                          std::string_view member) {
        switch (value.kind()) {
        case Variant::Kind::Empty:
            out.vt = VT_EMPTY;
            return;
        case Variant::Kind::Boolean:
            out.vt = VT_BOOL;
            out.boolVal = value.toBoolean() ? VARIANT_TRUE : VARIANT_FALSE;
            return;
        case Variant::Kind::Short:
            out.vt = VT_I2;
            out.iVal = static_cast<SHORT>(value.toInteger());
            return;
        case Variant::Kind::Integer:
            out.vt = VT_I4;
            out.lVal = static_cast<LONG>(value.toInteger());
            return;
        case Variant::Kind::Text: {
            Bstr text(value.toText());
            out.vt = VT_BSTR;
            out.bstrVal = text.release();
            return;
        }
        case Variant::Kind::Object: {
            auto* object = dynamic_cast<ComObject*>(value.toObject().get());
            if (!object)
                throw AutomationError(std::string(member) +
                                      ": an object of another server cannot be passed to COM");
            object->dispatch()->AddRef();
            out.vt = VT_DISPATCH;
            out.pdispVal = object->dispatch();
            return;
        }
        case Variant::Kind::TextByRef: {
            Bstr text(value.referencedText());
            reference = text.release();
            out.vt = VT_BYREF | VT_BSTR;
            out.pbstrVal = &reference;
            return;
        }
        }
    }

    static Variant fromVariant(VARIANT& value) {
        switch (value.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return {};
        case VT_BOOL:
            return Variant::boolean(value.boolVal != VARIANT_FALSE);
        case VT_I2:
            return Variant::shortInteger(value.iVal);
        case VT_I4:
            return Variant::integer(value.lVal);
        case VT_INT:
            return Variant::integer(value.intVal);
        case VT_BSTR:
            return Variant::text(utf8FromBstr(value.bstrVal));
        case VT_DISPATCH:
            if (!value.pdispVal)
                return {};
            value.pdispVal->AddRef(); // the holder's VariantClear releases the other reference
            return Variant::object(std::make_shared<ComObject>(value.pdispVal));
        case VT_UNKNOWN: {
            IDispatch* dispatch = nullptr;
            if (value.punkVal && SUCCEEDED(value.punkVal->QueryInterface(
                                     IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
                return Variant::object(std::make_shared<ComObject>(dispatch));
            return {};
        }
        default:
            break;
        }
        // Other numbers (Word answers Font.Size as a float) as an integer, anything else as text.
        VariantHolder converted;
        if (SUCCEEDED(VariantChangeType(&converted.value, &value, 0, VT_I4)))
            return Variant::integer(converted.value.lVal);
        if (SUCCEEDED(VariantChangeType(&converted.value, &value, 0, VT_BSTR)))
            return Variant::text(utf8FromBstr(converted.value.bstrVal));
        return {};
    }

    IDispatch* m_dispatch;
};

class ComAutomationFactory : public AutomationFactory {
public:
    ComAutomationFactory(DocumentOpener& opener, const store::FileWriter& files)
        : m_builtIn(opener, builtInOptions(files)) {}

    AutomationFactory* wordStandIn() override { return &m_builtIn; }

    AutomationRef create(std::string_view serverName) override {
        const std::wstring progId = wideFromUtf8(serverName);
        CLSID clsid{};
        HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
        if (FAILED(hr))
            throw ServerCreationError("No automation server \"" + std::string(serverName) +
                                      "\" is registered: " + systemMessage(hr));
        IDispatch* dispatch = nullptr;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        if (FAILED(hr) || !dispatch)
            throw ServerCreationError("The automation server \"" + std::string(serverName) +
                                      "\" cannot be started: " + systemMessage(hr));
        return std::make_shared<ComObject>(dispatch);
    }

private:
    static DocumentServerOptions builtInOptions(const store::FileWriter& files) {
        DocumentServerOptions options;
        options.files = &files;
        return options;
    }

    DocumentServerFactory m_builtIn;
};

// The main thread's apartment, entered once and left when the program ends.
class Apartment {
public:
    Apartment() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~Apartment() {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    // S_FALSE (already initialised as such) counts as entered.
    bool entered() const { return SUCCEEDED(m_result); }

private:
    HRESULT m_result;
};

} // namespace

bool initializeAutomation() {
    static const Apartment apartment;
    return apartment.entered();
}

std::unique_ptr<AutomationFactory> makeDefaultAutomationFactory(DocumentOpener& opener,
                                                                const store::FileWriter& files) {
    // Word shows and saves its own documents; the opener and the writer are for the built-in
    // server that stands in for a missing Word.
    return std::make_unique<ComAutomationFactory>(opener, files);
}

} // namespace talvinor::automation
