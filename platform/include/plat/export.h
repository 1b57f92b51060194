// Marks the C functions a shared library exports; everything else is hidden.
#pragma once
#ifdef __cplusplus
#define KVT_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define KVT_EXPORT __attribute__((visibility("default")))
#endif
#define KVT_VISIBLE __attribute__((visibility("default")))
