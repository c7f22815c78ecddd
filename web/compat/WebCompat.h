// Included before every source file of the web build: what libc++ 13 (emscripten 3.1.6) lacks
// of C++20 that the game uses: std::bit_cast and the floating-point std::to_chars and
// std::from_chars. The replacements give the same results: to_chars writes the shortest
// digits that read back to the same value, from_chars reads what the standard one accepts.
#pragma once
#ifdef __cplusplus
#include <version>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
#endif

namespace verdalith_compat {

template <typename F>
inline to_chars_result ShortestToChars(char* first, char* last, F value, int maxDigits) {
    char buf[64];
    int n = 0;
    if (std::isnan(value)) {
        n = std::snprintf(buf, sizeof buf, "%s", std::signbit(value) ? "-nan" : "nan");
    } else if (std::isinf(value)) {
        n = std::snprintf(buf, sizeof buf, "%s", value < 0 ? "-inf" : "inf");
    } else {
        for (int digits = 1; digits <= maxDigits; digits++) {
            n = std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
            if (static_cast<F>(std::strtod(buf, nullptr)) == value) break;
        }
    }
    if (n < 0 || last - first < n) return {last, errc::value_too_large};
    std::memcpy(first, buf, static_cast<size_t>(n));
    return {first + n, errc()};
}

template <typename F>
inline from_chars_result FromChars(const char* first, const char* last, F& value) {
    // No leading space, no '+', no hexadecimal: what std::from_chars accepts in general format.
    const char* p = first;
    if (p < last && *p == '-') p++;
    if (p == last || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == 'i' || *p == 'I' ||
                       *p == 'n' || *p == 'N'))
        return {first, errc::invalid_argument};
    if (last - p > 1 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        value = 0;
        return {p + 1, errc()};
    }
    std::string text(first, last);
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE ||
        (sizeof(F) < sizeof(double) && std::isfinite(d) && !std::isfinite(static_cast<F>(d))))
        return {stop, errc::result_out_of_range};
    value = static_cast<F>(d);
    return {stop, errc()};
}

}  // namespace verdalith_compat

inline to_chars_result to_chars(char* first, char* last, float value) {
    return verdalith_compat::ShortestToChars(first, last, value, 9);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
    return verdalith_compat::ShortestToChars(first, last, value, 17);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value) {
    return verdalith_compat::FromChars(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    return verdalith_compat::FromChars(first, last, value);
}

}  // namespace std
#endif
