#pragma once

#include "docx/docx_package.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace talvinor::docx {

// A .docx package read from outside (a template), whose document variables can be changed and
// which is then written back. Every entry that the change does not touch is written back byte
// for byte; in the settings part only the changed variable's value changes, and in a document
// part only the DOCVARIABLE fields of a changed variable, whose shown result then becomes the
// new value: every other byte of those parts stays as it was.
class TemplatePackage {
public:
    // Reads the package within the limits. Throws DocxError naming `what` when it is no
    // readable WordprocessingML package.
    static TemplatePackage read(std::string_view bytes, const PackageLimits& limits,
                                std::string what);

    TemplatePackage(TemplatePackage&&) noexcept;
    TemplatePackage& operator=(TemplatePackage&&) noexcept;
    ~TemplatePackage();

    // The stored name of the document variable, matched without regard to case, or nothing
    // when the document has no such variable.
    std::optional<std::string> findVariable(std::string_view name) const;
    // The value of an existing variable (by its stored name).
    std::string variableValue(std::string_view storedName) const;
    // Changes an existing variable (by its stored name); the value must be XML-safe text.
    void setVariable(std::string_view storedName, std::string_view value);

    // The package as it now stands. Throws DocxError.
    std::string write();

private:
    struct Impl;
    explicit TemplatePackage(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace talvinor::docx
