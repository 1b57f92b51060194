/* Run-time defaults of the ThreadSanitizer build, linked into every program
 * of it. TSAN_OPTIONS still overrides them (a later suppressions= wins). */
const char* __tsan_default_options(void) {
  return "suppressions=" KVT_TSAN_SUPPRESSIONS ":second_deadlock_stack=1";
}
