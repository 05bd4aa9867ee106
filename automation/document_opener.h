#pragma once

#include <filesystem>

namespace talvinor::automation {

// Hands a finished document to the desktop's default program for its type. The program
// does not wait for it and a failure is not reported, so the call never throws.
// The window supplies the real one; tests supply a recording double.
class DocumentOpener {
public:
    virtual ~DocumentOpener() = default;
    virtual void open(const std::filesystem::path& document) noexcept = 0;
};

} // namespace talvinor::automation
