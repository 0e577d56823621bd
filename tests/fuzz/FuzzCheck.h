// The checked abort of every fuzz target: a broken invariant stops the run with its text, and
// libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace morvex::fuzz {

[[noreturn]] inline void Violated(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant violated at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                         \
    do {                                                              \
        if (!(condition)) {                                           \
            ::morvex::fuzz::Violated(#condition, __FILE__, __LINE__); \
        }                                                             \
    } while (false)

}  // namespace morvex::fuzz
