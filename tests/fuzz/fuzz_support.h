#pragma once

// What the fuzzers share: a failed property stops the run loudly, the memory one input takes
// (counted by operator new, and the heap's peak during one step from the sanitizer's hooks),
// and the checks of written XML text that pugixml leaves out.

#include "support/counting_allocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#define TALVINOR_HEAP_WATCH 1
#endif

namespace talvinor::fuzz {

// A property that does not hold: say which, and abort so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "property failed: %s", what);
    if (!detail.empty()) {
        std::fprintf(stderr, ": ");
        const auto shown = detail.substr(0, 400);
        for (const char c : shown) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x20 && b < 0x7F)
                std::fputc(c, stderr);
            else
                std::fprintf(stderr, "\\x%02X", b);
        }
        if (shown.size() < detail.size())
            std::fprintf(stderr, "...");
    }
    std::fputc('\n', stderr);
    std::abort();
}

inline void check(bool holds, const char* what, std::string_view detail = {}) {
    if (!holds)
        fail(what, detail);
}

// The bytes allocated through operator new while it lives, above what was in use when it
// began (counted by tests/support/counting_allocator.cpp): a target holds them against the size of
// its input, so a cost out of proportion shows on a small input long before a flat RSS limit would.
class MemoryUse {
public:
    std::size_t peak() const;
    // Fails unless the peak is at most fixed + bytesPerUnit * units.
    void checkWithin(std::size_t bytesPerUnit, std::size_t units, std::size_t fixed,
                     const char* what) const;

private:
    test::PeakMemory m_peak;
};

// The size a large input (a spelled repetition, an inventory) may reach: the given bound, or
// less where the suite asks for less through TALVINOR_FUZZ_LARGE.
std::size_t largeInputLimit(std::size_t bound);

// A folder of this process's own, removed at exit.
const std::filesystem::path& workFolder();

// The pieces of a text between the separator, as many as there are (one for an empty text).
inline std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

// One character of strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF),
// or nothing at all when the bytes there are no such character.
struct StrictCharacter {
    char32_t codePoint = 0;
    std::size_t length = 0; // 0: malformed
};

inline StrictCharacter strictUtf8At(std::string_view text, std::size_t at) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = b(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length;
    char32_t cp;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return {};
    }
    if (at + length > text.size())
        return {};
    for (std::size_t k = 1; k < length; ++k) {
        if ((b(k) & 0xC0) != 0x80)
            return {};
        cp = cp << 6 | (b(k) & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    return {cp, length};
}

// The Char production of XML 1.0.
inline bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Why a part is no acceptable XML 1.0 text, or an empty text when it is: every byte belongs to
// a strict UTF-8 character that XML allows, and every "&" starts a reference XML knows (one of
// the five predefined entities or a character reference to an allowed character). pugixml
// alone lets malformed UTF-8, forbidden characters and stray ampersands through.
inline std::string xmlTextFault(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = strictUtf8At(text, i);
        if (c.length == 0)
            return "malformed UTF-8 at byte " + std::to_string(i);
        if (!isXmlChar(c.codePoint))
            return "character U+" + std::to_string(std::uint32_t(c.codePoint)) +
                   " (decimal) that XML forbids at byte " + std::to_string(i);
        if (c.codePoint == '&') {
            const auto semicolon = text.find(';', i);
            if (semicolon == std::string_view::npos || semicolon - i > 12)
                return "an ampersand that starts no reference at byte " + std::to_string(i);
            const auto name = text.substr(i + 1, semicolon - i - 1);
            if (name.starts_with('#')) {
                const bool hex = name.size() > 1 && name[1] == 'x';
                const auto digits = name.substr(hex ? 2 : 1);
                if (digits.empty())
                    return "an empty character reference at byte " + std::to_string(i);
                std::uint64_t value = 0;
                for (const char d : digits) {
                    int v;
                    if (d >= '0' && d <= '9')
                        v = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        v = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        v = d - 'A' + 10;
                    else
                        return "a malformed character reference at byte " + std::to_string(i);
                    value = value * (hex ? 16 : 10) + std::uint64_t(v);
                }
                if (value > 0x10FFFF || !isXmlChar(char32_t(value)))
                    return "a character reference to a forbidden character at byte " +
                           std::to_string(i);
            } else if (name != "amp" && name != "lt" && name != "gt" && name != "quot" &&
                       name != "apos") {
                return "an ampersand that starts no reference at byte " + std::to_string(i);
            }
        }
        i += c.length;
    }
    return {};
}

// The text as valid UTF-8: every byte that starts no strict character becomes U+FFFD.
inline std::string validUtf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = strictUtf8At(text, i);
        if (c.length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, c.length));
            i += c.length;
        }
    }
    return out;
}

// The most heap a step holds at once beyond what it found, from the sanitizer's allocation
// hooks: start() before the step, peak() after it. Blocks freed that were allocated before
// the start count against the step, so the peak is never overstated. Without the sanitizer's
// interface it reports 0.
class HeapWatch {
public:
    static void start() {
#ifdef TALVINOR_HEAP_WATCH
        static const bool installed = [] {
            __sanitizer_install_malloc_and_free_hooks(&allocated, &freed);
            return true;
        }();
        (void)installed;
#endif
        state().live = 0;
        state().peak = 0;
        state().watching = true;
    }
    static std::size_t peak() {
        state().watching = false;
        return std::size_t(std::max<long long>(state().peak, 0));
    }

private:
    struct State {
        long long live = 0;
        long long peak = 0;
        bool watching = false;
    };
    static State& state() {
        static State current;
        return current;
    }
#ifdef TALVINOR_HEAP_WATCH
    static void allocated(const volatile void*, std::size_t size) {
        State& s = state();
        if (!s.watching)
            return;
        s.live += static_cast<long long>(size);
        s.peak = std::max(s.peak, s.live);
    }
    static void freed(const volatile void* block) {
        State& s = state();
        if (!s.watching || !block)
            return;
        s.live -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<void*>(block)));
    }
#endif
};

} // namespace talvinor::fuzz
