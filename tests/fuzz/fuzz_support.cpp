// What every fuzzer links beside the counting allocator (tests/support/counting_allocator.cpp):
// the memory of one input held against the input's size, and a scratch folder.
#include "fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace talvinor::fuzz {

std::size_t MemoryUse::peak() const {
    return m_peak.peak();
}

void MemoryUse::checkWithin(std::size_t bytesPerUnit, std::size_t units, std::size_t fixed,
                            const char* what) const {
    const std::size_t used = peak();
    if (used > fixed + bytesPerUnit * units)
        fail(what, std::to_string(used) + " bytes for " + std::to_string(units) + " units, bound " +
                       std::to_string(fixed + bytesPerUnit * units));
}

std::size_t largeInputLimit(std::size_t bound) {
    static const std::size_t asked = [] {
        const char* text = std::getenv("TALVINOR_FUZZ_LARGE");
        return text ? std::size_t(std::strtoull(text, nullptr, 10)) : SIZE_MAX;
    }();
    return std::min(bound, asked);
}

const std::filesystem::path& workFolder() {
    // Never destroyed: the clean-up at exit still needs it after static objects are gone.
    static const std::filesystem::path* const folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "talvinor-fuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "a temporary folder");
        auto* made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(workFolder(), ec);
        });
        return made;
    }();
    return *folder;
}

} // namespace talvinor::fuzz
