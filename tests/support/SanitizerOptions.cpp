// Sanitizer settings of the test program.
//
// g++ 12's leak checker guesses where a thread's dynamic TLS block (a library loaded with
// dlopen, such as the GL driver) begins and ends by reading a header that glibc no longer
// writes; when a block happens to start 16 bytes into a page it reads garbage bounds and the
// checker crashes at exit, failing a passing test depending on nothing but heap layout. The
// rendering tests load the driver, so the interception that feeds that guess is off.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif
