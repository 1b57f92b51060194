// A library in the client's place that has none of its entry points.
extern "C" __attribute__((visibility("default"))) int NotAnEntryPoint() { return 0; }
