#pragma once

// Kept free of Qt so that the Windows implementation compiles on its own.
#include "automation/document_opener.h"

namespace talvinor::app {

// Hands a finished document to the desktop's default program, by its full path and without
// any command interpreter: the name comes from fields that a data file can fill.
class DesktopOpener final : public automation::DocumentOpener {
public:
    void open(const std::filesystem::path& document) noexcept override;
};

} // namespace talvinor::app
