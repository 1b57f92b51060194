/* Run-time defaults of the sanitizer build, linked into every program of it,
 * so that ctest, the CI script and a program started by hand behave alike.
 * The environment (ASAN_OPTIONS, UBSAN_OPTIONS) still overrides them.
 *
 * Leak checking stays off: this compiler's leak checker reads the C
 * library's dynamic TLS records in a layout the installed C library no
 * longer has, and crashes at exit ("Tracer caught signal 11") in processes
 * that load libraries at run time. */
const char* __asan_default_options(void) { return "detect_leaks=0:abort_on_error=1"; }
const char* __ubsan_default_options(void) { return "print_stacktrace=1:halt_on_error=1"; }
