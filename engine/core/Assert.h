// VERDALITH_ASSERT: checks of what code passes to the engine — a required reference that
// is missing, an index out of range — in debug and sanitizer builds. A failed check prints
// the file, the line, the condition and how to fix the call, then aborts, so a test that
// makes the mistake fails at the call. Release builds compile the checks away.
// Data (scenes, assets, saves) is never checked this way: bad data is refused with the
// file and place, and the program carries on.
//   VERDALITH_ASSERT(index >= 0 && index < ChildCount(), "ask for a child below ChildCount()");
#pragma once

#if !defined(NDEBUG) || defined(VERDALITH_CHECKED)
#define VERDALITH_ASSERTS_ON 1
#define VERDALITH_ASSERT(condition, howToFix) \
    ((condition) ? static_cast<void>(0)       \
                 : ::Engine::detail::AssertFailed(#condition, howToFix, __FILE__, __LINE__))
#else
#define VERDALITH_ASSERTS_ON 0
#define VERDALITH_ASSERT(condition, howToFix) static_cast<void>(sizeof(!(condition)))
#endif

namespace Engine::detail {
[[noreturn]] void AssertFailed(const char* condition, const char* howToFix, const char* file, int line);
}  // namespace Engine::detail
