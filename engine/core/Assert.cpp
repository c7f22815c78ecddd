// The failure end of VERDALITH_ASSERT: one line on standard error, then abort.
#include "engine/core/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace Engine::detail {

void AssertFailed(const char* condition, const char* howToFix, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s: %s\n", file, line, condition, howToFix);
    std::fflush(stderr);
    std::abort();
}

}  // namespace Engine::detail
