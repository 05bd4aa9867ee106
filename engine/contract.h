#pragma once

#include <cstdio>
#include <cstdlib>

// Internal contracts of the engine's fast paths: checked in debug builds and in builds with
// TALVINOR_CONTRACTS (the test suite's), compiled out in release builds, where they would sit
// in the innermost loops.
#if defined(TALVINOR_CONTRACTS) || !defined(NDEBUG)
#define TALVINOR_EXPECTS(condition)                                                                \
    ((condition) ? void(0) : ::talvinor::detail::contractFailed(#condition, __FILE__, __LINE__))
#else
#define TALVINOR_EXPECTS(condition) void(0)
#endif

namespace talvinor::detail {

[[noreturn]] inline void contractFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: contract failed: %s\n", file, line, condition);
    std::abort();
}

} // namespace talvinor::detail
